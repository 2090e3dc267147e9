// What evaluation reads from: TETblRowSource, the columns and current row of
// whatever delivers rows (a relational operator, a dataset), and
// TETblEvalDataSet, the dataset that asks for an evaluation, which can also
// run sub-queries and read a table's last auto-increment value. The
// execution and dataset layers implement them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/expr/etbl_data_value.h"

class TETblRowSource {
public:
  virtual ~TETblRowSource() = default;

  virtual int32_t FieldCount() const = 0;
  virtual std::string FieldName(int32_t fieldNo) const = 0;
  // The table (or its alias) the column comes from.
  virtual std::string FieldTableName(int32_t fieldNo) const = 0;
  virtual TFieldType FieldType(int32_t fieldNo) const = 0;
  virtual int32_t FieldSize(int32_t fieldNo) const = 0;
  // The column's value in the current row.
  virtual void GetFieldValue(int32_t fieldNo, TETblDataValue& value) = 0;
};

// The rows of an opened sub-query.
class TETblSubQueryResult {
public:
  virtual ~TETblSubQueryResult() = default;

  virtual int64_t RecordCount() = 0;
  // The first column of the first row.
  virtual void GetFirstValue(TETblDataValue& value) = 0;
  // Whether some row holds value in its first column (an exact match).
  virtual bool Locate(const TETblDataValue& value) = 0;
  // A correlated sub-query reads the current row of the query around it:
  // Refresh runs it again for that row.
  virtual bool Correlated() const { return false; }
  virtual void Refresh() {}
};

class TETblEvalDataSet : public TETblRowSource {
public:
  // Opens sqlText as a query on this dataset's database, session and
  // database file.
  virtual std::unique_ptr<TETblSubQueryResult> OpenSubQuery(const std::string& sqlText) = 0;
  // Opens the table, reads its last auto-increment value and closes it.
  virtual int32_t LastAutoInc(const std::string& tableName, const std::string& password, bool inMemory) = 0;
};
