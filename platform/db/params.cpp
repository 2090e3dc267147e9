// TParams: the parameter collection and the conversions of parameter values.
#include "platform/db/params.h"

#include <algorithm>

#include "platform/db/database_error.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

// Holds query parameter values and finds placeholders in SQL text. A value sits in one variant,
// and the As... readers visit whichever alternative it holds, converting on each call and leaving
// the stored value alone. The collection searches its items in order, comparing names without
// case. Separately, a single-pass scanner collects placeholder names from a statement and stores
// nothing in the collection.
template <class... Fs>
struct TOverload : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
TOverload(Fs...) -> TOverload<Fs...>;

}  // namespace

TParam::TParam(std::string name, TFieldType dataType, TParamValue value)
    : FName(std::move(name)), FDataType(dataType), FValue(std::move(value)) {}

// The first non-NULL value fixes an unknown type, and later values keep it: after 5 gives
// ftInteger, setting a text still leaves ftInteger. NULL leaves ftUnknown, so the next value
// decides.
void TParam::SetValue(TParamValue value) {
  FValue = std::move(value);
  if (FDataType != ftUnknown) return;
  // Visits FValue because value has been moved from. An integer that survives the cast to 32 bits
  // is ftInteger; 3000000000 does not and becomes ftLargeint.
  FDataType = std::visit(TOverload{
                             [](std::monostate) { return ftUnknown; },
                             [](bool) { return ftBoolean; },
                             [](int64_t v) { return v == static_cast<int32_t>(v) ? ftInteger : ftLargeint; },
                             [](double) { return ftFloat; },
                             [](const TParamDateTime&) { return ftDateTime; },
                             [](const std::string&) { return ftString; },
                             [](const std::u16string&) { return ftWideString; },
                         },
                         FValue);
}

std::string TParam::AsString() const {
  return std::visit(TOverload{
                        [](std::monostate) { return std::string(); },
                        [](bool v) { return std::string(v ? "True" : "False"); },
                        [](int64_t v) { return IntToStr(v); },
                        [](double v) { return FloatToStr(v); },
                        [](const TParamDateTime& v) { return DateTimeToStr(v.Value); },
                        [](const std::string& v) { return v; },
                        [](const std::u16string& v) { return WideToAnsi(v); },
                    },
                    FValue);
}

std::u16string TParam::AsWideString() const {
  // Wide text is returned directly, avoiding a round trip through 8-bit text that could lose
  // characters.
  if (const auto* wide = std::get_if<std::u16string>(&FValue)) return *wide;
  return AnsiToWide(AsString());
}

double TParam::AsFloat() const {
  return std::visit(TOverload{
                        [](std::monostate) { return 0.0; },
                        [](bool v) { return v ? 1.0 : 0.0; },
                        [](int64_t v) { return static_cast<double>(v); },
                        [](double v) { return v; },
                        [](const TParamDateTime& v) { return v.Value; },
                        [](const std::string& v) { return StrToFloat(v); },
                        [](const std::u16string& v) { return StrToFloat(WideToAnsi(v)); },
                    },
                    FValue);
}

TDateTime TParam::AsDateTime() const {
  if (const auto* text = std::get_if<std::string>(&FValue)) return StrToDateTime(*text);
  if (const auto* wide = std::get_if<std::u16string>(&FValue)) return StrToDateTime(WideToAnsi(*wide));
  // Everything but text is taken as a day number: integer 2 reads as 2.0, 1 January 1900, and NULL
  // as 0.0.
  return AsFloat();
}

TParam& TParams::Add(std::string name, TFieldType dataType, TParamValue value) {
  // Duplicate names are not rejected; FindParam then returns the one added first.
  return FItems.emplace_back(std::move(name), dataType, std::move(value));
}

const TParam* TParams::FindParam(std::string_view name) const {
  for (const TParam& param : FItems)
    if (AnsiSameText(param.Name(), name)) return &param;
  return nullptr;
}

TParam* TParams::FindParam(std::string_view name) {
  return const_cast<TParam*>(static_cast<const TParams*>(this)->FindParam(name));
}

TParam& TParams::ParamByName(std::string_view name) {
  TParam* param = FindParam(name);
  // The dereference below relies on DatabaseError throwing.
  if (!param) DatabaseError(SParameterNotFound, {name});
  return *param;
}

namespace {

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Setting bit 0x20 folds ASCII capitals onto small letters, so one range test serves both; bytes
  // from 0xC0 up also count as name characters.
  return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || u >= 0xC0;
}

}  // namespace

std::vector<std::string> ParamNamesOfSQL(std::string_view sql) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t end = sql.find(c, i + 1);
      // A doubled quote needs no special case: in 'it''s' the second quote ends one text and the
      // third opens another. An unclosed text runs to the end.
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      // Tested before the single colon, so "a::b" does not yield b.
      i += 2;
    } else if (c == ':') {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      const std::string name(sql.substr(i + 1, end - i - 1));
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return AnsiSameText(n, name); });
      // The first spelling wins: ":Id" then ":ID" gives only "Id". A colon with no name after it
      // is passed over.
      if (!name.empty() && !known) names.push_back(name);
      i = end;
    } else {
      ++i;
    }
  }
  return names;
}
