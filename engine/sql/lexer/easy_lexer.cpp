// TEasyLexer: the tokenizer of SQL scripts and the token cursor.
#include "engine/sql/lexer/easy_lexer.h"

#include <algorithm>

#include "engine/errors/etbl_exception.h"
#include "platform/text/format_settings.h"

namespace {

// Cuts a whole script into commands and tokens in one pass, then serves them through a cursor. The
// TEasyLexer constructor runs TTokenizer::Run, which either completes a symbol or literal at once
// or keeps a word, number or dot pending while Continue accepts characters; EndToken then
// classifies it and Emit appends it to the open command. Parameters with a known value become
// literal tokens at that point. The cursor starts before the first command, so GetNextCommand must
// be called before tokens can be read, and each command keeps its own token position.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A control character that is no blank: it would slip unseen into a name or a
// word (a table "t" followed by NUL), so only quoted literals may hold one.
bool IsControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20" test, so
  // accented letters would count as control characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 || byte == 0x7f) && !IsBlank(c);
}
// Characters that end any word or number in progress and start a token.
bool EndsToken(char c) {
  // Signs and "." are missing here because their effect depends on the pending token: Continue
  // keeps the sign in "1e+5" but ends the number at the sign in "1+5".
  switch (c) {
    case '>': case '<': case '=': case '(': case ')': case ',': case '/': case '*': case ':': case '|':
      return true;
    default:
      return false;
  }
}

[[noreturn]] void RaiseAt(int32_t nativeError, int32_t line, int32_t column) {
  throw ETblException(nativeError, "", {int64_t{line}, int64_t{column}});
}

// A character that may not stand where it is: in a number, or a control
// character outside a quoted literal.
[[noreturn]] void RaiseInvalidSymbol(char c, int32_t line, int32_t column) {
  throw ETblException(44, "", {std::string(1, c), int64_t{line}, int64_t{column}});
}

// The text a parameter value takes in the SQL, and the token kind it makes.
void SubstituteParam(const TParam& param, TToken& token) {
  token.TokenType = tktQuotedString;
  token.Text.clear();
  switch (param.DataType()) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
      // The value itself is read from the parameter when the command runs.
      token.Text = "$Blob$Marker$" + param.Name();
      return;
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      token.TokenType = tktInt;
      break;
    case ftFloat: case ftCurrency: case ftBCD:
      token.TokenType = tktFloat;
      break;
    case ftString: case ftDate: case ftTime: case ftDateTime: case ftWideString:
      break;
    default:
      token.TokenType = tktString;
      break;
  }
  // The token kind is already set at this point, so a NULL Integer parameter gives a tktInt token
  // with empty text.
  if (param.IsNull()) return;  // an empty literal: NULL for every kind
  switch (param.DataType()) {
    case ftDate:
      token.Text = DateToStr(param.AsDateTime());
      break;
    case ftTime:
      token.Text = TimeToStr(param.AsDateTime());
      break;
    case ftFloat: case ftCurrency: case ftBCD: {
      // SQL numbers always use "." whatever the locale.
      TFormatSettings settings = FormatSettings();
      settings.DecimalSeparator = '.';
      token.Text = FloatToStr(param.AsFloat(), settings);
      break;
    }
    case ftWideString:
      token.UnicodeText = param.AsWideString();
      token.Text = param.AsString();
      break;
    default:
      token.Text = param.AsString();
      break;
  }
}

// One pass over the script, character by character.
class TTokenizer {
public:
  TTokenizer(const std::string& sql, const TParams* params, std::vector<TSQLCommand>& commands)
      : FText(sql), FParams(params), FCommands(commands) {}

  void Run() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      // Comments are tested before Continue, so "a--b" yields the word "a" and a comment. The line
      // break is consumed through Advance, which keeps the line count right.
      if (c == '-' && Peek(1) == '-') {
        EndToken();
        while (FPos < FText.size() && FText[FPos] != '\n') Advance();
        if (FPos < FText.size()) Advance();
      } else if (c == '/' && Peek(1) == '*') {
        EndToken();
        Advance();
        Advance();
        while (FPos < FText.size() && !(FText[FPos] == '*' && Peek(1) == '/')) Advance();
        // A block comment with no end runs to the end of the script and raises no error.
        if (FPos < FText.size()) {
          Advance();
          Advance();
        }
      } else if (c == ';') {
        EndToken();
        // Checking at each semicolon stops a parenthesis opened in one command from being closed
        // in the next. The check throws unless FDepth is 0, so the next command starts from 0
        // without a reset.
        CheckBalance();
        FCommandOpen = false;
        Advance();
      } else if (IsControl(c)) {
        RaiseInvalidSymbol(c, FLine, FColumn);
      } else if (IsBlank(c)) {
        EndToken();
        Advance();
      } else if (FPending != pkNone && Continue(c)) {
        // When Continue refuses c, nothing has been consumed: the branch below ends the pending
        // token and starts a new one from the same c.
        Advance();
      } else {
        EndToken();
        StartToken(c);
      }
    }
    EndToken();
    CheckBalance();
  }

