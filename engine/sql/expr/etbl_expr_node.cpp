// Expression nodes: construction, copying, alias replacement and the
// diagnostic print.
#include "engine/sql/expr/etbl_expr_node.h"

#include "engine/sql/lexer/type_names.h"
#include "platform/text/ansi.h"

namespace {

// The entries are indexed by operator code, so they must follow the order of TETblDataOperator
// exactly. An operator inserted in the enumeration needs its name at the same place here, or the
// names after it shift.
const char* const kOperatorNames[] = {
      "doUNDEFINED", "doEQ", "doNE", "doGT", "doLT", "doGE", "doLE", "doNOT", "doAND", "doOR",
      "doIN", "doNOTIN", "doBETWEEN", "doNOTBETWEEN", "doLIKE", "doNOTLIKE", "doISNULLFUNCTION",
      "doISNULL", "doISNOTNULL", "doTRUE", "doFALSE", "doADD", "doSUB", "doMUL", "doDIV",
      "doPOSITION", "doCONCAT", "doUPPER", "doLOWER", "doTRIM", "doLTRIM", "doRTRIM", "doLENGTH",
      "doPOS", "doSUBSTRING", "doSUM", "doAVG", "doMIN", "doMAX", "doCOUNT", "doCOUNTALL",
      "doSYSDATE", "doCURRENT_DATE", "doCURRENT_TIME", "doTODATE", "doTOSTRING", "doYEAR",
      "doQUARTER", "doMONTH", "doDAY", "doWEEKDAY", "doDAYOFWEEK", "doDAYNAME", "doMONTHNAME",
      "doHOUR", "doMINUTE", "doSECOND", "doMSECOND", "doABS", "doCEILING", "doFLOOR", "doMOD",
      "doPOWER", "doRANDOM", "doROUND", "doSIGN", "doTRUNCATE", "doBitwiseNOT", "doBitwiseAND",
      "doBitwiseOR", "doSHL", "doSHR", "doXOR", "doHEX", "doCAST",};

}  // namespace

// doCAST is the last code and so bounds the table; an operator added after it needs this limit
// moved as well. Codes beyond it give "?" instead of reading past the table.
const char* DataOperatorName(TETblDataOperator op) { return op <= doCAST ? kOperatorNames[op] : "?"; }

// These are the SQL spellings put into error messages, such as error 70 of the date functions, so
// the wording is visible to whoever wrote the query.
const char* FunctionDisplayName(TETblDataOperator op) {
  switch (op) {
    case doEQ: return "=";
    case doNE: return "<>";
    case doGT: return ">";
    case doLT: return "<";
    case doGE: return ">=";
    case doLE: return "<=";
    case doNOT: return "NOT";
    case doAND: return "AND";
    case doOR: return "OR";
    case doLIKE: return "LIKE";
    case doNOTLIKE: return "NOT LIKE";
    case doISNULLFUNCTION: return "ISNULL";
    case doISNULL: return "IS NULL";
    case doISNOTNULL: return "IS NOT NULL";
    case doADD: return "+";
    case doSUB: return "-";
    case doMUL: return "*";
    case doDIV: return "/";
    case doCONCAT: return "||";
    case doUPPER: return "UPPER";
    case doLOWER: return "LOWER";
    case doTRIM: return "TRIM";
    case doLTRIM: return "LTRIM";
    case doRTRIM: return "RTRIM";
    case doLENGTH: return "LENGTH";
    case doPOS: return "POS";
    case doSUM: return "SUM";
    case doAVG: return "AVG";
    case doMIN: return "MIN";
    case doMAX: return "MAX";
    case doCOUNT: return "COUNT";
    case doCOUNTALL: return "COUNT(*)";
    case doTODATE: return "ToDate";
    case doYEAR: return "YEAR";
    case doQUARTER: return "QUARTER";
    case doMONTH: return "MONTH";
    case doDAY: return "DAY";
    case doWEEKDAY: return "WEEKDAY";
    case doDAYOFWEEK: return "DAYOFWEEK";
    case doDAYNAME: return "DAYNAME";
    case doMONTHNAME: return "MONTHNAME";
    case doHOUR: return "HOUR";
    case doMINUTE: return "MINUTE";
    case doSECOND: return "SECOND";
    case doMSECOND: return "MSECOND";
    case doABS: return "ABS";
    case doCEILING: return "CEILING";
    case doFLOOR: return "FLOOR";
    case doMOD: return "MOD";
    case doPOWER: return "POWER";
    case doRANDOM: return "RANDOM";
    case doROUND: return "ROUND";
    case doSIGN: return "SIGN";
    case doTRUNCATE: return "TRUNCATE";
    case doSHL: return "SHL";
    case doSHR: return "SHR";
    case doXOR: return "XOR";
    case doHEX: return "HEX";
    // Operators without a case end here, for example doIN and doBETWEEN, so a new operator that
    // can appear in an error message needs its own case.
    default: return "unknown";
  }
}

