// ANSI text: Windows-1252 conversions, casing and locale comparison.
#include "platform/text/ansi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/pinned_locale.h"

namespace {

// Test texts are written in UTF-8 and turned into Windows-1252 bytes.
std::string A(const char* utf8) { return Utf8ToAnsi(utf8); }

// Brings a comparison result down to -1, 0 or 1, so the tables can hold exact values while a
// comparison is free to return any number of the right sign: 7 gives 1 - 0 = 1, -3 gives 0 - 1 =
// -1.
int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

TEST(AnsiConversion, MapsEveryCodePageCharacterBothWays) {
  struct Case {
    // Strings with their own length rather than char pointers, because the last row holds a NUL
    // inside its text: read through a pointer, "a\0b" would shrink to "a".
    std::string ansi;
    std::string utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII", u"plain ASCII"},
      {"\xE7\xE3o", "ção", u"ção"},
      {"\xC7\xC3O", "ÇÃO", u"ÇÃO"},
      {"\x80 \x8A\x9A \x8C\x9C \x8E\x9E \x9F\xFF", "€ Šš Œœ Žž Ÿÿ", u"€ Šš Œœ Žž Ÿÿ"},
      {"\x85\x91\x92\x93\x94\x96\x97\x99", "…‘’“”–—™", u"…‘’“”–—™"},
      {"\xA0\xAA\xB5\xBA\xDF\xF7", "\u00A0ªµºß÷", u"\u00A0ªµºß÷"},
      // The five bytes the code page leaves undefined are the C1 controls.
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D", u"\u0081\u008D\u008F\u0090\u009D"},
      {std::string("a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // Each row runs through six conversions, so a mapping that is right in one direction and wrong
  // in the other still shows up.
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide) << c.utf8;
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << c.utf8;
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
  }
  // An int counter, since an unsigned char could not reach 256 and the loop would not end. The
  // round trip shows that no byte is lost or merged with another, NUL included; which character a
  // byte stands for is checked by the table above.
  for (int byte = 0; byte < 256; ++byte) {
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << byte;
  }
}

TEST(AnsiConversion, UnmappableAndMalformedTextBecomesQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* ansi;
  };
  // A character without a mapping costs one mark however many bytes it takes, so the four bytes of
  // the emoji give one, while the three bytes of the encoded surrogate give one each. The literal
  // "a\xFF" "b" is split because b is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  const Case cases[] = {
      {"Ωmega", "?mega"},
      {"日本", "??"},
      {"a😀b", "a?b"},           // one character outside the basic plane
      {"\u0080", "?"},           // a C1 control that 0x80 does not stand for
      {"a\xFF" "b", "a?b"},      // a byte that never starts a character
      {"a\xC3", "a?"},           // a sequence cut short
      {"\xED\xA0\x80", "???"},   // an encoded surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  EXPECT_EQ(Utf8ToWide("a\xFF" "b"), u"a?b");

  // Built from single units because a string literal may not name a surrogate. The high surrogate
  // is followed by b instead of its partner: it becomes one mark and b must survive.
  const std::u16string loneSurrogate = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(WideToAnsi(loneSurrogate), "a?b");
  EXPECT_EQ(WideToUtf8(loneSurrogate), "a?b");
  // The emoji is two units in UTF-16 but still one character, hence one mark. UTF-8 can hold it,
  // so the next two lines expect it back unharmed.
  EXPECT_EQ(WideToAnsi(u"a😀b"), "a?b");
  EXPECT_EQ(WideToUtf8(u"a😀b"), "a😀b");
  EXPECT_EQ(Utf8ToWide("a😀b"), u"a😀b");
}

TEST(AnsiCasing, FollowsTheCodePageTable) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  // The last four rows break the usual distance of 0x20 between the cases: š is 0x9A and Š is
  // 0x8A, ÿ is 0xFF and Ÿ is 0x9F. Adding or subtracting a constant would fail on them.
  const Case pairs[] = {
      {"abc xyz 123", "ABC XYZ 123"},
      {"ção", "ÇÃO"},
      {"àáâãäåæèéêëìíîïðñòóôõöøùúûüýþ", "ÀÁÂÃÄÅÆÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ"},
      {"ÿ", "Ÿ"},
      {"š", "Š"},
      {"œ", "Œ"},
      {"ž", "Ž"},
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(AnsiUpperCase(A(c.lower)), A(c.upper)) << c.lower;
    EXPECT_EQ(AnsiLowerCase(A(c.upper)), A(c.lower)) << c.upper;
    EXPECT_EQ(AnsiUpperCase(A(c.upper)), A(c.upper)) << c.upper;
  }
  // No case partner in the code page, or no letter at all.
  for (const char* same : {"ß", "µ", "÷", "×", "ª", "º", "€", "@[`{"}) {
    // × and ÷ lie 0x20 apart like a letter pair, and so do ß and ÿ, yet none of these may be
    // turned into the other. The signs @, [, ` and { sit just outside the ranges A to Z and a to
    // z.
    EXPECT_EQ(AnsiUpperCase(A(same)), A(same)) << same;
    EXPECT_EQ(AnsiLowerCase(A(same)), A(same)) << same;
  }
  // Index 0 is the whole character here, because A() has already turned the two UTF-8 bytes of é
  // into one.
  EXPECT_EQ(AnsiUpperChar(A("é")[0]), A("É")[0]);
  EXPECT_EQ(AnsiLowerChar(A("Ÿ")[0]), A("ÿ")[0]);
  EXPECT_EQ(AnsiUpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(WideCasing, MapsOneCharacterToOne) {
  EXPECT_EQ(WideUpperCase(u"ção ÿ œ ω"), u"ÇÃO Ÿ Œ Ω");
  EXPECT_EQ(WideLowerCase(u"ÇÃO Ÿ Œ Ω"), u"ção ÿ œ ω");
  EXPECT_EQ(WideUpperCase(u"straße"), u"STRAßE");  // no expansion to SS
  EXPECT_EQ(WideUpperCase(u"𐐨"), u"𐐀");            // outside the basic plane
  const std::u16string loneSurrogate = {u'a', char16_t(0xDC00)};
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces. Casing leaves a lone surrogate as it is, unlike the conversions, which put a question
  // mark.
  EXPECT_EQ(WideUpperCase(loneSurrogate), (std::u16string{u'A', char16_t(0xDC00)}));
}

class LocaleComparison : public testing::TestWithParam<const char*> {
protected:
  // Initialised from the parameter while the fixture is built, so the locale is pinned before the
  // test body makes its first comparison.
  TPinnedLocale FLocale{GetParam()};
};

TEST_P(LocaleComparison, OrdersByTheLocaleNotByBytes) {
  struct Case {
    const char* a;
    const char* b;
    int caseSensitive;    // sign of AnsiCompareStr
    int caseInsensitive;  // sign of AnsiCompareText
  };
  // Letters decide first, then accents, then case: "cao" and "ção" differ by accents in both
  // comparisons, while "ção" and "ÇÃO" differ by case and are equal for AnsiCompareText. The
  // ligature œ stays unequal to "oe" even without case.
  const Case cases[] = {
      {"a", "B", -1, -1},  // byte order would put B first
      {"a", "A", -1, 0},   // lower case before upper case
      {"e", "é", -1, -1},  // accents still count without case
      {"é", "f", -1, -1},
      {"ção", "ÇÃO", -1, 0},
      {"cao", "ção", -1, -1},
      {"Maria", "Mário", -1, -1},
      {"JOSE", "JOSE", 0, 0},
      {"", "a", -1, -1},
      {"ab", "a", 1, 1},
      {"œ", "oe", 1, 1},
  };
  for (const Case& c : cases) {
    std::string a = A(c.a), b = A(c.b);
    EXPECT_EQ(Sign(AnsiCompareStr(a, b)), c.caseSensitive) << c.a << " / " << c.b;
    // Swapping the operands must flip the sign, and 0 must stay 0; a sort relies on this.
    EXPECT_EQ(Sign(AnsiCompareStr(b, a)), -c.caseSensitive) << c.b << " / " << c.a;
    EXPECT_EQ(Sign(AnsiCompareText(a, b)), c.caseInsensitive) << c.a << " / " << c.b;
    EXPECT_EQ(AnsiSameText(a, b), c.caseInsensitive == 0) << c.a << " / " << c.b;
    std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
    EXPECT_EQ(Sign(WideCompareStr(wa, wb)), c.caseSensitive) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(WideCompareText(wa, wb)), c.caseInsensitive) << c.a << " / " << c.b;
  }
}

TEST_P(LocaleComparison, ComparesLongTextsWholly) {
  // Longer than the stack buffer the comparison widens into.
  std::string a(1000, 'x'), b = a;
  // The two texts differ at index 999 alone, so a comparison that stopped at a buffer's end would
  // call them equal.
  b.back() = 'y';
  EXPECT_LT(AnsiCompareStr(a, b), 0);
  EXPECT_EQ(AnsiCompareText(a + "A", a + "a"), 0);
}

INSTANTIATE_TEST_SUITE_P(PortugueseAndEnglish, LocaleComparison, testing::Values("pt_BR.UTF-8", "en_US.UTF-8"));

TEST(ProcessLocale, ReadsTheEnvironmentInOrder) {
  struct Case {
    const char* lcAll;
    const char* lcCollate;
    const char* lang;
    const char* expected;
  };
  // The first variable that is set and not empty wins, in the order LC_ALL, LC_COLLATE, LANG. The
  // encoding and modifier are cut off, so "en_US.ISO-8859-1@euro" gives "en_US". C and POSIX give
  // an empty id and still end the search: with POSIX in LC_ALL, the pt_BR in LANG is not reached.
  const Case cases[] = {
      {"pt_BR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", "pt_BR"},
      {"", "pt_BR.utf8", "en_US.UTF-8", "pt_BR"},
      {nullptr, nullptr, "en_US.ISO-8859-1@euro", "en_US"},
      {nullptr, nullptr, "C", ""},
      {nullptr, nullptr, "C.UTF-8", ""},
      {"POSIX", nullptr, "pt_BR.UTF-8", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  // An optional tells an unset variable from an empty one, so both can be put back as they were.
  // The values are copied because a later setenv may invalidate what getenv returned.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcCollate, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    EXPECT_EQ(ProcessLocaleId("LC_COLLATE"), c.expected) << (c.lang ? c.lang : "(no LANG)");
  }
  // Reached even after a failed row, since EXPECT goes on where ASSERT would return and leave the
  // changed environment to the tests that follow.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST(ProcessLocale, ResetRebuildsTheCollator) {
  // Swedish sorts ä after z; Portuguese sorts it with a.
  {
    // The block ends the Swedish pin before the Portuguese one begins. The same comparison must
    // then change sign, which a collator kept from the first locale would not do.
    TPinnedLocale swedish("sv_SE.UTF-8");
    EXPECT_GT(AnsiCompareStr(A("ä"), "z"), 0);
  }
  TPinnedLocale portuguese("pt_BR.UTF-8");
  EXPECT_LT(AnsiCompareStr(A("ä"), "z"), 0);
}