private:
  enum TPendingKind { pkNone, pkWord, pkNumber, pkHexNumber, pkDot };

  // Past the end this gives NUL, which matches none of the second characters compared with it, so
  // callers need no length check.
  char Peek(size_t ahead) const { return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0'; }

  void Advance() {
    // Needs FPos to be inside the text. Columns count bytes from 1; a tab counts as one and a
    // carriage return as none.
    char c = FText[FPos++];
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else if (c != '\r') {
      ++FColumn;
    }
  }

  void Emit(TToken token) {
    // A command is created with its first token, so ";;" or a stretch holding only comments adds
    // no empty command.
    if (!FCommandOpen) {
      FCommands.emplace_back();
      FCommandOpen = true;
    }
    FCommands.back().Tokens.push_back(std::move(token));
  }

  // A token of one or more characters that is complete as soon as it is read.
  void EmitSymbol(TTokenType kind, size_t length) {
    TToken token;
    token.TokenType = kind;
    token.Text = FText.substr(FPos, length);
    // The position is taken before Advance moves past the symbol.
    token.LineNum = FLine;
    token.ColumnNum = FColumn;
    for (size_t i = 0; i < length; ++i) Advance();
    Emit(std::move(token));
  }

  void Begin(TPendingKind kind) {
    FPending = kind;
    FTokenText.clear();
    FTokenLine = FLine;
    FTokenColumn = FColumn;
  }

  void StartToken(char c) {
    switch (c) {
      case '\'': case '"': case '[':
        ReadLiteral(c == '[' ? ']' : c);
        return;
      case '$':
        // The "$" itself is not stored, so the pending text holds only hexadecimal digits.
        Begin(pkHexNumber);
        Advance();
        return;
      case '!':
        EmitSymbol(tktString, Peek(1) == '=' ? 2 : 1);
        return;
      case '(':
        ++FDepth;
        // Overwritten by each "(", so error 1 points at the last one read.
        FOpenLine = FLine;
        FOpenColumn = FColumn;
        EmitSymbol(tktLeftParenthesis, 1);
        return;
      case ')':
        --FDepth;
        FCloseLine = FLine;
        FCloseColumn = FColumn;
        EmitSymbol(tktRightParenthesis, 1);
        return;
      case ',':
        EmitSymbol(tktComma, 1);
        return;
      case '.':
        // A dot stays pending until the next character shows its role: "t.name" gives a tktDot
        // token, ".5" becomes a number.
        Begin(pkDot);
        FTokenText = ".";
        Advance();
        return;
      case '~': case '-': case '+': case '*': case '/':
        EmitSymbol(tktString, 1);
        return;
      case '=': case '|':
        EmitSymbol(tktString, Peek(1) == c ? 2 : 1);
        return;
      case '<':
        EmitSymbol(tktString, (Peek(1) == '=' || Peek(1) == '>' || Peek(1) == '<') ? 2 : 1);
        return;
      case '>':
        EmitSymbol(tktString, (Peek(1) == '=' || Peek(1) == '>') ? 2 : 1);
        return;
      default:
        // A ":" also starts a word here; FinishWord recognises it as a parameter by that first
        // character.
        Begin(IsDigit(c) ? pkNumber : pkWord);
        FTokenText = c;
        Advance();
        return;
    }
  }

  // Whether c belongs to the word or number in progress; appends it if so.
  bool Continue(char c) {
    if (EndsToken(c)) return false;
    switch (FPending) {
      case pkWord:
        if (c == '.' || c == '+' || c == '-') return false;
        FTokenText += c;
        return true;
      case pkDot:
        if (!IsDigit(c)) return false;
        FPending = pkNumber;
        FTokenText += c;
        return true;
      case pkNumber:
        if ((c == '+' || c == '-') && !(FTokenText.back() == 'e' || FTokenText.back() == 'E')) return false;
        if (c == 'x') {  // "0x": the rest is hexadecimal
          FPending = pkHexNumber;
          // Drops the digits read before the "x": "0x1F" leaves "1F", which HexToDecimal turns
          // into 31.
          FTokenText.clear();
          return true;
        }
        if (!(IsHexDigit(c) || c == '.' || c == '+' || c == '-')) RaiseInvalidSymbol(c, FLine, FColumn);
        FTokenText += c;
        return true;
      case pkHexNumber:
        // A sign ends a hexadecimal number: "E" is a digit here, not an exponent.
        if (c == '+' || c == '-') return false;
        if (!IsHexDigit(c)) RaiseInvalidSymbol(c, FLine, FColumn);
        FTokenText += c;
        return true;
      case pkNone:
        break;
    }
    return false;
  }

  void ReadLiteral(char closer) {
    TToken token;
    token.TokenType = closer == ']' ? tktBracketedString : tktQuotedString;
    token.LineNum = FLine;
    token.ColumnNum = FColumn;
    Advance();
    for (;;) {
      if (FPos >= FText.size()) {
        // No token is emitted. The text is used up, so Run leaves its loop and CheckBalance raises
        // error 3 at the opening quote.
        FUnterminated = true;
        FUnterminatedLine = token.LineNum;
        FUnterminatedColumn = token.ColumnNum;
        return;
      }
      char c = FText[FPos];
      if (closer == ']' && IsControl(c)) RaiseInvalidSymbol(c, FLine, FColumn);  // a name, not a value
      Advance();
      if (c == closer) {
        // A doubled closer stands for one such character and does not end the literal: 'it''s'
        // gives it's, and [a]]b] gives a]b.
        if (Peek(0) != closer) break;
        Advance();
      }
      token.Text += c;
    }
    Emit(std::move(token));
  }

  void EndToken() {
    if (FPending == pkNone) return;
    TToken token;
    token.LineNum = FTokenLine;
    token.ColumnNum = FTokenColumn;
    token.Text = std::move(FTokenText);
    switch (FPending) {
      case pkDot:
        token.TokenType = tktDot;
        break;
      case pkNumber:
        token.TokenType = token.Text.find_first_of(".eE") != std::string::npos ? tktFloat : tktInt;
        break;
      case pkHexNumber:
        token.TokenType = tktInt;
        token.Text = HexToDecimal(token.Text);
        break;
      case pkWord:
        FinishWord(token);
        break;
      case pkNone:
        break;
    }
    FPending = pkNone;
    // The text was moved out above and a moved-from string has no specified contents, so it is
    // cleared explicitly.
    FTokenText.clear();
    Emit(std::move(token));
  }

  std::string HexToDecimal(const std::string& digits) const {
    // Sixteen digits fill 64 bits. A longer number is refused with its 17th digit as the symbol,
    // an empty one with "$", both placed at the start of the token.
    if (digits.empty() || digits.size() > 16)
      RaiseInvalidSymbol(digits.empty() ? '$' : digits[16], FTokenLine, FTokenColumn);
    uint64_t value = 0;
    for (char c : digits) value = value * 16 + static_cast<uint64_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    // The bits are read as signed, so sixteen F digits give "-1".
    return std::to_string(static_cast<int64_t>(value));
  }

  void FinishWord(TToken& token) const {
    if (token.Text[0] == ':') {
      token.TokenType = tktParam;
      token.Text.erase(0, 1);
      // Without a matching parameter the token stays tktParam and holds the bare name.
      if (const TParam* param = FParams ? FParams->FindParam(token.Text) : nullptr) SubstituteParam(*param, token);
      return;
    }
    // Only unquoted words get here, so a quoted or bracketed name that spells a reserved word is
    // not treated as one.
    token.ReservedWord = FindReservedWord(token.Text);
    token.TokenType = token.ReservedWord == rwNone ? tktString : tktReservedWord;
  }

  void CheckBalance() {
    // Parentheses are tested first, so a script such as ('abc raises error 1 and not error 3.
    if (FDepth > 0) RaiseAt(1, FOpenLine, FOpenColumn);
    if (FDepth < 0) RaiseAt(2, FCloseLine, FCloseColumn);
    if (FUnterminated) RaiseAt(3, FUnterminatedLine, FUnterminatedColumn);
  }

  // A reference to the lexer's FSQL; tokens copy their text, so none of them depends on it after
  // the pass.
  const std::string& FText;
  const TParams* FParams;
  std::vector<TSQLCommand>& FCommands;
  size_t FPos = 0;
  int32_t FLine = 1, FColumn = 1;
  bool FCommandOpen = false;
  TPendingKind FPending = pkNone;
  std::string FTokenText;
  int32_t FTokenLine = 0, FTokenColumn = 0;
  int32_t FDepth = 0;
  int32_t FOpenLine = 0, FOpenColumn = 0, FCloseLine = 0, FCloseColumn = 0;
  bool FUnterminated = false;
  int32_t FUnterminatedLine = 0, FUnterminatedColumn = 0;
};

}  // namespace

