// Tests of the SQL lexer: token kinds and texts, positions, the balance and
// number checks, parameter values and the diagnostic dump.
#include "engine/sql/lexer/easy_lexer.h"

#include <gtest/gtest.h>

#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"
#include "tests/engine/sql/sql_test_support.h"

namespace {

using namespace std::string_literals;

// The temporary lexer lives until the whole expression is done, and RenderTokens returns a string
// of its own, so nothing in the result points into it.
std::string Lex(const std::string& sql, const TParams* params = nullptr) {
  return RenderTokens(TEasyLexer(sql, params));
}

// Pins the process format settings for one test and puts them back.
class TPinnedSettings {
public:
  // The old settings are copied in the initializer, before the body replaces them. The destructor
  // puts them back even when a failed ASSERT leaves the test early.
  explicit TPinnedSettings(const TFormatSettings& settings) : FOld(FormatSettings()) { SetFormatSettings(settings); }
  ~TPinnedSettings() { SetFormatSettings(FOld); }

private:
  TFormatSettings FOld;
};

// A std::string rather than a char pointer, so that scripts written with the s suffix keep their
// embedded zero bytes and what follows them.
struct TLexCase {
  std::string Sql;
  std::string Tokens;
};

class LexerTokens : public testing::TestWithParam<TLexCase> {};

TEST_P(LexerTokens, CutsTheScriptIntoTokens) { EXPECT_EQ(Lex(GetParam().Sql), GetParam().Tokens) << GetParam().Sql; }

// A quote, a bracket or a single "&" inside a word belongs to the word, while "&&" splits it.
// After "$" the digits are hexadecimal: $1E is 30, sixteen F's fill 64 bits and read as -1, and
// "+" after $1E is an operator, whereas 1e-5 keeps its exponent. A dot followed by a digit starts
// a number, so "t.5" has no dot token but "t.col" does. A token in quotes or brackets is not a
// reserved word, whatever it spells.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTokens,
    testing::Values(
        TLexCase{"select * from t", "R:select S:* R:from S:t"},
        // Commands: split at semicolons, opened lazily, so no empty ones.
        TLexCase{"SELECT 1; SELECT 2;", "R:SELECT I:1 | R:SELECT I:2"},
        TLexCase{";; select 1 ;;", "R:select I:1"},
        TLexCase{"select 'a;b'", "R:select Q:a;b"},
        // Literals: quotes and brackets removed, doubled closers reduced.
        TLexCase{"'it''s'", "Q:it's"},
        TLexCase{"\"say \"\"hi\"\"\"", "Q:say \"hi\""},
        TLexCase{"[order] [a]]b]", "B:order B:a]b"},
        TLexCase{"'abc'def", "Q:abc S:def"},
        // Comments end the token in progress like whitespace.
        TLexCase{"x--note\ny", "S:x S:y"},
        TLexCase{"x/*a;b*/y", "S:x S:y"},
        TLexCase{"x /* never closed", "S:x"},
        // Operators: two-character forms and the characters that end words.
        TLexCase{"a != b", "S:a S:!= S:b"},
        TLexCase{"a<>b", "S:a S:<> S:b"},
        TLexCase{"a<=b>=c==d", "S:a S:<= S:b S:>= S:c S:== S:d"},
        TLexCase{"a<<2>>1", "S:a S:<< I:2 S:>> I:1"},
        TLexCase{"a||b|c", "S:a S:|| S:b S:| S:c"},
        TLexCase{"!a ~b", "S:! S:a S:~ S:b"},
        TLexCase{"a+b-c*d/e", "S:a S:+ S:b S:- S:c S:* S:d S:/ S:e"},
        TLexCase{"a && b", "S:a S:&& S:b"},
        TLexCase{"a&b a'b a[1]", "S:a&b S:a'b S:a[1]"},
        TLexCase{"f(x,y)", "S:f (:( S:x ,:, S:y ):)"},
        TLexCase{"t.col", "S:t .:. S:col"},
        TLexCase{"a:b", "S:a P:b"},
        // Numbers.
        TLexCase{"$1E 0x1E", "I:30 I:30"},
        TLexCase{"$FFFFFFFFFFFFFFFF", "I:-1"},
        TLexCase{"$1E+1", "I:30 S:+ I:1"},
        TLexCase{"1e5 1.5 .5 1e-5", "F:1e5 F:1.5 F:.5 F:1e-5"},
        TLexCase{"12a", "I:12a"},
        TLexCase{"1-2", "I:1 S:- I:2"},
        TLexCase{"t.5", "S:t F:.5"},
        // Reserved words: any case; the special spellings; never literals.
        // "-" ends a word, so END-EXEC reads as three tokens.
        TLexCase{"Select END-EXEC BlobBlockSize lastautoinc", "R:Select R:END S:- R:EXEC R:BlobBlockSize R:lastautoinc"},
        TLexCase{"'select' [from]", "Q:select B:from"},
        TLexCase{":p", "P:p"},
        // Control characters: values in quoted literals keep them, comments
        // skip them; tab, CR and LF are blanks.
        TLexCase{"'a\0b\x1b' \"\x7f\""s, "Q:a\0b\x1b Q:\x7f"s},
        TLexCase{"a -- \0\x1b\nb /* \x01 */ c"s, "S:a S:b S:c"},
        TLexCase{"a\tb\r\nc", "S:a S:b S:c"}));