TETblExprNode::TETblExprNode(TETblDataOperator op) : Operator(op) {}

// The child must not be null: the tree walks below call through every entry of Children without
// testing it.
TETblExprNode::TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1) : Operator(op) {
  Children.push_back(std::move(child1));
}

// Delegates for the first child and then appends the second. The order matters because evaluation
// finds operands by position: BETWEEN, for example, expects the value, the low bound and the high
// bound.
TETblExprNode::TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1, TETblExprNodePtr child2)
    : TETblExprNode(op, std::move(child1)) {
  Children.push_back(std::move(child2));
}

TETblExprNode::TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1, TETblExprNodePtr child2,
                             TETblExprNodePtr child3)
    : TETblExprNode(op, std::move(child1), std::move(child2)) {
  Children.push_back(std::move(child3));
}

// Data is copied along with the operator because it holds the value of a constant node. The
// children are cloned, so the two trees own separate nodes.
TETblExprNode::TETblExprNode(const TETblExprNode& other) : Operator(other.Operator), Data(other.Data) {
  Children.reserve(other.Children.size());
  // Clone is virtual, so each child is copied as its own class with the fields that class adds.
  for (const TETblExprNodePtr& child : other.Children) Children.push_back(child->Clone());
}

// The base only passes the call down; the replacing itself happens in the column reference nodes.
void TETblExprNode::ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) {
  for (TETblExprNodePtr& child : Children) child->ReplacePseudonyms(selectList);
}

// Column references override this to look up their column. If one of them throws, the nodes
// visited before it stay bound to ao.
void TETblExprNode::AssignAO(TETblRowSource* ao) {
  for (TETblExprNodePtr& child : Children) child->AssignAO(ao);
}

// Init and Accumulate only travel through ordinary nodes; the aggregates below override both and
// keep the state of the group.
void TETblExprNode::Init() {
  for (TETblExprNodePtr& child : Children) child->Init();
}

void TETblExprNode::Accumulate() {
  for (TETblExprNodePtr& child : Children) child->Accumulate();
}

// Aggregates answer true themselves, so one of them anywhere among the descendants in Children is
// enough, and the search stops there.
bool TETblExprNode::isAggregated() const {
  for (const TETblExprNodePtr& child : Children)
    if (child->isAggregated()) return true;
  return false;
}

// A node without children counts as constant unless its class says otherwise, as a column
// reference does.
bool TETblExprNode::isConstant() const {
  for (const TETblExprNodePtr& child : Children)
    if (!child->isConstant()) return false;
  return true;
}

// Writes the node's own line before its children, so the text reads from the top down; each level
// adds two blanks.
void TETblExprNode::TestTree(std::string& out, int indent) const {
  out.append(static_cast<size_t>(indent), TestIndentString);
  out += TestLabel();
  out += "\n";
  for (const TETblExprNodePtr& child : Children) child->TestTree(out, indent + 2);
}

std::string TETblExprNode::TestLabel() const { return std::string(KindName()) + " " + DataOperatorName(Operator); }

std::string TETblExprNodeConst::TestLabel() const {
  return std::string("Const ") + Data.DisplayText() + " : " + FieldTypeDisplayName(Data.DataType);
}