const char* TokenTypeName(TTokenType kind) {
  static const char* const kNames[] = {
      "tktNone", "tktString", "tktQuotedString", "tktBracketedString", "tktInt", "tktFloat",
      "tktReservedWord", "tktParam", "tktLeftParenthesis", "tktRightParenthesis", "tktComma", "tktDot",
  };
  // kNames is indexed by the enum value, so its order must follow TTokenType, with tktDot last.
  return kind <= tktDot ? kNames[kind] : "?";
}

TEasyLexer::TEasyLexer(std::string sqlScript, const TParams* params) : FSQL(std::move(sqlScript)), FParams(params) {
  TTokenizer(FSQL, FParams, FCommands).Run();
}

bool TEasyLexer::GetNextCommand() {
  // The number stops at NumCommands(), one past the last command, so repeated calls at the end
  // keep returning false.
  if (FCurrentCommandNo < NumCommands()) ++FCurrentCommandNo;
  return FCurrentCommandNo < NumCommands();
}

bool TEasyLexer::TokenAt(int32_t tokenNo, TToken& token) const {
  // Resetting first means a failed call leaves an empty token and not the caller's previous one.
  token = TToken();
  if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return false;
  const TSQLCommand& command = FCommands[static_cast<size_t>(FCurrentCommandNo)];
  if (tokenNo >= 0 && tokenNo < command.NumTokens()) {
    token = command.Tokens[static_cast<size_t>(tokenNo)];
    return true;
  }
  // Past the end: no token, placed where the command ends for the messages.
  if (!command.Tokens.empty()) {
    token.LineNum = command.Tokens.back().LineNum;
    token.ColumnNum = command.Tokens.back().ColumnNum;
  }
  return false;
}

