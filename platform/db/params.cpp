// TParams: the parameter collection and the conversions of parameter values.
#include "platform/db/params.h"

#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

template <class... Fs>
struct TOverload : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
TOverload(Fs...) -> TOverload<Fs...>;

}  // namespace

TParam::TParam(std::string name, TFieldType dataType, TParamValue value)
    : FName(std::move(name)), FDataType(dataType), FValue(std::move(value)) {}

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
  return AsFloat();
}

TParam& TParams::Add(std::string name, TFieldType dataType, TParamValue value) {
  return FItems.emplace_back(std::move(name), dataType, std::move(value));
}

const TParam* TParams::FindParam(std::string_view name) const {
  for (const TParam& param : FItems)
    if (AnsiSameText(param.Name(), name)) return &param;
  return nullptr;
}