TEST(LexerPositions, CountLinesAndColumnsFromOne) {
  TEasyLexer lexer("select a,\r\n  [b]\n\t'c'", nullptr);
  const std::vector<TToken>& tokens = lexer.Commands().at(0).Tokens;
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].LineNum, 1);
  EXPECT_EQ(tokens[0].ColumnNum, 1);
  EXPECT_EQ(tokens[2].ColumnNum, 9);  // ","
  EXPECT_EQ(tokens[3].LineNum, 2);    // a carriage return moves nothing
  EXPECT_EQ(tokens[3].ColumnNum, 3);
  EXPECT_EQ(tokens[4].LineNum, 3);
  EXPECT_EQ(tokens[4].ColumnNum, 2);
  EXPECT_EQ(tokens[0].ReservedWord, rwSELECT);
  EXPECT_EQ(tokens[1].ReservedWord, rwNone);
}

// The numbers run without gaps from 0 for ABSOLUTE to 271 for HEX, so a word inserted in the
// middle shifts those after it and this test fails.
TEST(LexerReservedWords, KeepTheirOrderAndSpellings) {
  EXPECT_EQ(kReservedWordCount, 272);
  EXPECT_EQ(rwABSOLUTE, 0);
  EXPECT_EQ(rwHEX, 271);
  EXPECT_EQ(ReservedWordText(rwEND_EXEC), "END-EXEC");
  EXPECT_EQ(ReservedWordText(rwBLOB_COMPRESSION_LEVEL), "BLOBCOMPRESSIONLEVEL");
  EXPECT_EQ(ReservedWordText(rwNone), "None");
  // Each text must lead back to its own number, so two words with the same spelling would fail
  // here. END-EXEC is found this way too, although the lexer cuts that text into three tokens.
  for (int i = 0; i < kReservedWordCount; ++i) {
    auto word = static_cast<TReservedWord>(i);
    EXPECT_EQ(FindReservedWord(ReservedWordText(word)), word) << ReservedWordText(word);
  }
  EXPECT_EQ(FindReservedWord("nome"), rwNone);
}

// Message is the whole text of the exception, in which the native code appears again, padded to
// five digits.
struct TLexErrorCase {
  std::string Sql;
  int32_t NativeError;
  const char* Message;
};

class LexerErrors : public testing::TestWithParam<TLexErrorCase> {};

TEST_P(LexerErrors, RaiseWithThePosition) {
  std::string message;
  // Building the lexer is enough to raise these errors; no command has to be fetched. GetParam is
  // static, so the lambda needs no capture. If nothing is raised, the code is 0 and message stays
  // empty, and both checks fail.
  EXPECT_EQ(NativeErrorOf([] { TEasyLexer(GetParam().Sql, nullptr); }, &message), GetParam().NativeError)
      << GetParam().Sql;
  EXPECT_EQ(message, GetParam().Message);
}

