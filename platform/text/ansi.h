// ANSI text: 8-bit Windows-1252 strings as the database stores them, their
// conversion to and from UTF-8 and UTF-16 at the edges, the Windows-1252 case
// tables and the locale collation of the process.
#pragma once

#include <string>
#include <string_view>

// Conversions. A character that Windows-1252 cannot hold becomes "?"; invalid
// UTF-8 sequences become "?" too. The five undefined Windows-1252 bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
// How many code units of wide text fit in maxUnits without splitting a
// surrogate pair.
size_t WideCutLength(std::u16string_view wide, size_t maxUnits);

// Windows-1252 casing, accented letters included ("ção" <-> "ÇÃO").
std::string AnsiUpperCase(std::string_view ansi);
std::string AnsiLowerCase(std::string_view ansi);
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::u16string WideUpperCase(std::u16string_view wide);
std::u16string WideLowerCase(std::u16string_view wide);

// Locale comparison through an ICU collator for the process locale (LC_ALL,
// LC_COLLATE, LANG): negative, zero or positive. The Text forms ignore case
// but not accents. The collators are built once and rebuilt after
// ResetLocaleCache (process_locale.h).
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
int WideCompareStr(std::u16string_view a, std::u16string_view b);
int WideCompareText(std::u16string_view a, std::u16string_view b);
// Append the collation key of a text to key. Two keys compared byte by
// byte as unsigned (std::string_view::compare) order as the Compare
// functions order the texts, so that sorting many texts collates each only
// once. A key ends with a 0 byte and holds no other.
void AppendAnsiSortKey(std::string& key, std::string_view ansi, bool ignoreCase);
void AppendWideSortKey(std::string& key, std::u16string_view wide, bool ignoreCase);
bool AnsiSameText(std::string_view a, std::string_view b);
