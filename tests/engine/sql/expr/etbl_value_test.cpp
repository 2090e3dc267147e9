// Tests of values: typed getters and their errors, the common-type table,
// conversions between types and the comparison of two values.
#include <gtest/gtest.h>

#include "engine/sql/expr/etbl_value_compare.h"
#include "tests/engine/sql/expr/fake_rows.h"
#include "tests/engine/sql/sql_test_support.h"
#include "tests/support/pinned_locale.h"

namespace {

// Each getter raises its own native code when the value holds another type, while AsString raises
// nothing and answers "" for an AutoInc. NativeErrorOf gives 0 when the call raises nothing, so a
// getter that stopped refusing shows up here as 0 against the expected code.
TEST(DataValue, GettersRefuseNullAndOtherTypesWithTheirCodes) {
  const TETblDataValue text = TextValue("x");
  const TETblDataValue null = NullValue(ftInteger);
  EXPECT_EQ(NativeErrorOf([&] { null.AsInteger(); }), 2107);
  EXPECT_EQ(NativeErrorOf([&] { text.AsInteger(); }), 2107);
  EXPECT_EQ(NativeErrorOf([&] { text.AsFloat(); }), 60);
  EXPECT_EQ(NativeErrorOf([&] { text.AsSmallint(); }), 61);
  EXPECT_EQ(NativeErrorOf([&] { text.AsLargeint(); }), 62);
  EXPECT_EQ(NativeErrorOf([&] { text.AsWord(); }), 63);
  EXPECT_EQ(NativeErrorOf([&] { text.AsBoolean(); }), 2113);
  EXPECT_EQ(NativeErrorOf([&] { text.AsDate(); }), 2140);
  EXPECT_EQ(NativeErrorOf([&] { text.AsDateTime(); }), 2140);
  TETblDataValue autoInc;
  autoInc.SetAsInteger(5, ftAutoInc);
  EXPECT_EQ(autoInc.AsInteger(), 5);
  EXPECT_EQ(autoInc.AsString(), "");  // only Integer reads as its decimal text
  EXPECT_EQ(IntValue(-5).AsString(), "-5");
  TETblDataValue wide;
  // An empty wide text is stored as null, so a caller cannot tell the two apart afterwards.
  wide.SetAsWideString(u"");
  EXPECT_TRUE(wide.IsNull);
  EXPECT_EQ(wide.DataSize(), 0);
}

// The order of the arguments matters: Word with Integer gives Smallint, Integer with Word gives
// Integer. ftUnknown as an argument yields the other type, as with Float; as a result it means
// that the pair has no common type, which CompareValues turns into native error 25.
TEST(CommonTypes, FollowTheTableInItsOrder) {
  EXPECT_EQ(CommonType(ftWord, ftInteger), ftSmallint);  // not symmetric
  EXPECT_EQ(CommonType(ftInteger, ftWord), ftInteger);
  EXPECT_EQ(CommonType(ftBoolean, ftSmallint), ftSmallint);
  EXPECT_EQ(CommonType(ftSmallint, ftBoolean), ftSmallint);
  EXPECT_EQ(CommonType(ftString, ftDate), ftDate);
  EXPECT_EQ(CommonType(ftTime, ftString), ftTime);
  EXPECT_EQ(CommonType(ftDate, ftTime), ftDateTime);
  EXPECT_EQ(CommonType(ftMemo, ftString), ftString);
  EXPECT_EQ(CommonType(ftMemo, ftInteger), ftUnknown);
  EXPECT_EQ(CommonType(ftCurrency, ftDate), ftUnknown);
  EXPECT_EQ(CommonType(ftBoolean, ftCurrency), ftUnknown);
  EXPECT_EQ(CommonType(ftInteger, ftWideString), ftWideString);
  EXPECT_EQ(CommonType(ftUnknown, ftFloat), ftFloat);
}

// Expected is what Render gives for the converted value, or "error" with the native code for an
// ETblException, or the bare message for any other Exception.
struct TConvertCase {
  TETblDataValue Value;
  TFieldType To;
  const char* Expected;
};

// The locale decides how dates in text are read and written: under en_US the month comes first, so
// "3/5/2013" is 5 March, which Render shows as 05/03/2013.
class Conversions : public testing::TestWithParam<TConvertCase> {
protected:
  // Set up anew for each case, before its body runs. The values in the case table are built
  // earlier, when gtest registers the tests, so they must not depend on this locale.
  TPinnedLocale FLocale{"en_US.UTF-8"};
};

TEST_P(Conversions, GiveTheValueInTheNewType) {
  std::string result;
  // Failures become text like results do, so one comparison covers both kinds of case and a
  // conversion that wrongly succeeds prints the value it gave.
  try {
    result = Render(ConvertValue(GetParam().Value, GetParam().To));
  } catch (const ETblException& e) {
    result = "error " + std::to_string(e.NativeError());
  } catch (const Exception& e) {
    result = e.Message();
  }
  EXPECT_EQ(result, GetParam().Expected);
}

TETblDataValue FloatValue(double x, TFieldType type = ftFloat) {
  TETblDataValue v;
  v.SetAsFloat(x, type);
  return v;
}

TETblDataValue BoolValue(bool b) {
  TETblDataValue v;
  v.SetAsBoolean(b);
  return v;
}

// A time is a fraction of a day on day zero: 18:00 converts to Float 0.75, and 18:30 as a DateTime
// falls on 30/12/1899.
TETblDataValue TimeValue(int hour, int minute) {
  TETblDataValue v;
  v.SetAsTime(EncodeTimeOfDay(hour, minute, 0, 0));
  return v;
}

// Narrowing wraps: 70000 - 65536 = 4464 as Smallint, and "-1" becomes 65535 as Word. Text above
// the 32-bit range fails even for Largeint. Floats round halves to the even neighbour, 2.5 to 2
// and -3.5 to -4, but a time of 18:30, about 0.77 of a day, gives Integer 0. Day 0 is 30/12/1899,
// so Integer 1 is the 31st. Text other than "true" in any case, such as "yes", is false and raises
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Types, Conversions,
    testing::Values(
        TConvertCase{NullValue(ftString), ftInteger, "NULL : Integer"},
        TConvertCase{TextValue("42"), ftLargeint, "42 : Large Integer"},
        TConvertCase{TextValue("-1"), ftWord, "65535 : Word"},
        TConvertCase{TextValue("4294967296"), ftLargeint, "'4294967296' is not a valid integer value"},
        TConvertCase{TextValue("TrUe"), ftBoolean, "TRUE : Logical"},
        TConvertCase{TextValue("yes"), ftBoolean, "FALSE : Logical"},
        TConvertCase{TextValue("2.5"), ftCurrency, "2.5 : Currency"},
        TConvertCase{TextValue("3/5/2013"), ftDate, "05/03/2013 00:00:00.000 : Date"},
        TConvertCase{TextValue("memo", ftMemo), ftString, "'memo' : String"},
        TConvertCase{TextValue("memo", ftMemo), ftWideString, "N'memo' : Wide String"},
        TConvertCase{IntValue(70000), ftSmallint, "4464 : Small Integer"},
        TConvertCase{IntValue(-2), ftBoolean, "TRUE : Logical"},
        TConvertCase{IntValue(1), ftDate, "31/12/1899 00:00:00.000 : Date"},
        TConvertCase{IntValue(12), ftString, "'12' : String"},
        TConvertCase{BoolValue(true), ftString, "'true' : String"},
        TConvertCase{BoolValue(true), ftFloat, "1 : Float"},
        TConvertCase{BoolValue(true), ftCurrency, "error -1"},
        TConvertCase{BoolValue(false), ftDate, "error -1"},
        TConvertCase{FloatValue(2.5), ftInteger, "2 : Integer"},
        TConvertCase{FloatValue(-3.5), ftLargeint, "-4 : Large Integer"},
        TConvertCase{FloatValue(0.5), ftDateTime, "30/12/1899 12:00:00.000 : DateTime"},
        TConvertCase{FloatValue(1.5), ftString, "'1.5' : String"},
        TConvertCase{FloatValue(1, ftCurrency), ftDate, "error -1"},
        TConvertCase{DateValue(2013, 3, 5), ftInteger, "41338 : Integer"},
        TConvertCase{DateValue(2013, 3, 5), ftString, "'3/5/2013' : String"},
        TConvertCase{TimeValue(18, 30), ftInteger, "0 : Integer"},
        TConvertCase{TimeValue(18, 0), ftFloat, "0.75 : Float"},
        TConvertCase{TimeValue(18, 30), ftDateTime, "30/12/1899 18:30:00.000 : DateTime"}));

