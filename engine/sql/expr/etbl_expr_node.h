// The nodes of parsed expression trees: the operator codes, the node base
// with its owned children, and one class per kind of node with the data the
// parser gives it. A node evaluates itself for the current row
// (GetDataValue), tells its result type and size, and aggregates drive their
// state through Init and Accumulate; the evaluation of each kind of node
// lives in its own file. TestTree prints a tree for diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/expr/date_formater.h"
#include "engine/sql/expr/etbl_data_value.h"
#include "engine/sql/expr/etbl_row_source.h"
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

  // Binds every column reference below to the operator that delivers its rows.
  virtual void AssignAO(TETblRowSource* ao);
  // Evaluates the node for the current row into Data and returns it (valid
  // until the node is evaluated again). dataSet is the dataset that asked, or
  // null: column references then read from their operator.
  virtual const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) = 0;
  // Aggregates: Init before a group, Accumulate once for each of its rows.
  virtual void Init();
  virtual void Accumulate();
  // The type and size of the result column. The base: the common type of the
  // children folded from the left; a size only for text results of
  // doADD, doCONCAT, doMIN, doMAX and doCAST.
  virtual TFieldType GetDataType() const;
  virtual int32_t GetDataSize() const;

  // Appends the node as one line indented by indent blanks, then its
  // children two blanks further in.
  virtual void TestTree(std::string& out, int indent) const;

protected:
  TETblExprNode(const TETblExprNode& other);
  // The node's line in TestTree, without the indentation.
  virtual std::string TestLabel() const;
  // The class name TestLabel starts with ("Comparison").
  virtual const char* KindName() const = 0;
  // The size a text result of the given type needs for the children.
  int32_t ChildrenTextSize(TFieldType resultType) const;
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

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override { return Data; }
  TFieldType GetDataType() const override { return Data.DataType; }
  int32_t GetDataSize() const override { return Data.DataSize(); }

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Const"; }
};

class TETblExprNodeField : public TETblExprNodeOf<TETblExprNodeField> {
public:
  TETblExprNodeField(std::string fieldName, std::string tableName)
      : FieldName(std::move(fieldName)), TableName(std::move(tableName)) {}

  TETblRowSource* FAO = nullptr;  // the operator the column is read from
  int32_t FieldNumber = -1;       // set when the node is bound to its rows
  std::string FieldName;
  std::string TableName;

  void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) override;
  bool isConstant() const override { return false; }
  // Native error 2108 unless the column is found exactly once in ao.
  void AssignAO(TETblRowSource* ao) override;
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;
  int32_t GetDataSize() const override;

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
  // The opened sub-query, kept for the life of the tree; a copy opens its own.
  std::unique_ptr<TETblSubQueryResult> FQuery;
  // Scalar and EXISTS keep their first result, unless the sub-query is
  // correlated: that one is asked again for every row.
  bool FHasResult = false;

  void ReplacePseudonyms(const std::vector<TETblSelectListItem>& selectList) override;
  void AssignAO(TETblRowSource* ao) override;
  void TestTree(std::string& out, int indent) const override;
  // The scalar sub-query: the first column of its only row.
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "SubQuery"; }
  // Opens the sub-query on first use (native error 55 without a dataset),
  // and refreshes it on every later one.
  TETblSubQueryResult& Query(TETblEvalDataSet* dataSet);
};

class TETblExprNodeSubQueryIN : public TETblExprNodeOf<TETblExprNodeSubQueryIN, TETblExprNodeSubQuery> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  // Whether the source value is among the rows, XOR FNot.
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;

protected:
  const char* KindName() const override { return "SubQueryIN"; }
};

class TETblExprNodeSubQueryExists : public TETblExprNodeOf<TETblExprNodeSubQueryExists, TETblExprNodeSubQuery> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  // Whether there are rows, XOR FNot.
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;

protected:
  const char* KindName() const override { return "SubQueryExists"; }
};

class TETblExprNodeArithmetic : public TETblExprNodeOf<TETblExprNodeArithmetic> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;

protected:
  const char* KindName() const override { return "Arithmetic"; }
};

class TETblExprNodeComparison : public TETblExprNodeOf<TETblExprNodeComparison> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override { return ftBoolean; }

protected:
  const char* KindName() const override { return "Comparison"; }
};

class TETblExprNodeBoolean : public TETblExprNodeOf<TETblExprNodeBoolean> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override { return ftBoolean; }

protected:
  const char* KindName() const override { return "Boolean"; }
};

class TETblExprNodeIsNullFunction : public TETblExprNodeOf<TETblExprNodeIsNullFunction> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  TFieldType FType1 = ftUnknown;  // the arguments' types, found on first use
  TFieldType FType2 = ftUnknown;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;
  int32_t GetDataSize() const override;

protected:
  const char* KindName() const override { return "IsNullFunction"; }
};

class TETblExprNodeCast : public TETblExprNodeOf<TETblExprNodeCast> {
public:
  TETblExprNodeCast(TETblExprNodePtr node, TFieldType castType);

  TFieldType CastType;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override { return CastType; }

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

  // Reads through the dataset that asked (native error 55 without one).
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override { return ftInteger; }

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
  // DISTINCT: the values accumulated so far, as type and bytes.
  std::set<std::string> FSeenValues;

  bool isAggregated() const override { return true; }
  void Init() override;
  // Reads the argument from the assigned operator.
  void Accumulate() override;
  // The aggregate of the rows accumulated since Init.
  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "Aggregated"; }
};

class TETblExprNodeStringFunction : public TETblExprNodeOf<TETblExprNodeStringFunction> {
public:
  using TETblExprNodeOf::TETblExprNodeOf;

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;
  int32_t GetDataSize() const override;

protected:
  const char* KindName() const override { return "StringFunction"; }
};

// Date and time functions; FFormat is the format text of TODATE and TOSTRING.
class TETblExprNodeDateFunction : public TETblExprNodeOf<TETblExprNodeDateFunction> {
public:
  // node is null for the functions without argument (SYSDATE, ...).
  TETblExprNodeDateFunction(TETblDataOperator op, TETblExprNodePtr node, std::string format);

  std::string FFormat;
  std::shared_ptr<const TDateFormater> DateFormater;  // made from FFormat on first use

  const TETblDataValue& GetDataValue(TETblEvalDataSet* dataSet) override;
  TFieldType GetDataType() const override;
  int32_t GetDataSize() const override;

protected:
  std::string TestLabel() const override;
  const char* KindName() const override { return "DateFunction"; }
};