int32_t TEasyLexer::GetCurrentTokenNo() const {
  if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return 0;
  return FCommands[static_cast<size_t>(FCurrentCommandNo)].CurrentTokenNo;
}

bool TEasyLexer::GetCurrentToken(TToken& token) const { return TokenAt(GetCurrentTokenNo(), token); }

bool TEasyLexer::LookNextToken(TToken& token) const { return TokenAt(GetCurrentTokenNo() + 1, token); }

bool TEasyLexer::SetCurrentTokenNo(int32_t tokenNo, TToken& token) {
  if (FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands()) {
    TSQLCommand& command = CurrentCommand();
    // The upper limit is one past the last token: with 5 tokens, 9 becomes 5 and the call returns
    // false, while -1 becomes 0.
    command.CurrentTokenNo = std::clamp(tokenNo, 0, command.NumTokens());
  }
  return GetCurrentToken(token);
}

bool TEasyLexer::GetNextToken(TToken& token) {
  // Gives the token after the current one, so a command's first token is read with
  // GetCurrentToken. On the last token this returns false but still moves the cursor past it.
  bool found = LookNextToken(token);
  if (FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands()) {
    TSQLCommand& command = CurrentCommand();
    if (command.CurrentTokenNo < command.NumTokens()) ++command.CurrentTokenNo;
  }
  return found;
}

bool TEasyLexer::GetNextSpecifiedToken(TToken& token, TTokenTypes tokenTypes) {
  // The current token is not tested, only those after it. If none matches, the cursor ends up past
  // the last token.
  while (GetNextToken(token))
    if (InTokenTypes(tokenTypes, token.TokenType)) return true;
  return false;
}

std::string TEasyLexer::Test(bool showDetails) const {
  std::string out = "Number of commands: " + std::to_string(NumCommands()) + "\n";
  for (size_t i = 0; i < FCommands.size(); ++i) {
    // Commands are numbered from 1 here, while FCurrentCommandNo counts from 0.
    out += "Command #" + std::to_string(i + 1) + ":\n";
    for (const TToken& token : FCommands[i].Tokens) {
      out += token.Text;
      if (showDetails) {
        out += "\tReservedWord = ";
        out += ReservedWordText(token.ReservedWord);
        out += "\tType = ";
        out += TokenTypeName(token.TokenType);
        out += "\tLine = " + std::to_string(token.LineNum) + "\tColumn = " + std::to_string(token.ColumnNum);
      }
      out += "\n";
    }
  }
  return out;
}
