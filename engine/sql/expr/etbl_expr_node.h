// The nodes of parsed expression trees: the operator codes, the node base
// with its owned children, and one class per kind of node with the data the
// parser gives it. TestTree prints a tree for diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/etbl_data_value.h"
#include "engine/sql/expr/etbl_select_list_item.h"
#include "platform/db/field_type.h"

enum TETblDataOperator : uint8_t {
  doUNDEFINED, doEQ, doNE, doGT, doLT, doGE, doLE, doNOT, doAND, doOR, doIN, doNOTIN, doBETWEEN,
  doNOTBETWEEN, doLIKE, doNOTLIKE, doISNULLFUNCTION, doISNULL, doISNOTNULL, doTRUE, doFALSE, doADD,
  doSUB, doMUL, doDIV, doPOSITION, doCONCAT, doUPPER, doLOWER, doTRIM, doLTRIM, doRTRIM, doLENGTH,
  doPOS, doSUBSTRING, doSUM, doAVG, doMIN, doMAX, doCOUNT, doCOUNTALL, doSYSDATE, doCURRENT_DATE,
  doCURRENT_TIME, doTODATE, doTOSTRING, doYEAR, doQUARTER, doMONTH, doDAY, doWEEKDAY, doDAYOFWEEK,
  doDAYNAME, doMONTHNAME, doHOUR, doMINUTE, doSECOND, doMSECOND, doABS, doCEILING, doFLOOR, doMOD,
  doPOWER, doRANDOM, doROUND, doSIGN, doTRUNCATE, doBitwiseNOT, doBitwiseAND, doBitwiseOR, doSHL,
  doSHR, doXOR, doHEX, doCAST,};

// The enumerator name ("doLIKE"), for diagnostics.
const char* DataOperatorName(TETblDataOperator op);
// The name error messages give a function or operator ("<>", "NOT LIKE",
// "COUNT(*)", "ToDate"); "unknown" for operators without one.
const char* FunctionDisplayName(TETblDataOperator op);

class TETblExprNode;
using TETblExprNodePtr = std::unique_ptr<TETblExprNode>;

class TETblExprNode {
public:
  static constexpr char TestIndentString = ' ';

  std::vector<TETblExprNodePtr> Children;
  TETblDataOperator Operator = doUNDEFINED;
  TETblDataValue Data;  // a constant's value; later the node's last value

  TETblExprNode() = default;
  explicit TETblExprNode(TETblDataOperator op);
  TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1);
  TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1, TETblExprNodePtr child2);
  TETblExprNode(TETblDataOperator op, TETblExprNodePtr child1, TETblExprNodePtr child2, TETblExprNodePtr child3);
  virtual ~TETblExprNode() = default;
  TETblExprNode& operator=(const TETblExprNode&) = delete;

  // A deep copy of the node and everything below it.
  virtual TETblExprNodePtr Clone() const = 0;
  // Replaces column references that name an alias of the select list.
  virtual void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList);
  virtual bool isAggregated() const;
  virtual bool isConstant() const;
  // Appends the node as one line indented by indent blanks, then its
  // children two blanks further in.
  virtual void TestTree(std::string& out, int indent) const;

protected:
  TETblExprNode(const TETblExprNode& other);
  // The node's line in TestTree, without the indentation.
  virtual std::string TestLabel() const;
  // The class name TestLabel starts with ("Comparison").
  virtual const char* KindName() const = 0;
};

// The boilerplate of each concrete class: its kind name and its copy.
template <class TDerived, class TBase = TETblExprNode>
class TETblExprNodeOf : public TBase {
public:
  using TBase::TBase;
  TETblExprNodePtr Clone() const override { return std::make_unique<TDerived>(static_cast<const TDerived&>(*this)); }
};

class TETblExprNodeConst : public TETblExprNodeOf<TETblExprNodeConst> {
public:
  explicit TETblExprNodeConst(TETblDataValue value) { Data = std::move(value); }

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Const"; }
};

