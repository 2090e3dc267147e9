// A row source over a dataset for the tests: expressions bound to it read the
// dataset's columns through GetFieldValue, as the operators above do; and a
// search condition parsed from SQL text and bound to it.
#pragma once

#include <memory>
#include <string>

#include "engine/access/easy_dataset.h"
#include "engine/sql/expr/etbl_expression.h"
#include "engine/sql/lexer/easy_lexer.h"
#include "platform/sys/exception.h"

class TDatasetRows : public TETblEvalDataSet {
public:
  explicit TDatasetRows(TEasyDataset& dataset) : FDataset(dataset) {}

  int32_t FieldCount() const override { return FDataset.TableFieldCount(); }
  std::string FieldName(int32_t fieldNo) const override { return FDataset.TableFieldName(fieldNo); }
  std::string FieldTableName(int32_t) const override { return FDataset.TableName(); }
  TFieldType FieldType(int32_t fieldNo) const override { return FDataset.TableFieldType(fieldNo); }
  int32_t FieldSize(int32_t fieldNo) const override { return FDataset.TableFieldSize(fieldNo); }
  void GetFieldValue(int32_t fieldNo, TETblDataValue& value) override { FDataset.GetFieldValue(fieldNo, value); }
  std::unique_ptr<TETblSubQueryResult> OpenSubQuery(const std::string&) override {
    throw Exception("no sub-queries here");
  }
  int32_t LastAutoInc(const std::string&, const std::string&, bool) override { return 0; }

private:
  TEasyDataset& FDataset;
};

// An SQL condition (or, with value, a value expression) over an open dataset.
struct TDatasetCondition {
  TDatasetCondition(TEasyDataset& dataset, const std::string& text, bool value = false)
      : Rows(dataset), Lexer(text, nullptr) {
    Lexer.GetNextCommand();
    Expression = std::make_unique<TETblExpression>(&Lexer);
    if (value) Expression->ParseValueExpr();
    else Expression->ParseSearchExpression();
    Expression->AssignAO(&Rows);
  }

  TDatasetRows Rows;
  TEasyLexer Lexer;
  std::unique_ptr<TETblExpression> Expression;
};
