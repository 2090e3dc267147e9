// Reads a zip archive back with libarchive: each entry's name and contents
// (folders with empty contents).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>

inline std::map<std::string, std::string> ZipContents(const std::filesystem::path& zip) {
  // libarchive hands out the stored UTF-8 names only under a UTF-8 locale.
  const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::map<std::string, std::string> entries;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, zip.c_str(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(a);
    std::setlocale(LC_CTYPE, oldLocale.c_str());
    return entries;
  }
  archive_entry* entry;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    std::string& data = entries[archive_entry_pathname_utf8(entry)];
    char buffer[4096];
    for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  }
  archive_read_free(a);
  std::setlocale(LC_CTYPE, oldLocale.c_str());
  return entries;
}