struct TCompareCase {
  TETblDataValue Left;
  TETblDataValue Right;
  bool Partial;
  bool CaseInsensitive;
  TETblCompareResult Expected;
};

// Under pt_BR the day comes first, so the text "05/03/2013" equals 5 March 2013, the reverse of
// the reading in Conversions.
class Comparisons : public testing::TestWithParam<TCompareCase> {
protected:
  TPinnedLocale FLocale{"pt_BR.UTF-8"};
};

TEST_P(Comparisons, OrderTheValuesInTheirCommonType) {
  const TCompareCase& c = GetParam();
  EXPECT_EQ(CompareValues(c.Left, c.Right, c.Partial, c.CaseInsensitive), c.Expected);
}

TETblDataValue Wide(const std::u16string& s) {
  TETblDataValue v;
  v.SetAsWideString(s);
  return v;
}

// A partial comparison looks only at as much of the left text as the right one has: "JOANA" equals
// "JO", but "J" is still lower than "JO". Nulls are settled before types, so a null String and a
// null Integer are both null and not an error. Byte 0xC1 lies above "A" in plain byte order; only
// collation puts that word before "Azul".
INSTANTIATE_TEST_SUITE_P(
    Values, Comparisons,
    testing::Values(
        TCompareCase{NullValue(ftString), NullValue(ftInteger), false, false, ecrBothNull},
        TCompareCase{NullValue(ftString), IntValue(1), false, false, ecrLeftNull},
        TCompareCase{IntValue(1), NullValue(ftString), false, false, ecrRightNull},
        TCompareCase{TextValue("JOANA"), TextValue("JO"), false, false, ecrGreater},
        TCompareCase{TextValue("JOANA"), TextValue("JO"), true, false, ecrEqual},
        TCompareCase{TextValue("J"), TextValue("JO"), true, false, ecrLower},
        TCompareCase{TextValue("joana"), TextValue("JO"), true, true, ecrEqual},
        TCompareCase{TextValue("joana"), TextValue("JO"), true, false, ecrLower},  // lower case first
        TCompareCase{TextValue("\xC1gua"), TextValue("Azul"), false, false, ecrLower},  // the locale collates accents
        TCompareCase{Wide(u"\u00c9rica"), Wide(u"\u00e9RIC"), true, true, ecrEqual},
        TCompareCase{BoolValue(false), BoolValue(true), false, false, ecrLower},
        TCompareCase{IntValue(2), FloatValue(2.0), false, false, ecrEqual},
        TCompareCase{DateValue(2013, 3, 5), TextValue("05/03/2013"), false, false, ecrEqual},
        TCompareCase{TimeValue(10, 0), TimeValue(9, 59), false, false, ecrGreater}));

// Two memos fail although their types are equal, because CommonType never settles on Memo. A plain
// TEST does not use the Comparisons fixture, so no locale is pinned here.
TEST(Comparisons, WithoutACommonOrComparableTypeFail) {
  EXPECT_EQ(NativeErrorOf([] { CompareValues(TextValue("a", ftMemo), TextValue("a", ftMemo), false, false); }), 25);
  EXPECT_EQ(NativeErrorOf([] { CompareValues(FloatValue(1, ftCurrency), DateValue(2000, 1, 1), false, false); }), 25);
}

}  // namespace
