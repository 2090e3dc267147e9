// Tests of the parameter collection: lookup without case, the readings of
// each kind of value, the type a value gives an untyped parameter, and the
// placeholders of an SQL text.
#include "platform/db/params.h"

#include <gtest/gtest.h>

#include "platform/db/database_error.h"
#include "platform/sys/exception.h"
#include "platform/text/format_settings.h"

namespace {

// Pins the process format settings for one test and puts them back.
class TPinnedSettings {
public:
  // FOld is filled before the body installs pt_BR, so it holds the settings that were in force on
  // entry. The destructor puts back those and not a default, so the pin leaves no trace on later
  // tests, even when an assertion ends the test early.
  TPinnedSettings() : FOld(FormatSettings()) {
    TFormatSettings settings = FormatSettingsForLocale("pt_BR");
    SetFormatSettings(settings);
  }
  ~TPinnedSettings() { SetFormatSettings(FOld); }

private:
  TFormatSettings FOld;
};

TEST(Params, FindNamesWithoutCase) {
  TParams params;
  params.Add("Nome", ftString, std::string("x"));
  TParam& second = params.Add("idade", ftInteger, int64_t{3});
  EXPECT_EQ(params.Count(), 2);
  EXPECT_EQ(params.FindParam("NOME")->AsString(), "x");
  // The addresses are compared, so the lookup must return the stored parameter itself and not a
  // copy. The reference comes from the last Add, so no later Add comes between it and the check.
  EXPECT_EQ(params.FindParam("Idade"), &second);
  EXPECT_EQ(params.FindParam("cpf"), nullptr);
}

struct TReadingCase {
  TParamValue Value;
  const char* Text;
  double Number;
};

class ParamReadings : public testing::TestWithParam<TReadingCase> {};

TEST_P(ParamReadings, FollowTheLocale) {
  // The pin must stand before the readings below: only with a decimal comma does 2.5 read as "2,5"
  // and the text "7,25" as 7.25.
  TPinnedSettings pinned;
  TParam param("p", ftUnknown, GetParam().Value);
  EXPECT_EQ(param.AsString(), GetParam().Text);
  EXPECT_DOUBLE_EQ(param.AsFloat(), GetParam().Number);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamReadings,
                         testing::Values(TReadingCase{TParamValue(), "", 0}, TReadingCase{true, "True", 1},
                                         TReadingCase{int64_t{-12}, "-12", -12}, TReadingCase{2.5, "2,5", 2.5},
                                         TReadingCase{std::string("7,25"), "7,25", 7.25},
                                         TReadingCase{std::u16string(u"3"), "3", 3}));

// Text that cannot be converted raises instead of reading as 0, which is what an empty value
// gives.
TEST(ParamReadings, RefuseTextThatIsNoNumber) {
  TParam param("p", ftString, std::string("abc"));
  EXPECT_THROW(param.AsFloat(), EConvertError);
  EXPECT_THROW(param.AsDateTime(), EConvertError);
  EXPECT_EQ(param.AsWideString(), u"abc");
  EXPECT_FALSE(param.IsNull());
}

TEST(Params, ByNameRaisesForAnUnknownName) {
  TParams params;
  params.Add("cidade", ftString);
  EXPECT_EQ(&params.ParamByName("CIDADE"), &params.Items(0));
  EXPECT_THROW(params.ParamByName("uf"), EDatabaseError);
}

TEST(Params, AnUntypedParameterTakesItsValuesType) {
  // The size of an integer decides its type: 7 gives ftInteger, while 1 << 40 (1099511627776) does
  // not fit 32 bits and gives ftLargeint. An empty value says nothing about a type, so the
  // parameter stays ftUnknown.
  const struct {
    TParamValue Value;
    TFieldType Type;
  } cases[] = {{std::string("x"), ftString}, {int64_t{7}, ftInteger},      {int64_t{1} << 40, ftLargeint},
               {2.5, ftFloat},               {true, ftBoolean},           {TParamValue(), ftUnknown}};
  for (const auto& c : cases) {
    TParam param("p", ftUnknown);
    param.SetValue(c.Value);
    EXPECT_EQ(param.DataType(), c.Type);
  }
  // A declared type wins: text put into a currency parameter does not turn it into a string.
  TParam typed("p", ftCurrency);
  typed.SetValue(std::string("1,5"));
  EXPECT_EQ(typed.DataType(), ftCurrency);
}

TEST(Params, PlaceholdersOfAnSqlText) {
  // Names come in order of first appearance, spelt as written and without repeats, so :a used
  // twice is listed once. A colon counts for nothing inside quotes or comments, when doubled as in
  // a::b, or with a space or the end of the text after it.
  const struct {
    const char* Sql;
    std::vector<std::string> Names;
  } cases[] = {
      {"select * from t where a = :a and b = :B1 or c = :a", {"a", "B1"}},
      {"select * from t where a = ':x' and b = \":y\" and c = :z", {"z"}},
      {"select * from t -- :x\nwhere a = /* :y */ :w", {"w"}},
      {"select '12:30', a::b from t where c = : d", {}},
      {"select * from t where a = :", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParamNamesOfSQL(c.Sql), c.Names) << c.Sql;
}

}  // namespace
