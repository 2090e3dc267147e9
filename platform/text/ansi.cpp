// ANSI text: Windows-1252 conversions to and from UTF-8 and UTF-16, the
// Windows-1252 case tables, simple wide casing and the cached ICU collators
// that compare text in the process locale.
#include "platform/text/ansi.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/text/process_locale.h"

namespace {

// The code points of the bytes 0x80..0x9F; the five bytes Windows-1252 leaves
// undefined keep the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiCharToWide(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

char WideCharToAnsi(UChar32 c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

void AppendUtf8(std::string& out, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, c);
  out.append(buffer, static_cast<size_t>(length));
}

void AppendUtf16(std::u16string& out, UChar32 c) {
  if (U16_LENGTH(c) == 1) {
    out += static_cast<char16_t>(c);
  } else {
    out += U16_LEAD(c);
    out += U16_TRAIL(c);
  }
}

// Calls visit(code point) for every character of a UTF-8 text; an ill-formed
// sequence is passed as '?'.
template <typename TVisit>
void ForEachUtf8Char(std::string_view utf8, TVisit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  auto length = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    visit(c < 0 ? UChar32('?') : c);
  }
}

// Calls visit(code point) for every character of a UTF-16 text; an unpaired
// surrogate is passed as '?'.
template <typename TVisit>
void ForEachUtf16Char(std::u16string_view wide, TVisit visit) {
  auto length = static_cast<int32_t>(wide.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(wide.data(), i, length, c);
    visit(U_IS_SURROGATE(c) ? UChar32('?') : c);
  }
}

// Windows-1252 upper-case table; the lower-case table is its inverse. ß and µ
// have no upper-case letter in the code page and stay as they are.
constexpr std::array<unsigned char, 256> kUpperTable = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) table[c] = static_cast<unsigned char>(c - 0x20);  // not the division sign
  table[0x9A] = 0x8A;  // š
  table[0x9C] = 0x8C;  // œ
  table[0x9E] = 0x8E;  // ž
  table[0xFF] = 0x9F;  // ÿ
  return table;
}();

constexpr std::array<unsigned char, 256> kLowerTable = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 0; c < 256; ++c)
    if (kUpperTable[c] != c) table[kUpperTable[c]] = static_cast<unsigned char>(c);
  return table;
}();

std::string MapBytes(std::string_view ansi, const std::array<unsigned char, 256>& table) {
  std::string out(ansi);
  for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

std::u16string MapWide(std::u16string_view wide, UChar32 (*map)(UChar32)) {
  std::u16string out;
  out.reserve(wide.size());
  auto length = static_cast<int32_t>(wide.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(wide.data(), i, length, c);
    AppendUtf16(out, map(c));  // an unpaired surrogate maps to itself
  }
  return out;
}

// The two collators of one locale: tertiary strength tells case apart,
// secondary strength ignores it but still tells accents apart.
class TCollators {
public:
  TCollators(uint32_t generation, const std::string& localeId) : FGeneration(generation) {
    FCaseSensitive = Open(localeId);
    FCaseInsensitive = Open(localeId);
    ucol_setStrength(FCaseInsensitive, UCOL_SECONDARY);
  }
  ~TCollators() {
    ucol_close(FCaseSensitive);
    ucol_close(FCaseInsensitive);
  }
  TCollators(const TCollators&) = delete;
  TCollators& operator=(const TCollators&) = delete;

  uint32_t Generation() const { return FGeneration; }
  const UCollator* Get(bool ignoreCase) const { return ignoreCase ? FCaseInsensitive : FCaseSensitive; }

private:
  static UCollator* Open(const std::string& localeId) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(localeId.c_str(), &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      collator = ucol_open("", &status);  // the root collation always exists
    }
    return collator;
  }

  uint32_t FGeneration;
  UCollator* FCaseSensitive;
  UCollator* FCaseInsensitive;
};

std::mutex gCollatorsLock;
std::unique_ptr<TCollators> gCollators;
std::atomic<const TCollators*> gCurrentCollators{nullptr};

// The collators of the process locale, built at first use and again after a
// ResetLocaleCache. The fast path takes no lock: comparisons sort indexes.
const UCollator* Collator(bool ignoreCase) {
  uint32_t generation = LocaleGeneration();
  const TCollators* current = gCurrentCollators.load(std::memory_order_acquire);
  if (!current || current->Generation() != generation) {
    std::lock_guard<std::mutex> lock(gCollatorsLock);
    if (!gCollators || gCollators->Generation() != generation) {
      gCollators = std::make_unique<TCollators>(generation, ProcessLocaleId("LC_COLLATE"));
      gCurrentCollators.store(gCollators.get(), std::memory_order_release);
    }
    current = gCollators.get();
  }
  return current->Get(ignoreCase);
}

