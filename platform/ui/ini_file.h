// TIniFile: a Windows INI text file (sections in square brackets, one
// "key=value" line per key) as the configuration and backup settings files
// use it. Every call reads the file anew and every change rewrites it at
// once, so several objects on one file always agree. Section and key names
// compare without case (Windows-1252 casing); the file is Windows-1252 on
// disk and UTF-8 is accepted when reading; lines keep their order. A change
// goes to a temporary file beside the real one, which then replaces it, so a
// crash never leaves half a file; the file keeps its permissions. Names and
// values are ANSI text; the path is a native file-system path.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TIniFile {
public:
  // The longest value a read returns; longer values are cut.
  static constexpr size_t MaxValueLength = 2047;

  explicit TIniFile(std::filesystem::path fileName) : FFileName(std::move(fileName)) {}

  const std::filesystem::path& FileName() const { return FFileName; }

  // Missing files, sections and keys read as the default.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  long long ReadInteger(const std::string& section, const std::string& key, long long defaultValue) const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // Changes. Writing creates the file and the section when missing and
  // replaces a key's value in place; line breaks in a value are written as
  // blanks. A file that cannot be written raises
  // Exception "Unable to write to %s" with the file's path.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long long value);
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

private:
  std::vector<std::string> ReadLines() const;
  void WriteLines(const std::vector<std::string>& lines) const;

  std::filesystem::path FFileName;
};
