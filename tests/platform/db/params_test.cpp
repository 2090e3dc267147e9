// Tests of the parameter collection: lookup without case and the readings
// of each kind of value.
#include "platform/db/params.h"

#include <gtest/gtest.h>

#include "platform/sys/exception.h"
#include "platform/text/format_settings.h"

namespace {

// Pins the process format settings for one test and puts them back.
class TPinnedSettings {
public:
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

TEST(ParamReadings, RefuseTextThatIsNoNumber) {
  TParam param("p", ftString, std::string("abc"));
  EXPECT_THROW(param.AsFloat(), EConvertError);
  EXPECT_THROW(param.AsDateTime(), EConvertError);
  EXPECT_EQ(param.AsWideString(), u"abc");
  EXPECT_FALSE(param.IsNull());
}

}  // namespace
