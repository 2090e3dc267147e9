// TDateFormater: splitting a format into tokens, writing and reading dates.
#include "engine/sql/expr/date_formater.h"

#include <cstdio>

#include "engine/errors/etbl_exception.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

// The format words in the order of TDateFormatType.
const char* const kWords[] = {"YYYY", "YY", "YEAR", "Q",  "MONTH", "MON",  "MM",   "M",  "RM", "DDD",
                              "DD",   "DAY", "DY",  "DW", "D",     "HH12", "HH24", "HH", "H12", "H24",
                              "H",    "NN", "N",    "SS", "S",     "ZZZ",  "Z",    "AMPM"};
// Equals the value of dfText, so every type before dfText is a valid index into kWords. A new word
// needs the same position in the table and in the enum, and this count raised.
constexpr int kWordCount = 28;

// Indexed by month number minus 1.
const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

// digits is a minimum width filled with zeros, not a limit: Number(7, 2) gives "07" and
// Number(123, 1) gives "123".
std::string Number(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return text;
}

// Used in both directions: Decode fills it from a date-time, and ToDate fills it token by token.
// The zeros matter to ToDate, where a year, month or day of 0 means that none was read.
struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
  // Set by Decode only; ToDate works out its day number from year, month and day.
  int32_t DayNumber = 0;
};

TDateParts Decode(TDateTime value) {
  TDateParts parts;
  int32_t msec = 0;
  DateTimeToParts(value, parts.DayNumber, msec);
  DecodeDayNumber(parts.DayNumber, parts.Year, parts.Month, parts.Day);
  DecodeTimeOfDay(msec, parts.Hour, parts.Minute, parts.Second, parts.MSec);
  return parts;
}

// Reads the input from its first character on.
class TDateReader {
public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit TDateReader(std::string_view text) : FText(text) {}

  // At least minDigits digits, at most maxDigits.
  int Digits(size_t minDigits, size_t maxDigits) {
    int value = 0;
    size_t count = 0;
    // Stopping at maxDigits lets fields stand without separators: with YYYYMMDD, "20240315" is
    // read as 2024, 03 and 15.
    while (count < maxDigits && FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
      value = value * 10 + (FText[FPos++] - '0');
      ++count;
    }
    if (count < minDigits) throw EConvertError("'" + std::string(FText) + "' is not a valid date");
    return value;
  }

  // Reads numerals in either case up to the first other character. Without any numeral the result
  // is 0, which ToDate treats as a missing month.
  int Roman() {
    int value = 0;
    int last = 0;
    while (FPos < FText.size()) {
      const char c = AnsiUpperChar(FText[FPos]);
      const int digit = c == 'I' ? 1 : c == 'V' ? 5 : c == 'X' ? 10 : 0;
      if (digit == 0) break;
      // A smaller numeral before a larger one was already added, so it is taken off twice: "IX"
      // adds 1, then 10 - 2 = 8, which makes 9.
      value += digit > last && last > 0 ? digit - 2 * last : digit;
      last = digit;
      ++FPos;
    }
    return value;
  }

  std::string Take(size_t count) {
    // FPos may already lie past the end after a Skip, and substr throws for such a start. The
    // clamp gives an empty or shortened part instead.
    std::string part(FText.substr(std::min(FPos, FText.size()), count));
    FPos += count;
    return part;
  }

