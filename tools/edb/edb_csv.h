// Reading CSV text as export writes it (RFC 4180): fields separated by
// commas, records by line breaks (CRLF or LF), a field in double quotes may
// hold commas, line breaks and doubled quotes.
#pragma once

#include <string>
#include <vector>

struct TCsvRecord {
  int Line;  // where the record begins, from 1
  std::vector<std::string> Fields;
};

// The records of the text, empty lines left out; a UTF-8 byte-order mark at
// the start is skipped. Raises for a quote that is never closed or one in
// the middle of a field that did not begin with one.
std::vector<TCsvRecord> ParseCsv(const std::string& text);