// An ANSI text widened for the collator, on the stack when it is short.
class TWideBuffer {
public:
  explicit TWideBuffer(std::string_view ansi) : FLength(static_cast<int32_t>(ansi.size())) {
    FData = ansi.size() <= FStack.size() ? FStack.data() : (FHeap = std::make_unique<UChar[]>(ansi.size())).get();
    for (size_t i = 0; i < ansi.size(); ++i) FData[i] = AnsiCharToWide(ansi[i]);
  }
  const UChar* Data() const { return FData; }
  int32_t Length() const { return FLength; }

private:
  std::array<UChar, 256> FStack;
  std::unique_ptr<UChar[]> FHeap;
  UChar* FData;
  int32_t FLength;
};

int CompareAnsi(std::string_view a, std::string_view b, bool ignoreCase) {
  TWideBuffer wa(a), wb(b);
  return ucol_strcoll(Collator(ignoreCase), wa.Data(), wa.Length(), wb.Data(), wb.Length());
}

int CompareWide(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  return ucol_strcoll(Collator(ignoreCase), a.data(), static_cast<int32_t>(a.size()), b.data(),
                      static_cast<int32_t>(b.size()));
}

// Most keys fit the stack buffer and are appended as they are, without first
// filling the key's room with zeros; a longer one is made again in place.
void AppendSortKey(std::string& key, const UChar* text, int32_t length, bool ignoreCase) {
  std::array<uint8_t, 512> buffer;
  const UCollator* collator = Collator(ignoreCase);
  const int32_t size = ucol_getSortKey(collator, text, length, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (size <= static_cast<int32_t>(buffer.size())) {
    key.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
    return;
  }
  const size_t start = key.size();
  key.resize(start + static_cast<size_t>(size));
  ucol_getSortKey(collator, text, length, reinterpret_cast<uint8_t*>(key.data() + start), size);
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(out, AnsiCharToWide(c));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  ForEachUtf8Char(utf8, [&](UChar32 c) { out += WideCharToAnsi(c); });
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out(ansi.size(), u'\0');
  for (size_t i = 0; i < ansi.size(); ++i) out[i] = AnsiCharToWide(ansi[i]);
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  ForEachUtf16Char(wide, [&](UChar32 c) { out += WideCharToAnsi(c); });
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  ForEachUtf16Char(wide, [&](UChar32 c) { AppendUtf8(out, c); });
  return out;
}

size_t WideCutLength(std::u16string_view wide, size_t maxUnits) {
  if (wide.size() <= maxUnits) return wide.size();
  return maxUnits > 0 && U16_IS_LEAD(wide[maxUnits - 1]) ? maxUnits - 1 : maxUnits;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  ForEachUtf8Char(utf8, [&](UChar32 c) { AppendUtf16(out, c); });
  return out;
}

std::string AnsiUpperCase(std::string_view ansi) { return MapBytes(ansi, kUpperTable); }
std::string AnsiLowerCase(std::string_view ansi) { return MapBytes(ansi, kLowerTable); }
char AnsiUpperChar(char c) { return static_cast<char>(kUpperTable[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]); }

// Simple (one-to-one) case mapping, as the platform's wide casing: ß stays.
std::u16string WideUpperCase(std::u16string_view wide) { return MapWide(wide, u_toupper); }
std::u16string WideLowerCase(std::u16string_view wide) { return MapWide(wide, u_tolower); }

int AnsiCompareStr(std::string_view a, std::string_view b) { return CompareAnsi(a, b, false); }
int AnsiCompareText(std::string_view a, std::string_view b) { return CompareAnsi(a, b, true); }
int WideCompareStr(std::u16string_view a, std::u16string_view b) { return CompareWide(a, b, false); }
int WideCompareText(std::u16string_view a, std::u16string_view b) { return CompareWide(a, b, true); }
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

void AppendAnsiSortKey(std::string& key, std::string_view ansi, bool ignoreCase) {
  const TWideBuffer wide(ansi);
  AppendSortKey(key, wide.Data(), wide.Length(), ignoreCase);
}

void AppendWideSortKey(std::string& key, std::u16string_view wide, bool ignoreCase) {
  AppendSortKey(key, wide.data(), static_cast<int32_t>(wide.size()), ignoreCase);
}
