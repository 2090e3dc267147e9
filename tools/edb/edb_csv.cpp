// Reading CSV text.
#include "tools/edb/edb_csv.h"

#include "platform/sys/exception.h"

// Walks the text once with a single index: the outer loop takes a record, the inner one a field,
// and the character after a field decides whether another field follows or the record ends. The
// line counter moves on with each line feed, quoted ones included, so records and errors name
// lines of the text.
std::vector<TCsvRecord> ParseCsv(const std::string& text) {
  std::vector<TCsvRecord> records;
  size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int line = 1;
  while (i < text.size()) {
    TCsvRecord record{line, {}};
    if (text[i] == '\n' || text.compare(i, 2, "\r\n") == 0) {  // an empty line
      i += text[i] == '\n' ? 1 : 2;
      ++line;
      continue;
    }
    for (;;) {  // one field each time round
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const int opened = line;
        for (++i;; ++i) {
          if (i == text.size()) throw Exception("line " + std::to_string(opened) + ": a quoted field is not closed");
          if (text[i] == '"') {
            // Skips the first quote of a pair so that the second is stored: "a""b" gives a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') ++i;
            else break;
          }
          if (text[i] == '\n') ++line;
          field += text[i];
        }
        ++i;
      } else {
        for (; i < text.size() && text[i] != ',' && text[i] != '\n' && text.compare(i, 2, "\r\n") != 0; ++i) {
          if (text[i] == '"')
            throw Exception("line " + std::to_string(line) + ": a quote inside a field that does not begin with one");
          field += text[i];
        }
      }
      record.Fields.push_back(std::move(field));
      // A comma promises another field even at the end of the text, so "a," gives two fields, the
      // second empty.
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // Only a quoted field can get here, since an unquoted one runs up to a separator or the end.
      if (i < text.size() && text[i] != '\n' && text.compare(i, 2, "\r\n") != 0)
        throw Exception("line " + std::to_string(line) + ": a quoted field goes on after its closing quote");
      if (i < text.size()) {
        i += text[i] == '\n' ? 1 : 2;
        ++line;
      }
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}
