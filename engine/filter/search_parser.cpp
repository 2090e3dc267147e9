// TSearchParser: parsing a filter text and evaluating its operations.
#include "engine/filter/search_parser.h"

#include <algorithm>
#include <cctype>

#include "engine/sql/expr/etbl_value_convert.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "platform/text/format_settings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast is needed because isalnum is undefined for negative arguments. A name with other
// characters, such as a blank, has to be written in brackets.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsStringField(TFieldType type) { return IsTextType(type) || type == ftWideString; }

// An entry for an operator or a parenthesis.
TSearchOperation BoolEntry(TBoolOperator op) {
  TSearchOperation entry;
  entry.BoolOp = op;
  return entry;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The value in the field's stored form: text cut to the column's size, an
// empty value as NULL for = and <>.
void PrepareValueBuffer(TSearchOperation& operation, const TFilterField& field, const std::string& value) {
  TETblDataValue& buffer = operation.ValueBuffer;
  // Checked before the empty value is looked at, so LIKE on a non-text field raises even with an
  // empty pattern.
  if ((operation.SearchOp == soLike || operation.SearchOp == soNotLike) && !IsStringField(field.FieldType))
    throw Exception(
        "Error in TEasyDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!");
  const bool empty = value.empty();
  // The null tests are stored as soEQ or soNEQ with a NULL buffer, the form IsOperationMatching
  // tests for. An empty value with another operator, such as <, goes on to the conversion below.
  if (operation.SearchOp == soIsNull || (operation.SearchOp == soEQ && empty)) {
    operation.SearchOp = soEQ;
    buffer.SetNull(field.FieldType);
    return;
  }
  if (operation.SearchOp == soIsNotNull || (operation.SearchOp == soNEQ && empty)) {
    operation.SearchOp = soNEQ;
    buffer.SetNull(field.FieldType);
    return;
  }
  TETblDataValue text;
  text.SetAsString(value);
  // The record ID is converted to an integer whatever FieldType says.
  if (field.FieldNo < 0) {  // the record ID
    buffer = ConvertValue(text, ftInteger);
    return;
  }
  switch (field.FieldType) {
    case ftString:
      // FieldSize counts the terminator: a size of 11 keeps at most 10 characters. The max guards
      // against a size of 0.
      buffer.SetAsString(value.substr(0, static_cast<size_t>(std::max(field.FieldSize - 1, 0))));
      break;
    case ftMemo: case ftFmtMemo:
      buffer.SetAsString(value);  // compared as text, never cut
      break;
    case ftWideString:
      // FieldSize is in bytes with a two-byte terminator: 22 gives (22 - 2) / 2 = 10 characters.
      buffer.SetAsWideString(AnsiToWide(value).substr(0, static_cast<size_t>(std::max(field.FieldSize - 2, 0) / 2)));
      break;
    case ftBoolean:
      // Text other than "true", in whatever case, becomes False without an error.
      buffer.SetAsBoolean(AnsiSameText(value, "true"));
      break;
    case ftFloat: case ftCurrency:
      buffer.SetAsFloat(StrToFloat(value), field.FieldType);
      break;
    case ftDate: case ftTime: case ftDateTime:
      SetDateTime(buffer, field.FieldType, StrToDateTime(value));
      break;
    case ftLargeint:
      buffer.SetAsLargeint(StrToInt(value));
      break;
    default:  // Smallint, Word, Integer and AutoInc, read as 32-bit integers
      buffer = ConvertValue(text, field.FieldType);
      break;
  }
}

// Walks the operation list with the grammar's precedence (not, then and,
// then or). TTarget holds one value per nesting level of the walk: Leaf
// evaluates a comparison into a level, Not inverts a level, Combine joins
// the level below into a level, and Decided tells whether the left operand
// already decides an and (false) or an or (true), so that the right operand
// is only passed over.
template <class TTarget>
class TOperationWalk {
public:
  // Both arguments are held by reference and must outlive the walk.
  TOperationWalk(const std::vector<TSearchOperation>& operations, TTarget& target)
      : FOps(operations), FTarget(target) {}

  // The result of the whole expression ends up in level 0.
  void Run() { Sum(0, true); }

private:
  bool At(TBoolOperator op) const { return FPos < FOps.size() && FOps[FPos].BoolOp == op; }

  void Sum(int level, bool evaluate) { Chain(level, evaluate, boOr); }
  void Multiplication(int level, bool evaluate) { Chain(level, evaluate, boAnd); }

  // The left operand and the running result stay in level, and each right operand goes to level +
  // 1, so a chain of one operator needs two levels however long it is. For "a or b and c", a goes
  // to level 0, b to 1 and c to 2; the and joins 2 into 1, then the or joins 1 into 0.
  void Chain(int level, bool evaluate, TBoolOperator op) {
    Operand(level, evaluate, op);
    while (At(op)) {
      ++FPos;
      // The right operand is walked even when it is not evaluated, because FPos must move past its
      // entries.
      const bool right = evaluate && !FTarget.Decided(level, op);
      Operand(level + 1, right, op);
      if (right) FTarget.Combine(level, op);
    }
  }

  void Operand(int level, bool evaluate, TBoolOperator chain) {
    // The operands of an or chain are whole and chains, which makes and bind tighter.
    if (chain == boOr) Multiplication(level, evaluate);
    else Multiplier(level, evaluate);
  }

  void Multiplier(int level, bool evaluate) {
    if (FPos >= FOps.size()) return;
    const TSearchOperation& operation = FOps[FPos++];
    switch (operation.BoolOp) {
      case boNot:
        // Not covers just the next operand: "not a and b" means (not a) and b.
        Multiplier(level, evaluate);
        if (evaluate) FTarget.Not(level);
        break;
      case boOpenParenthesis:
        Sum(level, evaluate);
        // The closing entry belongs to this parenthesis, since Sum stops at the first entry that
        // does not continue its chain.
        if (At(boCloseParenthesis)) ++FPos;
        break;
      default:
        if (evaluate) FTarget.Leaf(level, operation);
        break;
    }
  }

  const std::vector<TSearchOperation>& FOps;
  TTarget& FTarget;
  size_t FPos = 0;
};

// Set-wise: a bit array per level, grown in steps of AllocBy.
struct TSetTarget {
  TSearchParser& Parser;

  // Growing the vector may move the arrays, so a reference from an earlier call must not be kept
  // across a call that grows it. Asking for level 5 with 5 arrays present makes 10.
  TBitsArray& Level(int level) {
    while (static_cast<int>(Parser.bitsArr.size()) <= level)
      for (int i = 0; i < TSearchParser::AllocBy; ++i)
        Parser.bitsArr.emplace_back(Parser.ds->PhysicalRecordCount());
    return Parser.bitsArr[static_cast<size_t>(level)];
  }
  void Leaf(int level, const TSearchOperation& operation) {
    TBitsArray& bits = Level(level);
    // The array may hold bits from an earlier operand or an earlier Parse, while GetMatchedRecords
    // expects it all 0.
    bits.SetBits(0);
    Parser.ds->GetMatchedRecords(operation, Parser.FilterOptions, bits);
  }
  void Not(int level) { Level(level).NotBits(); }
  void Combine(int level, TBoolOperator op) {
    if (op == boAnd) Level(level).AndBits(Level(level + 1));
    else Level(level).OrBits(Level(level + 1));
  }
  // A set is not decided as a whole, since the left operand can hold for some records and fail for
  // others; the right one is therefore evaluated each time.
  bool Decided(int, TBoolOperator) { return false; }
};

// One record: a Boolean per level.
struct TRecordTarget {
  TSearchParser& Parser;
  TETblRowSource& Record;
  std::vector<bool> Values;

  void Put(int level, bool value) {
    // Levels are created when first written, so Not and Combine need a value put there before.
    if (static_cast<int>(Values.size()) <= level) Values.resize(static_cast<size_t>(level) + 1);
    Values[static_cast<size_t>(level)] = value;
  }
  void Leaf(int level, const TSearchOperation& operation) {
    Put(level, Parser.ds->IsRecordMatches(operation, Parser.FilterOptions, Record));
  }
  void Not(int level) { Values[static_cast<size_t>(level)] = !Values[static_cast<size_t>(level)]; }
  void Combine(int level, TBoolOperator op) {
    const bool right = Values[static_cast<size_t>(level) + 1];
    Values[static_cast<size_t>(level)] = op == boAnd ? Values[static_cast<size_t>(level)] && right
                                                     : Values[static_cast<size_t>(level)] || right;
  }
  // True decides an or and false decides an and, so a right operand that cannot change the result
  // is not compared.
  bool Decided(int level, TBoolOperator op) { return Values[static_cast<size_t>(level)] == (op == boOr); }
};

}  // namespace

