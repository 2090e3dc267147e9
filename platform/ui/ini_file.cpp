// TIniFile: reading and rewriting a Windows INI text file.
#include "platform/ui/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/sys/exception.h"
#include "platform/sys/replacement_file.h"
#include "platform/text/ansi.h"
#include "platform/text/format.h"
#include "platform/text/format_settings.h"
#include "platform/text/lines.h"

namespace {

// Works on an INI file as a list of lines. Each read loads the file, finds the section's range and
// then the key's line in it; each change edits that list and writes the whole file back, so
// comments and the order of the other lines are kept. Nothing is held between calls, so a change
// made to the file elsewhere is seen at the next call. Names match without regard to case or outer
// blanks, and the first match counts.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameName(const std::string& a, const std::string& b) { return AnsiUpperCase(Trim(a)) == AnsiUpperCase(Trim(b)); }

// The name of a "[section]" line.
bool SectionHeader(const std::string& line, std::string& name) {
  // Text after the closing bracket is ignored, and blanks inside the brackets are left for
  // SameName to trim: "[ Main ] x" gives " Main ".
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = t.substr(1, close - 1);
  return true;
}

// The key and value of a "key=value" line; comments and other lines have none.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  const std::string t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first equals sign divides the line, so "path=a=b" has the key "path" and the value "a=b".
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// The lines of a section: from its header to the next header.
struct TSectionRange {
  // End is one past the section's last line; Header stays npos when the section is not found.
  size_t Header = std::string::npos;
  size_t End = 0;
  bool Found() const { return Header != std::string::npos; }
};

TSectionRange FindSection(const std::vector<std::string>& lines, const std::string& section) {
  TSectionRange range;
  std::string name;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SectionHeader(lines[i], name)) continue;
    // Any header after the one found ends the section, even one of the same name. With "[A]",
    // "x=1", "[B]", section A has Header 0 and End 2.
    if (range.Found()) {
      range.End = i;
      return range;
    }
    if (SameName(name, section)) {
      range.Header = i;
      range.End = lines.size();
    }
  }
  return range;
}

// The line holding a key inside a section, or npos.
size_t FindKey(const std::vector<std::string>& lines, const TSectionRange& range, const std::string& key) {
  if (!range.Found()) return std::string::npos;
  for (size_t i = range.Header + 1; i < range.End; ++i) {
    std::string k, v;
    if (KeyLine(lines[i], k, v) && SameName(k, key)) return i;
  }
  return std::string::npos;
}

// Tells the encodings apart by the sequence lengths the lead bytes announce. The Windows-1252
// bytes 6E E3 6F fail: E3 announces three bytes and only two are left. A stray continuation byte
// gives length 0 and fails as well.
bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t j = 1; j < n; ++j)
      if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

bool HasHighBytes(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::vector<std::string> TIniFile::ReadLines() const {
  std::vector<std::string> lines;
  std::error_code ec;
  // A missing file reads as no lines, so reads return their defaults and the first WriteString
  // starts the file. The error code keeps the test itself from raising.
  if (!std::filesystem::is_regular_file(FFileName, ec)) return lines;
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return lines;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file written by a UTF-8 editor is taken as UTF-8; anything else is
  // Windows-1252 as the system writes it.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Text of plain ASCII is the same in both encodings and needs no conversion.
  if (HasHighBytes(text) && IsValidUtf8(text)) text = Utf8ToAnsi(text);
  return SplitLines(text);
}

void TIniFile::WriteLines(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";

  TReplacementFile file(FFileName.string());
  // The tests run in order, so Commit is reached only when every byte has been written; a failure
  // at any step raises.
  if (!file.Stream() || std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size() || !file.Commit())
    throw Exception(Format("Unable to write to %s", {Utf8ToAnsi(FFileName.string())}));
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::vector<std::string> lines = ReadLines();
  const size_t at = FindKey(lines, FindSection(lines, section), key);
  if (at == std::string::npos) return defaultValue;
  std::string k, value;
  KeyLine(lines[at], k, value);
  // A longer value is cut to MaxValueLength bytes when read; the file keeps it whole.
  if (value.size() > MaxValueLength) value.resize(MaxValueLength);
  return value;
}

long long TIniFile::ReadInteger(const std::string& section, const std::string& key, long long defaultValue) const {
  long long value = defaultValue;
  // A missing key reads as an empty text, which is no number, so it gives the default just as
  // unreadable digits do.
  if (!TryStrToInt(ReadString(section, key, ""), value)) return defaultValue;
  return value;
}

bool TIniFile::SectionExists(const std::string& section) const {
  const std::vector<std::string> lines = ReadLines();
  const TSectionRange range = FindSection(lines, section);
  if (!range.Found()) return false;
  for (size_t i = range.Header + 1; i < range.End; ++i) {
    std::string k, v;
    // A section counts only when it has at least one key line; a header followed by nothing but
    // comments or blanks does not.
    if (KeyLine(lines[i], k, v)) return true;
  }
  return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const std::vector<std::string> lines = ReadLines();
  return FindKey(lines, FindSection(lines, section), key) != std::string::npos;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& text) {
  // A line break inside a value would start a line of its own and could
  // read back as another key or section: it is written as a blank.
  std::string value = text;
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  std::vector<std::string> lines = ReadLines();
  const TSectionRange range = FindSection(lines, section);
  const std::string line = Trim(key) + "=" + value;
  if (!range.Found()) {
    // A new section goes at the end of the file, its header directly followed by the key.
    lines.push_back("[" + section + "]");
    lines.push_back(line);
  } else if (const size_t at = FindKey(lines, range, key); at != std::string::npos) {
    std::string existingKey, oldValue;  // the key keeps its spelling
    KeyLine(lines[at], existingKey, oldValue);
    // Blanks around the equals sign are not kept: "Path = x" becomes "Path=y".
    lines[at] = existingKey + "=" + value;
  } else {
    // After the section's last key, before any blank lines that end it.
    size_t insert = range.End;
    while (insert > range.Header + 1 && Trim(lines[insert - 1]).empty()) --insert;
    // With the header at 4, a key at 5 and blanks at 6 and 7, End is 8 and the new line goes in at
    // 6. In an empty section it goes right below the header.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
  }
  WriteLines(lines);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::EraseSection(const std::string& section) {
  std::vector<std::string> lines = ReadLines();
  const TSectionRange range = FindSection(lines, section);
  if (!range.Found()) return;
  // Everything from the header up to the next header goes, comments and blank lines included.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range.Header),
              lines.begin() + static_cast<std::ptrdiff_t>(range.End));
  WriteLines(lines);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  std::vector<std::string> lines = ReadLines();
  const size_t at = FindKey(lines, FindSection(lines, section), key);
  // When there is nothing to delete the file is not rewritten.
  if (at == std::string::npos) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
  WriteLines(lines);
}