// A missing right parenthesis is reported where the open one stands, column 23 in the first case.
// Parentheses are balanced per command, so the semicolon in the second case ends the search. A bad
// digit is placed at itself: "12g" starts at column 8 and its "g" is at 10. A lone "$" and a
// hexadecimal number too long for 64 bits are placed at the start of the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerErrors,
    testing::Values(
        TLexErrorCase{"select * from t where (a = 1", 1, "Missing right parenthesis at line 1, column 23 - Native error: 00001"},
        TLexErrorCase{"select (a; select 1", 1, "Missing right parenthesis at line 1, column 8 - Native error: 00001"},
        TLexErrorCase{"select a)\n", 2, "Unexpected symbol ')' found at line 1, column 9 - Native error: 00002"},
        TLexErrorCase{"select\n 'abc", 3, "Unterminated string at line 2, column 2 - Native error: 00003"},
        TLexErrorCase{"select [abc", 3, "Unterminated string at line 1, column 8 - Native error: 00003"},
        TLexErrorCase{"select 12g", 44, "Invalid numeric symbol 'g' at line 1, column 10 - Native error: 00044"},
        TLexErrorCase{"select $1G", 44, "Invalid numeric symbol 'G' at line 1, column 10 - Native error: 00044"},
        TLexErrorCase{"select $", 44, "Invalid numeric symbol '$' at line 1, column 8 - Native error: 00044"},
        TLexErrorCase{"select $10000000000000000", 44,
                      "Invalid numeric symbol '0' at line 1, column 8 - Native error: 00044"},
        // A control character outside a quoted literal would hide in a name
        // or a word; the message shows it escaped.
        TLexErrorCase{"DELETE FROM t\0 WHERE a = 1"s, 44,
                      "Invalid numeric symbol '\\x00' at line 1, column 14 - Native error: 00044"},
        TLexErrorCase{"\0"s, 44, "Invalid numeric symbol '\\x00' at line 1, column 1 - Native error: 00044"},
        TLexErrorCase{"select\x1b[2J * from t", 44,
                      "Invalid numeric symbol '\\x1b' at line 1, column 7 - Native error: 00044"},
        TLexErrorCase{"select * from [t\x01]", 44,
                      "Invalid numeric symbol '\\x01' at line 1, column 17 - Native error: 00044"},
        TLexErrorCase{"select 12\x7f", 44, "Invalid numeric symbol '\\x7f' at line 1, column 10 - Native error: 00044"},
        TLexErrorCase{"select a\n\x0c from t", 44,
                      "Invalid numeric symbol '\\x0c' at line 2, column 1 - Native error: 00044"},
        TLexErrorCase{"select a;\x0b", 44, "Invalid numeric symbol '\\x0b' at line 1, column 10 - Native error: 00044"}));

// The script is "select :p" in every case, so Name decides whether the parameter is found, and
// Tokens is what takes the place of ":p".
struct TParamCase {
  const char* Name;
  TFieldType DataType;
  TParamValue Value;
  const char* Tokens;
};

class LexerParameters : public testing::TestWithParam<TParamCase> {};

// The lexer writes dates and times with the settings of the process, so they are pinned before Lex
// runs. The decimal comma is there to show that numbers ignore it: 1.5 still comes out as "1.5".
TEST_P(LexerParameters, TakeTheirValuesByDataType) {
  TFormatSettings settings = FormatSettingsForLocale("en_US");
  settings.DecimalSeparator = ',';  // SQL numbers keep "." whatever the locale
  settings.ShortDateFormat = "dd/mm/yyyy";
  settings.LongTimeFormat = "hh:nn:ss";
  TPinnedSettings pinned(settings);
  TParams params;
  params.Add(GetParam().Name, GetParam().DataType, GetParam().Value);
  EXPECT_EQ(Lex("select :p", &params), std::string("R:select ") + GetParam().Tokens);
}