// The first arrays are created with length 0 and get their size in Parse. The dataset is held as a
// plain pointer and is not deleted here.
TSearchParser::TSearchParser(TFilterDataSet* ds1) : ds(ds1), bitsArr(AllocBy) {}

// Parsing.

void TSearchParser::SkipBlanks() {
  while (FPos < ParsedStr.size() && IsBlank(ParsedStr[FPos])) ++FPos;
}

std::string TSearchParser::Rest() const { return FPos < ParsedStr.size() ? ParsedStr.substr(FPos) : std::string(); }

// Matches on a local position and moves FPos only on full success, so callers can try one keyword
// after another from the same place. A blank in keyword stands for a run of blanks, so "is null"
// also matches the words split by a tab or a line break.
bool TSearchParser::Keyword(const char* keyword) {
  size_t pos = FPos;
  while (pos < ParsedStr.size() && IsBlank(ParsedStr[pos])) ++pos;
  for (const char* k = keyword; *k; ++k) {
    if (*k == ' ') {
      while (pos < ParsedStr.size() && IsBlank(ParsedStr[pos])) ++pos;
      continue;
    }
    if (pos >= ParsedStr.size() || AnsiLowerChar(ParsedStr[pos]) != AnsiLowerChar(*k)) return false;
    ++pos;
  }
  FPos = pos;
  return true;
}