class TETblExprNodeField : public TETblExprNodeOf<TETblExprNodeField> {
public:
  TETblExprNodeField(std::string fieldName, std::string tableName)
      : FieldName(std::move(fieldName)), TableName(std::move(tableName)) {}

  int32_t FieldNumber = -1;  // set when the node is bound to its rows
  std::string FieldName;
  std::string TableName;

  void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) override;
  bool isConstant() const override { return false; }

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Field"; }
};

// A sub-query, kept as its SQL text and run as a query of its own. The IN
// form compares FSourceNode with its rows; FNot negates the IN and EXISTS forms.
class TETblExprNodeSubQuery : public TETblExprNodeOf<TETblExprNodeSubQuery> {
public:
  TETblExprNodeSubQuery(std::string sqlText, bool negated, TETblExprNodePtr sourceNode)
      : FSQLText(std::move(sqlText)), FNot(negated), FSourceNode(std::move(sourceNode)) {}
  TETblExprNodeSubQuery(const TETblExprNodeSubQuery& other);

  std::string FSQLText;
  bool FNot;
  TETblExprNodePtr FSourceNode;

  void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) override;
  void TestTree(std::string& out, int indent) const override;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "SubQuery"; }
};

class TETblExprNodeSubQueryIN : public TETblExprNodeOf<TETblExprNodeSubQueryIN, TETblExprNodeSubQuery> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "SubQueryIN"; }
};

class TETblExprNodeSubQueryExists : public TETblExprNodeOf<TETblExprNodeSubQueryExists, TETblExprNodeSubQuery> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "SubQueryExists"; }
};

class TETblExprNodeArithmetic : public TETblExprNodeOf<TETblExprNodeArithmetic> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "Arithmetic"; }
};

class TETblExprNodeComparison : public TETblExprNodeOf<TETblExprNodeComparison> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "Comparison"; }
};

class TETblExprNodeBoolean : public TETblExprNodeOf<TETblExprNodeBoolean> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "Boolean"; }
};

class TETblExprNodeIsNullFunction : public TETblExprNodeOf<TETblExprNodeIsNullFunction> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  TFieldType FType1 = ftUnknown;  // the arguments' types, found on first use
  TFieldType FType2 = ftUnknown;

protected:
  const char* KindName() const override { return "IsNullFunction"; }
};

class TETblExprNodeCast : public TETblExprNodeOf<TETblExprNodeCast> {
public:
  TETblExprNodeCast(TETblExprNodePtr node, TFieldType castType);

  TFieldType CastType;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Cast"; }
};

// LASTAUTOINC: the last auto-increment value of a table.
class TETblExprNodeSystem : public TETblExprNodeOf<TETblExprNodeSystem> {
public:
  TETblExprNodeSystem(std::string tableName, std::string password, bool inMemory)
      : TableName(std::move(tableName)), Password(std::move(password)), InMemory(inMemory) {}

  std::string TableName;
  std::string Password;
  bool InMemory;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "System"; }
};

class TETblExprNodeAggregated : public TETblExprNodeOf<TETblExprNodeAggregated> {
public:
  // node is null for COUNT(*).
  TETblExprNodeAggregated(TETblDataOperator op, bool isDistinct, TETblExprNodePtr node);

  int64_t count = 0;
  bool distinct;
  TETblDataValue AvgSum;

  bool isAggregated() const override { return true; }

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Aggregated"; }
};

class TETblExprNodeStringFunction : public TETblExprNodeOf<TETblExprNodeStringFunction> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

protected:
  const char* KindName() const override { return "StringFunction"; }
};

// Date and time functions; FFormat is the format text of TODATE and TOSTRING.
class TETblExprNodeDateFunction : public TETblExprNodeOf<TETblExprNodeDateFunction> {
public:
  // node is null for the functions without argument (SYSDATE, ...).
  TETblExprNodeDateFunction(TETblDataOperator op, TETblExprNodePtr node, std::string format);

  std::string FFormat;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "DateFunction"; }
};