// The data type picks the token kind, not the type of the value held: Currency with the integer 2
// gives a float token. Day 45000 is 15/03/2023 and 0.5 of a day is 12:00:00. A memo is replaced by
// a marker with the parameter's name, so its text does not enter the token. An empty value leaves
// the kind with no text, and an unknown name leaves the parameter token as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerParameters,
    testing::Values(TParamCase{"p", ftInteger, int64_t{5}, "I:5"},
                    TParamCase{"P", ftLargeint, int64_t{-7}, "I:-7"},  // names without case
                    TParamCase{"p", ftFloat, 1.5, "F:1.5"},
                    TParamCase{"p", ftCurrency, int64_t{2}, "F:2"},
                    TParamCase{"p", ftString, std::string("O'Brien"), "Q:O'Brien"},
                    TParamCase{"p", ftDate, TParamDateTime{45000}, "Q:15/03/2023"},
                    TParamCase{"p", ftTime, TParamDateTime{0.5}, "Q:12:00:00"},
                    TParamCase{"p", ftMemo, std::string("long text"), "Q:$Blob$Marker$p"},
                    TParamCase{"p", ftBoolean, true, "S:True"},
                    TParamCase{"p", ftInteger, TParamValue(), "I:"},
                    TParamCase{"q", ftInteger, int64_t{5}, "P:p"}));

// Text is the one-byte form: U+00E7 fits as 0xE7, U+0101 has no place there and becomes "?".
// UnicodeText keeps both characters, so wide values have to be taken from it.
TEST(LexerParameters, WideStringKeepsItsWideText) {
  TParams params;
  params.Add("w", ftWideString, std::u16string(u"a\u00e7\u0101"));
  TEasyLexer lexer("select :w", &params);
  const TToken& token = lexer.Commands().at(0).Tokens.at(1);
  EXPECT_EQ(token.TokenType, tktQuotedString);
  EXPECT_EQ(token.Text, "a\xe7?");
  EXPECT_EQ(token.UnicodeText, u"a\u00e7\u0101");
}

// A new lexer stands before the first command and has no current token. GetNextCommand puts the
// cursor on token 0 of the next command, and the token calls stay within that command.
TEST(LexerCursor, MovesThroughCommandsAndTokens) {
  TEasyLexer lexer("select a, b; drop", nullptr);
  TToken token;
  EXPECT_EQ(lexer.CurrentCommandNo(), -1);
  EXPECT_FALSE(lexer.GetCurrentToken(token));
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.Text, "select");
  // Looks ahead without moving: the token number is still 0 afterwards.
  ASSERT_TRUE(lexer.LookNextToken(token));
  EXPECT_EQ(token.Text, "a");
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
  // Skips "a" to reach the comma, which is token 2 counting from zero.
  ASSERT_TRUE(lexer.GetNextSpecifiedToken(token, TokenTypes({tktComma})));
  EXPECT_EQ(lexer.GetCurrentTokenNo(), 2);
  ASSERT_TRUE(lexer.GetNextToken(token));
  EXPECT_EQ(token.Text, "b");
  // At the end of the command the token is still filled in, with kind tktNone and the position of
  // "b", column 11, so that an error about a missing token can name a place.
  EXPECT_FALSE(lexer.GetNextToken(token));
  EXPECT_EQ(token.TokenType, tktNone);
  EXPECT_EQ(token.ColumnNum, 11);  // placed at the last token for messages
  EXPECT_TRUE(lexer.SetCurrentTokenNo(1, token));
  EXPECT_EQ(token.Text, "a");
  ASSERT_TRUE(lexer.GetNextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.ReservedWord, rwDROP);
  EXPECT_FALSE(lexer.GetNextCommand());
  // Asked again after the end, the answer is still false; the cursor does not start over.
  EXPECT_FALSE(lexer.GetNextCommand());
}

// Without details the dump has one bare text per line. With them each line also gives the word,
// kind and position, and a parameter's column is that of its colon.
TEST(LexerDump, ListsCommandsAndTokens) {
  TEasyLexer lexer("select a;\n:p", nullptr);
  EXPECT_EQ(lexer.Test(false), "Number of commands: 2\nCommand #1:\nselect\na\nCommand #2:\np\n");
  EXPECT_EQ(lexer.Test(true),
            "Number of commands: 2\nCommand #1:\n"
            "select\tReservedWord = SELECT\tType = tktReservedWord\tLine = 1\tColumn = 1\n"
            "a\tReservedWord = None\tType = tktString\tLine = 1\tColumn = 8\n"
            "Command #2:\n"
            "p\tReservedWord = None\tType = tktParam\tLine = 2\tColumn = 1\n");
}

}  // namespace