// Resets the text, the list and the position, so one parser can take filter after filter.
void TSearchParser::PreParse(const std::string& filter) {
  ParsedStr = filter;
  opArr.clear();
  FPos = 0;
  SkipBlanks();
  // A blank filter leaves opArr empty, which Parse and IsRecordMatches reject; callers have to
  // check opCount first.
  if (FPos == ParsedStr.size()) return;
  Sum();
  SkipBlanks();
  // Sum stops where no further "or" or "and" follows, so text left over here is not part of the
  // expression.
  if (FPos < ParsedStr.size()) throw Exception("End of line expected, but " + Quoted(Rest()) + " found");
}

// Operators are stored between their operands without their precedence, which TOperationWalk
// applies again. "a = 1 or b = 2 and c = 3" gives five entries: a, or, b, and, c.
void TSearchParser::Sum() {
  Multiplication();
  while (Keyword("or")) {
    opArr.push_back(BoolEntry(boOr));
    Multiplication();
  }
}

void TSearchParser::Multiplication() {
  Multiplier();
  while (Keyword("and")) {
    opArr.push_back(BoolEntry(boAnd));
    Multiplier();
  }
}

void TSearchParser::Multiplier() {
  if (Keyword("not")) {
    opArr.push_back(BoolEntry(boNot));
    Multiplier();
  } else if (Keyword("(")) {
    // Remembers where the opening entry goes, so that it can be removed again below.
    const size_t open = opArr.size();
    opArr.push_back(BoolEntry(boOpenParenthesis));
    Sum();
    if (!Keyword(")")) {
      SkipBlanks();
      throw Exception("Closing bracket " + Quoted(")") + " expected, but " + Quoted(Rest()) + " found");
    }
    // Parentheses around a single comparison are dropped: "(a = 1)" leaves two entries from open
    // on, and erasing the first keeps just the comparison. Nested pairs collapse from the inside
    // out in the same way.
    if (opArr.size() == open + 2 && opArr.back().BoolOp == boNone) opArr.erase(opArr.begin() + open);
    else opArr.push_back(BoolEntry(boCloseParenthesis));
  } else {
    FieldExpression();
  }
}

std::string TSearchParser::FieldName() {
  SkipBlanks();
  if (FPos < ParsedStr.size() && ParsedStr[FPos] == '[') {
    // The first closing bracket ends the name, so a bracketed name cannot contain one.
    const size_t close = ParsedStr.find(']', FPos + 1);
    if (close == std::string::npos)
      throw Exception("Closing square bracket " + Quoted("]") + " expected, but not found in " + Quoted(Rest()));
    const std::string bracketed = ParsedStr.substr(FPos, close + 1 - FPos);
    std::string name = bracketed.substr(1, bracketed.size() - 2);
    const size_t first = name.find_first_not_of(" \t");
    // Trims blanks and tabs at both ends but keeps inner ones: "[ Ship Date ]" gives "Ship Date".
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t") + 1 - first);
    if (name.empty()) throw Exception("Invalid field name " + Quoted(bracketed));
    FPos = close + 1;
    return name;
  }
  const size_t start = FPos;
  while (FPos < ParsedStr.size() && IsNameChar(ParsedStr[FPos])) ++FPos;
  // The name is empty when no name character stands here; the dataset's lookup then gets the empty
  // name.
  return ParsedStr.substr(start, FPos - start);
}

TSearchOperator TSearchParser::Operator() {
  // The index is cast to TSearchOperator, so the order must equal that of the enum. The
  // two-character operators also have to precede "<" and ">", or "<=" would be read as "<" with
  // "=" left for the value.
  static const char* const kOperators[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null",
                                           "is not null"};
  for (int op = 0; op < 10; ++op)
    if (Keyword(kOperators[op])) return static_cast<TSearchOperator>(op);
  SkipBlanks();
  throw Exception("Operator expected, but " + Quoted(Rest()) + "  found");
}

