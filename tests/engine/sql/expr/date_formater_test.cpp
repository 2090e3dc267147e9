// Tests of TDateFormater: tokens, writing in the pt_BR locale, reading back,
// and the date functions that use it.
#include "engine/sql/expr/date_formater.h"

#include <gtest/gtest.h>

#include "engine/sql/expr/etbl_expression.h"
#include "platform/text/ansi.h"
#include "tests/engine/sql/expr/fake_rows.h"
#include "tests/engine/sql/sql_test_support.h"
#include "tests/support/pinned_locale.h"

namespace {

// 5 March 2013 (a Tuesday), 14:07:09.045.
const TDateTime kSample = DateTimeFromParts(EncodeDayNumber(2013, 3, 5), EncodeTimeOfDay(14, 7, 9, 45));

TEST(DateFormater, SplitsFormatsIntoTheLongestWords) {
  // Words match in any letter case, and the token keeps the spelling of the format. Three m's have
  // no word of their own, so the run is cut into mm and then m. Both kinds of quote turn their
  // content into plain text, which is why the quoted D does not become a day token.
  TDateFormater formater("dd/Mon \"of\" YYYY-HH24.mmm'D'q");
  EXPECT_EQ(formater.DebugGetTokenList(),
            "0 <dfDD> = 'dd'\n1 <dfText> = '/'\n2 <dfMON> = 'Mon'\n3 <dfText> = ' of '\n4 <dfYYYY> = 'YYYY'\n"
            "5 <dfText> = '-'\n6 <dfHH24> = 'HH24'\n7 <dfText> = '.'\n8 <dfMM> = 'mm'\n9 <dfM> = 'm'\n"
            "10 <dfText> = 'D'\n11 <dfQ> = 'q'\n");
  // 2 + 1 + 3 + 4 + 4 + 1 + 2 + 1 + 2 + 2 + 1 + 1
  EXPECT_EQ(formater.GetStringMaxSize(), 24);
}

struct TWriteCase {
  const char* Format;
  const char* Expected;  // UTF-8
};

class DateWriting : public testing::TestWithParam<TWriteCase> {
protected:
  // Built with the fixture of each case, before the body runs, because the day and month names in
  // Expected are Portuguese.
  TPinnedLocale FLocale{"pt_BR.UTF-8"};
};

TEST_P(DateWriting, UsesTheLocaleNames) {
  // ToString gives ANSI text, so accented names must be converted before they are compared with
  // the UTF-8 literals.
  EXPECT_EQ(AnsiToUtf8(TDateFormater(GetParam().Format).ToString(kSample)), GetParam().Expected);
}

// M stands for the month and N for the minute. Plain H and HH count in twelve hours even when the
// format has no AMPM, so hour 14 gives 2 and only the 24 forms give 14. DDD is the day of the
// year: 31 + 28 + 5 = 64. DW counts from Monday, which makes Tuesday 2.
INSTANTIATE_TEST_SUITE_P(
    PtBr, DateWriting,
    testing::Values(TWriteCase{"DD/MM/YYYY", "05/03/2013"},
                    TWriteCase{"D/M/YY", "5/3/13"},
                    TWriteCase{"DAY, DD \"de\" MONTH \"de\" YEAR", "terça-feira, 05 de março de 2013"},
                    TWriteCase{"DY MON", "ter mar"},
                    TWriteCase{"Q RM DDD DW", "1 III 64 2"},
                    TWriteCase{"HH24:NN:SS.ZZZ", "14:07:09.045"},
                    TWriteCase{"HH:N:S.Z AMPM", "02:7:9.45 PM"},
                    TWriteCase{"H12 H24 H", "2 14 2"}));

struct TReadCase {
  const char* Format;
  const char* Text;
  const char* Expected;  // dd/mm/yyyy hh:nn:ss.zzz, or the failure
};

class DateReading : public testing::TestWithParam<TReadCase> {
protected:
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

TEST_P(DateReading, WalksTheTextWithTheTokens) {
  std::string result;
  // Handlers are tried in order, so the one that can report a native code stands first. Other
  // exceptions are reduced to one word, and their message is not checked.
  try {
    // The result is written back with a fixed, complete format, so that parts the tested format
    // does not mention show up too, with the value they were left at.
    result = FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", TDateFormater(GetParam().Format).ToDate(GetParam().Text));
  } catch (const ETblException& e) {
    result = "error " + std::to_string(e.NativeError());
  } catch (const Exception& e) {
    result = "failed";
  }
  EXPECT_EQ(result, GetParam().Expected) << GetParam().Format;
}

// 30/12/1899 is day zero of TDateTime, the result when the format yields no complete date; a time
// alone is added to it. Two-digit years change century between 29 (2029) and 30 (1930).
// Milliseconds are read as a whole number, not as a fraction: .7 becomes 007, not 700. A day
// missing from the calendar, such as 31 February, fails instead of rolling over into March.
INSTANTIATE_TEST_SUITE_P(
    Formats, DateReading,
    testing::Values(TReadCase{"DD/MM/YYYY", "05/03/2013", "05/03/2013 00:00:00.000"},
                    TReadCase{"D/M/YYYY", "5/3/2013", "05/03/2013 00:00:00.000"},
                    TReadCase{"YY", "13", "30/12/1899 00:00:00.000"},  // month and day missing
                    TReadCase{"DD.MM.YY", "01.02.29", "01/02/2029 00:00:00.000"},
                    TReadCase{"DD.MM.YY", "01.02.30", "01/02/1930 00:00:00.000"},
                    TReadCase{"DD RM YYYY", "09 XII 2001", "09/12/2001 00:00:00.000"},
                    TReadCase{"DD MON YYYY", "09 Dec 2001", "30/12/1899 00:00:00.000"},  // names are skipped
                    TReadCase{"HH:NN AMPM", "02:30 PM", "30/12/1899 14:30:00.000"},
                    TReadCase{"HH:NN AMPM", "02:30 XM", "error 2146"},
                    TReadCase{"HH24:NN:SS.ZZZ", "23:59:58.7", "30/12/1899 23:59:58.007"},
                    TReadCase{"DD/MM/YYYY", "31/02/2013", "failed"},
                    TReadCase{"DD/MM/YYYY", "xx/02/2013", "failed"}));

struct TFunctionCase {
  const char* Text;
  const char* Expected;
};

class DateFunctions : public testing::TestWithParam<TFunctionCase> {
protected:
  // The Portuguese locale separates two groups of functions: TOSTRING writes the month as março,
  // while DAYNAME and MONTHNAME still answer in English.
  TPinnedLocale FLocale{"pt_BR.UTF-8"};
};

TEST_P(DateFunctions, ReadTheirArgumentAsADateTime) {
  TFakeRows rows;
  // Column n has a type but holds NULL in the only row, so the cases on it show that a NULL
  // argument gives a NULL of the function's own result type.
  rows.Columns = {{"t", "d", ftDateTime, 8}, {"t", "n", ftDate, 4}};
  TETblDataValue d;
  d.SetAsDateTime(DateTimeToValue(kSample));
  rows.Rows = {{d, NullValue(ftDate)}};
  // Declared before the expression that is given its address, so it is destroyed after it.
  TEasyLexer lexer(GetParam().Text, nullptr);
  lexer.GetNextCommand();
  TETblExpression expression(&lexer);
  expression.ParseValueExpr();
  // Binds the names d and n to the columns of rows, which has to happen before the value is asked
  // for.
  expression.AssignAO(&rows);
  std::string result;
  try {
    result = AnsiToUtf8(Render(expression.GetDataValue(&rows)));
  } catch (const ETblException& e) {
    result = "error " + std::to_string(e.NativeError());
  }
  EXPECT_EQ(result, GetParam().Expected) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, DateFunctions,
    testing::Values(TFunctionCase{"TOSTRING(d, 'DD/MM/YYYY')", "'05/03/2013' : String"},
                    TFunctionCase{"TOSTRING(d FROM 'MONTH')", "'março' : String"},
                    TFunctionCase{"TOSTRING(n, 'DD')", "NULL : String"},
                    TFunctionCase{"TODATE('05/03/2013', 'DD/MM/YYYY')", "05/03/2013 00:00:00.000 : DateTime"},
                    TFunctionCase{"TODATE('13', 'YY')", "30/12/1899 00:00:00.000 : DateTime"},
                    TFunctionCase{"YEAR(d)", "2013 : Word"},
                    TFunctionCase{"EXTRACT(MONTH FROM d)", "3 : Word"},
                    TFunctionCase{"QUARTER(d)", "1 : Word"},
                    TFunctionCase{"WEEKDAY(d)", "3 : Word"},    // 1 = Sunday
                    TFunctionCase{"DAYOFWEEK(d)", "2 : Word"},  // 1 = Monday
                    TFunctionCase{"DAYNAME(d)", "'Tuesday' : String"},
                    TFunctionCase{"MONTHNAME(d)", "'March' : String"},
                    TFunctionCase{"HOUR(d)", "14 : Word"},
                    TFunctionCase{"MSECOND(d)", "45 : Word"},
                    TFunctionCase{"DAY(n)", "NULL : Word"},
                    TFunctionCase{"YEAR('05/03/2013 10:00')", "2013 : Word"}));

}  // namespace
