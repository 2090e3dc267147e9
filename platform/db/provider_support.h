// IProviderSupport: what a data provider asks a dataset when it reads rows
// from it and resolves changes through it: the table the rows come from,
// how statements for it are written, transactions, running a statement
// with parameters, and applying the update of one record.
#pragma once

#include <functional>
#include <string>

#include "platform/db/params.h"

class TDataSet;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// Applies one record's update itself: the dataset holding the record, what
// happened to it, and the answer (applied, or why not).
using TUpdateRecordEvent = std::function<void(TDataSet& dataSet, TUpdateKind updateKind, TUpdateAction& action)>;

class IProviderSupport {
public:
  virtual ~IProviderSupport() = default;

  virtual std::string PSGetTableName() = 0;
  // Whether statements for the dataset are SQL, and their quote character.
  virtual bool PSIsSQLBased() = 0;
  virtual std::string PSGetQuoteChar() = 0;
  virtual bool PSInTransaction() = 0;
  virtual void PSStartTransaction() = 0;
  virtual void PSEndTransaction(bool commit) = 0;
  // Runs a statement with its parameters; the number of rows it changed.
  virtual int PSExecuteStatement(const std::string& sql, const TParams& params) = 0;
  // Applies the update of the current record of delta; false when the
  // dataset did not apply it (the provider then does it by statements).
  virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) = 0;
};