std::string TSearchParser::Value(bool& isText) {
  SkipBlanks();
  isText = false;
  const char first = FPos < ParsedStr.size() ? ParsedStr[FPos] : '\0';
  // Either quote may open the text and the same one must close it; the other kind is ordinary
  // content. 'it''s' gives it's.
  if (first == '\'' || first == '"') {
    isText = true;
    std::string text;
    for (size_t pos = FPos + 1; pos < ParsedStr.size(); ++pos) {
      if (ParsedStr[pos] != first) {
        text += ParsedStr[pos];
      } else if (pos + 1 < ParsedStr.size() && ParsedStr[pos + 1] == first) {
        text += first;  // a doubled quote stands for one
        ++pos;
      } else {
        FPos = pos + 1;
        return text;
      }
    }
    FPos = ParsedStr.size();
    throw Exception("Unterminated string " + text);
  }
  if (first == 't' || first == 'T' || first == 'f' || first == 'F') {
    for (const char* word : {"true", "false"}) {
      // Near the end of the text substr returns fewer characters, and the comparison then simply
      // fails.
      const std::string candidate = ParsedStr.substr(FPos, std::string_view(word).size());
      if (AnsiLowerCase(candidate) == word) {
        FPos += candidate.size();
        return candidate;
      }
    }
    throw Exception("Unexpected meet of " + Quoted(Rest()) + "  found");
  }
  // The separator follows the format settings: with a comma, "1,5" is one value.
  const char decimal = FormatSettings().DecimalSeparator;
  const size_t start = FPos;
  // Only gathers characters that can occur in a number; whether they form one is left to the
  // conversion in PrepareValueBuffer.
  while (FPos < ParsedStr.size() && (std::isdigit(static_cast<unsigned char>(ParsedStr[FPos])) ||
                                     ParsedStr[FPos] == decimal || ParsedStr[FPos] == '+' || ParsedStr[FPos] == '-'))
    ++FPos;
  if (FPos == start) throw Exception("Number expected, but " + Quoted(Rest()) + "  found");
  return ParsedStr.substr(start, FPos - start);
}

void TSearchParser::FieldExpression() {
  const std::string name = FieldName();
  // The field is looked up before the operator is read, so an unknown name is reported ahead of a
  // syntax error behind it.
  const TFilterField field = ds->FilterFieldByName(name);
  const TSearchOperator op = Operator();
  std::string value;
  bool isText = false;
  if (op != soIsNull && op != soIsNotNull) value = Value(isText);
  opArr.push_back(FilterComparison(name, field, op, std::move(value), isText, FilterOptions));
}

TSearchOperation FilterComparison(const std::string& fieldName, const TFilterField& field, TSearchOperator op,
                                  std::string value, bool isText, TFilterOptions options) {
  TSearchOperation operation;
  operation.FieldName = fieldName;
  operation.FieldNo = field.FieldNo;
  operation.SearchOp = op;
  // Only quoted values become prefixes: 'Sm' and 'Sm*' both compare as the prefix "Sm". Under
  // foNoPartialCompare the text stays whole, with its "*".
  if (isText && op != soIsNull && op != soIsNotNull && !(options & foNoPartialCompare)) {
    operation.bPartialCompare = true;
    if (value.empty() && op == soEQ) operation.SearchOp = soIsNull;
    else if (value.empty() && op == soNEQ) operation.SearchOp = soIsNotNull;
    else if (!value.empty() && value.back() == '*') value.pop_back();
  }
  // Runs last because it relies on the operator and the value as adjusted above.
  PrepareValueBuffer(operation, field, value);
  return operation;
}

// Evaluation.

TBitsArray& TSearchParser::Parse() {
  if (opArr.empty()) throw Exception("TSearchParser.Parse - Expression is blank.");
  const int32_t records = ds->PhysicalRecordCount();
  // Arrays from an earlier run may have another length if the record count has changed since.
  for (TBitsArray& bits : bitsArr) bits.SetSize(records);
  TSetTarget target{*this};
  TOperationWalk<TSetTarget>(opArr, target).Run();
  // The result is the parser's own array and is overwritten by the next Parse.
  return bitsArr[0];
}

// Uses its own Boolean levels and leaves bitsArr alone, so a set returned by Parse stays intact.
bool TSearchParser::IsRecordMatches(TETblRowSource& recordBuf) {
  if (opArr.empty()) throw Exception("TSearchParser.Parse - Expression is blank.");
  TRecordTarget target{*this, recordBuf, {}};
  TOperationWalk<TRecordTarget>(opArr, target).Run();
  return target.Values.at(0);
}
