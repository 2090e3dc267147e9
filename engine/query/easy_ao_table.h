// TEasyAOTable: the operator of one stored table. Its result dataset is the
// table itself, opened read-only when the operator is built; every column
// starts hidden. As a child it hands its condition and TOP limits to that
// dataset, so that its rows come filtered; as the root it describes the live
// result the query opens on the table: the condition, the order, DISTINCT
// and the projection of the select list.
#pragma once

#include <string>
#include <vector>

#include "engine/query/easy_ao.h"

class TEasyAOTable : public TEasyAO {
public:
  // Native error 4 when the table cannot be opened.
  TEasyAOTable(TEasyQuery& query, const std::string& tableName, const std::string& tableAlias,
               const std::string& password, bool inMemory);

  const std::string& TableName() const { return FTableName; }
  const std::string& TableAlias() const { return FTableAlias; }
  void SetResultFields(const TEasySQLSelect& select) override;
  void Execute(bool isRoot) override;
  void CheckDuplicatedTablePseudonyms(std::vector<std::string>& pseudonyms) const override;
  // The selected columns and the names they show under; empty for "*".
  const std::vector<std::string>& ProjectionFields() const { return FProjectionFields; }
  const std::vector<std::string>& ProjectionAliases() const { return FProjectionAliases; }
  // The dataset the columns are read from: the operator's own, or the query
  // that shows the table live.
  void SetReadDataset(TEasyDataset* dataset) { FReadDataset = dataset; }

protected:
  void RowsFirst() override;
  void RowsNext() override;
  bool RowsEof() override;
  void ReadLink(const TETblFieldLink& link, TETblDataValue& value) override;

private:
  std::string FTableName;
  std::string FTableAlias;
  TEasyDataset* FReadDataset;
  std::vector<std::string> FProjectionFields;
  std::vector<std::string> FProjectionAliases;
};
