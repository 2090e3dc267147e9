// Evaluation of the date functions: the current date and time, TODATE and
// TOSTRING through a TDateFormater, and the parts of a date (YEAR ...
// MSECOND, QUARTER, WEEKDAY, DAYOFWEEK, DAYNAME, MONTHNAME).
#include <chrono>
#include <ctime>
#include <string>

#include "engine/errors/etbl_exception.h"
#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_value_convert.h"

namespace {

// Sunday must stay first: DAYNAME reads this table at sundayFirst - 1, so the value 1 picks
// "Sunday" and 7 picks "Saturday".
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// The local date and time now.
TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The milliseconds come from the same clock reading as the seconds, so a tick between two
  // readings cannot pair them wrongly.
  const int msec = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
  return DateTimeFromParts(EncodeDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec, msec));
}

}  // namespace

// Works in three stages: functions that read the clock return before any child is touched, TODATE
// and TOSTRING go through the formatter, and what remains splits the argument into its parts and
// picks one.
const TETblDataValue& TETblExprNodeDateFunction::GetDataValue(TETblEvalDataSet* dataSet) {
  switch (Operator) {
    case doSYSDATE:
    case doCURRENT_DATE:
    case doCURRENT_TIME:
      SetDateTime(Data, GetDataType(), Now());
      return Data;
    default:
      break;
  }
  // The constructor leaves Children empty when it gets no argument node, so this check must come
  // before Children[0] is read.
  if (Children.empty()) throw ETblException(70, "", {std::string(FunctionDisplayName(Operator))});
  const TETblDataValue& argument = Children[0]->GetDataValue(dataSet);
  // A NULL argument gives a NULL of the node's own result type, before any conversion or formatter
  // is tried.
  if (argument.IsNull) {
    Data.SetNull(GetDataType());
    return Data;
  }
  if (Operator == doTODATE || Operator == doTOSTRING) {
    // The formatter is built once and kept for later rows, so changing FFormat after the first
    // evaluation has no effect. Copies of the node made after that share the same const object.
    if (!DateFormater) DateFormater = std::make_shared<const TDateFormater>(FFormat);
    if (Operator == doTODATE)
      SetDateTime(Data, ftDateTime, DateFormater->ToDate(ConvertValue(argument, ftString).AsString()));
    else
      Data.SetAsString(DateFormater->ToString(DateTimeOf(ConvertValue(argument, ftDateTime))));
    return Data;
  }
  int32_t dayNumber = 0;
  int32_t msecOfDay = 0;
  DateTimeToParts(DateTimeOf(ConvertValue(argument, ftDateTime)), dayNumber, msecOfDay);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDayNumber(dayNumber, year, month, day);
  DecodeTimeOfDay(msecOfDay, hour, minute, second, msec);
  // Subtracting 1 before the remainder and adding it back keeps the result in 1 to 7: day 7 gives
  // 6 % 7 + 1 = 7, a Sunday, and day 8 gives 1 again.
  const int mondayFirst = (dayNumber - 1) % 7 + 1;  // day 1 was a Monday
  // Moves the week's start to Sunday: Sunday goes from 7 to 7 % 7 + 1 = 1, Monday from 1 to 2 and
  // Saturday from 6 to 7.
  const int sundayFirst = mondayFirst % 7 + 1;
  int part = 0;
  switch (Operator) {
    case doYEAR: part = year; break;
    // Integer division groups the months by three: March gives 5 / 3 = 1, April 6 / 3 = 2 and
    // December 14 / 3 = 4.
    case doQUARTER: part = (month + 2) / 3; break;
    case doMONTH: part = month; break;
    case doDAY: part = day; break;
    // WEEKDAY and DAYOFWEEK differ only in the first day of the week: a Sunday is 1 for WEEKDAY
    // and 7 for DAYOFWEEK.
    case doWEEKDAY: part = sundayFirst; break;
    case doDAYOFWEEK: part = mondayFirst; break;
    case doHOUR: part = hour; break;
    case doMINUTE: part = minute; break;
    case doSECOND: part = second; break;
    case doMSECOND: part = msec; break;
    case doDAYNAME:
      Data.SetAsString(kDayNames[sundayFirst - 1]);
      return Data;
    case doMONTHNAME:
      Data.SetAsString(kMonthNames[month - 1]);
      return Data;
    default:
      throw Exception("Unknown Operator");
  }
  Data.SetAsWord(static_cast<uint16_t>(part));
  return Data;
}