  // May move past the end of the text; the other methods compare FPos with the size before they
  // read.
  void Skip(size_t count) { FPos += count; }

private:
  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

TDateFormater::TDateFormater(std::string_view dateFormat) {
  // Extends a preceding literal token instead of adding another, so quoted text and loose
  // characters in a row form a single dfText token.
  auto appendLiteral = [this](std::string_view text) {
    if (!FDateFormat.empty() && FDateFormat.back().TokenType == dfText) FDateFormat.back().Text += text;
    else FDateFormat.push_back({dfText, std::string(text)});
  };
  size_t pos = 0;
  while (pos < dateFormat.size()) {
    const char c = dateFormat[pos];
    if (c == '\'' || c == '"') {
      size_t end = dateFormat.find(c, pos + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      if (end == std::string_view::npos) end = dateFormat.size();
      appendLiteral(dateFormat.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      continue;
    }
    int best = -1;
    size_t bestLength = 0;
    // Only a strictly longer match replaces the best one, so the order of the table does not
    // matter: at "HH24", HH24 wins over HH and H. Near the end substr returns fewer characters,
    // which cannot equal a longer word.
    for (int word = 0; word < kWordCount; ++word) {
      const std::string_view w = kWords[word];
      if (w.size() > bestLength && AnsiUpperCase(dateFormat.substr(pos, w.size())) == w) {
        best = word;
        bestLength = w.size();
      }
    }
    if (best < 0) {
      appendLiteral(dateFormat.substr(pos, 1));
      ++pos;
    } else {
      // The cast relies on kWords and the enum having the same order. The text is kept as written,
      // since ToDate uses its length and DebugGetTokenList shows it.
      FDateFormat.push_back({static_cast<TDateFormatType>(best), std::string(dateFormat.substr(pos, bestLength))});
      pos += bestLength;
    }
  }
}

std::string TDateFormater::ToString(TDateTime value) const {
  const TDateParts p = Decode(value);
  const TFormatSettings& fs = FormatSettings();
  // Gives 1 for Monday to 7 for Sunday: day 7 yields 6 % 7 + 1 = 7.
  const int isoDayOfWeek = (p.DayNumber - 1) % 7 + 1;  // day 1 was a Monday
  // The day name arrays start with Sunday, so 7 becomes 0 while 1 to 6 stay as they are.
  const int sundayFirst = isoDayOfWeek % 7;          // 0 = Sunday
  std::string out;
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY: case dfYEAR: out += Number(p.Year, 4); break;
      case dfYY: out += Number(p.Year % 100, 2); break;
      // Integer division groups the months by three: March gives 5 / 3 = 1, April 6 / 3 = 2.
      case dfQ: out += Number((p.Month + 2) / 3, 1); break;
      case dfMONTH: out += fs.LongMonthNames[p.Month - 1]; break;
      case dfMON: out += fs.ShortMonthNames[p.Month - 1]; break;
      case dfMM: out += Number(p.Month, 2); break;
      case dfM: out += Number(p.Month, 1); break;
      case dfRM: out += kRoman[p.Month - 1]; break;
      // Day of the year, counted from 1: the distance from 1 January plus 1, so 1 February gives
      // 32.
      case dfDDD: out += Number(p.DayNumber - EncodeDayNumber(p.Year, 1, 1) + 1, 1); break;
      case dfDD: out += Number(p.Day, 2); break;
      case dfDAY: out += fs.LongDayNames[sundayFirst]; break;
      case dfDY: out += fs.ShortDayNames[sundayFirst]; break;
      case dfDW: out += Number(isoDayOfWeek, 1); break;
      case dfD: out += Number(p.Day, 1); break;
      case dfHH12: case dfHH: out += Number(p.Hour % 12, 2); break;
      case dfHH24: out += Number(p.Hour, 2); break;
      case dfH12: case dfH: out += Number(p.Hour % 12, 1); break;
      case dfH24: out += Number(p.Hour, 1); break;
      case dfNN: out += Number(p.Minute, 2); break;
      case dfN: out += Number(p.Minute, 1); break;
      case dfSS: out += Number(p.Second, 2); break;
      case dfS: out += Number(p.Second, 1); break;
      case dfZZZ: out += Number(p.MSec, 3); break;
      case dfZ: out += Number(p.MSec, 1); break;
      case dfAMPM: out += p.Hour > 11 ? "PM" : "AM"; break;
      case dfText: out += token.Text; break;
      default: throw Exception("Unknown DateFormatType");
    }
  }
  return out;
}

// Each token consumes its share of the text from where the previous one stopped. If two tokens set
// the same part, the later one wins.
TDateTime TDateFormater::ToDate(std::string_view text) const {
  TDateReader in(text);
  TDateParts p;
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY: case dfYEAR: p.Year = in.Digits(4, 4); break;
      case dfYY: {
        const int n = in.Digits(2, 2);
        // Two-digit years turn at 30: 29 becomes 2029, 30 becomes 1930.
        p.Year = n < 30 ? 2000 + n : 1900 + n;
        break;
      }
      case dfQ: p.Month = 3 * in.Digits(1, 1) - 3; break;
      case dfMM: case dfM: p.Month = in.Digits(1, 2); break;
      case dfRM: p.Month = in.Roman(); break;
      case dfDD: case dfD: p.Day = in.Digits(1, 2); break;
      case dfHH12: case dfHH24: case dfHH: case dfH12: case dfH24: case dfH: p.Hour = in.Digits(1, 2); break;
      case dfNN: case dfN: p.Minute = in.Digits(1, 2); break;
      case dfSS: case dfS: p.Second = in.Digits(1, 2); break;
      case dfZZZ: case dfZ: p.MSec = in.Digits(1, 3); break;
      case dfAMPM: {
        const std::string marker = in.Take(2);
        // Adds to the hour read so far, so 3 becomes 15. The hour token has to come before the
        // marker in the format, because a later one would overwrite the sum. The comparison is
        // case-sensitive.
        if (marker == "PM") p.Hour += 12;
        else if (marker != "AM") throw ETblException(2146, "", {marker});
        break;
      }
      case dfMONTH: case dfMON: case dfDDD: case dfDAY: case dfDY: case dfDW: case dfText:
        // Literal text is passed over by its length and not compared, so "2024/03/15" also fits
        // YYYY-MM-DD.
        in.Skip(token.Text.size());
        break;
      default: throw Exception("Unknown DateFormatType");
    }
  }
  // A format with only time words leaves the date parts 0 and gets the base day kDateDelta;
  // EncodeDayNumber is called only when all three parts are present.
  const int32_t day = p.Year == 0 || p.Month == 0 || p.Day == 0 ? kDateDelta : EncodeDayNumber(p.Year, p.Month, p.Day);
  return DateTimeFromParts(day, EncodeTimeOfDay(p.Hour, p.Minute, p.Second, p.MSec));
}

// Adds up a fixed width for each token without formatting a date.
int32_t TDateFormater::GetStringMaxSize() const {
  int32_t size = 0;
  for (const TDateFormatToken& token : FDateFormat) {
    switch (token.TokenType) {
      case dfYYYY: case dfYEAR: size += 4; break;
      case dfQ: size += 1; break;
      case dfMONTH: size += 9; break;
      // Z counts 3 like ZZZ, because ToString pads it to one digit but writes up to 999.
      case dfMON: case dfDDD: case dfDY: case dfZZZ: case dfZ: size += 3; break;
      case dfDAY: size += 12; break;
      case dfText: size += static_cast<int32_t>(token.Text.size()); break;
      default: size += 2; break;
    }
  }
  return size;
}

std::string TDateFormater::DebugGetTokenList() const {
  std::string out;
  for (size_t i = 0; i < FDateFormat.size(); ++i) {
    const TDateFormatToken& token = FDateFormat[i];
    // dfText has no entry in kWords, its value being one past the last index, so it must be tested
    // before the lookup.
    const char* word = token.TokenType == dfText ? "Text" : kWords[token.TokenType];
    out += std::to_string(i) + " <df" + word + "> = '" + token.Text + "'\n";
  }
  return out;
}
