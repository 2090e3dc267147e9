// TDateFormater: the date formats of TOSTRING and TODATE. A format text is
// split into tokens (format words such as YYYY, MM, DD, HH24, AMPM, and
// literal text); a date-time number is written with them, or a text is read
// back with them into a date-time number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/calendar.h"

enum TDateFormatType : uint8_t {
  dfYYYY, dfYY, dfYEAR, dfQ, dfMONTH, dfMON, dfMM, dfM, dfRM, dfDDD, dfDD, dfDAY, dfDY, dfDW, dfD, dfHH12,
  dfHH24, dfHH, dfH12, dfH24, dfH, dfNN, dfN, dfSS, dfS, dfZZZ, dfZ, dfAMPM, dfText,
};

struct TDateFormatToken {
  TDateFormatType TokenType;
  std::string Text;  // the word as written, or the literal text
};

class TDateFormater {
public:
  // Text between single or double quotes is literal; elsewhere the longest
  // format word at each position is taken without regard to case, and the
  // characters that start no word collect into literal text.
  explicit TDateFormater(std::string_view dateFormat);

  // Month and day names come from the locale's format settings.
  std::string ToString(TDateTime value) const;
  // Reads text with the tokens in order. A date without year, month or day
  // is 30 December 1899. Invalid parts raise EConvertError, an AM/PM marker
  // other than "AM" or "PM" native error 2146.
  TDateTime ToDate(std::string_view text) const;
  // The longest text ToString can write.
  int32_t GetStringMaxSize() const;
  // One line per token: "0 <dfDD> = 'dd'".
  std::string DebugGetTokenList() const;

  std::vector<TDateFormatToken> FDateFormat;
};