// Looks only at the column name, ignoring case; a table name on the reference does not prevent the
// replacement. FieldNumber is left alone, so this has to run before the node is bound.
void TETblExprNodeField::ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) {
  const std::string name = AnsiUpperCase(FieldName);
  for (const TETblSelectListItem& item : selectList) {
    // An alias can be swapped for a column only when its item is a plain column, so expressions,
    // all-fields items and items without an alias are passed over.
    if (item.IsExpression || item.AllFields || item.Pseudonym.empty()) continue;
    if (AnsiUpperCase(item.Pseudonym) == name) {
      // The table name is replaced together with the column name, so the reference points to the
      // item's real source. Returning at once means the first match wins and the new name is not
      // looked up again: with A AS B and B AS C, a reference to C becomes B, not A.
      FieldName = item.FieldName;
      TableName = item.TableName;
      return;
    }
  }
}

std::string TETblExprNodeField::TestLabel() const {
  return "(" + (TableName.empty() ? std::string() : TableName + ".") + FieldName + ")  [field]";
}

// FQuery and FHasResult are left at their defaults: the open result has a single owner, and the
// copy must run the sub-query itself before it can reuse an answer.
TETblExprNodeSubQuery::TETblExprNodeSubQuery(const TETblExprNodeSubQuery& other)
    : TETblExprNodeOf(other),
      FSQLText(other.FSQLText),
      FNot(other.FNot),
      FSourceNode(other.FSourceNode ? other.FSourceNode->Clone() : nullptr) {}

// FSourceNode is kept outside Children, so the base walk does not reach it and it needs a call of
// its own. The same holds for AssignAO and TestTree below.
void TETblExprNodeSubQuery::ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) {
  TETblExprNode::ReplacePseudonyms(selectList);
  if (FSourceNode) FSourceNode->ReplacePseudonyms(selectList);
}

void TETblExprNodeSubQuery::AssignAO(TETblRowSource* ao) {
  TETblExprNode::AssignAO(ao);
  // Without this, the left side of an IN sub-query would not be bound to the operator its columns
  // are read from.
  if (FSourceNode) FSourceNode->AssignAO(ao);
}

void TETblExprNodeSubQuery::TestTree(std::string& out, int indent) const {
  TETblExprNode::TestTree(out, indent);
  // Printed two blanks further in, so the source node looks like a child in the output.
  if (FSourceNode) FSourceNode->TestTree(out, indent + 2);
}

std::string TETblExprNodeSubQuery::TestLabel() const {
  return std::string(KindName()) + (FNot ? " NOT" : "") + " (" + FSQLText + ")";
}

// The operand becomes the only child, and CastType alone decides the result type.
TETblExprNodeCast::TETblExprNodeCast(TETblExprNodePtr node, TFieldType castType)
    : TETblExprNodeOf(doCAST, std::move(node)), CastType(castType) {}

std::string TETblExprNodeCast::TestLabel() const {
  return std::string("Cast ") + DataOperatorName(Operator) + " " + FieldTypeDisplayName(CastType);
}

std::string TETblExprNodeSystem::TestLabel() const {
  std::string label = "System LASTAUTOINC";
  if (InMemory) label += " MEMORY";
  if (!TableName.empty()) label += " " + TableName;
  if (!Password.empty()) label += " PASSWORD '" + Password + "'";
  return label;
}

TETblExprNodeAggregated::TETblExprNodeAggregated(TETblDataOperator op, bool isDistinct, TETblExprNodePtr node)
    : TETblExprNodeOf(op), distinct(isDistinct) {
  // COUNT(*) has no argument; leaving Children empty instead of storing a null pointer keeps the
  // tree walks valid.
  if (node) Children.push_back(std::move(node));
}

std::string TETblExprNodeAggregated::TestLabel() const {
  return TETblExprNode::TestLabel() + (distinct ? " DISTINCT" : "");
}

TETblExprNodeDateFunction::TETblExprNodeDateFunction(TETblDataOperator op, TETblExprNodePtr node, std::string format)
    : TETblExprNodeOf(op), FFormat(std::move(format)) {
  // A function such as SYSDATE comes without a node and gets no child; GetDataValue relies on this
  // to detect a missing argument.
  if (node) Children.push_back(std::move(node));
}

std::string TETblExprNodeDateFunction::TestLabel() const {
  // The format is shown only when there is one, so functions that take none print just the kind
  // and the operator.
  return TETblExprNode::TestLabel() + (FFormat.empty() ? "" : " '" + FFormat + "'");
}
