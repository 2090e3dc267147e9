// TEasyDataset's provider interface: running a statement for a provider
// through the installed statement runner, and applying a record's update
// through OnUpdateRecord.
#include "engine/access/easy_dataset.h"
#include "engine/access/easy_session.h"
#include "platform/sys/exception.h"

namespace {

TEasyDataset::TStatementRunner& StatementRunner() {
  static TEasyDataset::TStatementRunner runner;
  return runner;
}

}  // namespace

void TEasyDataset::SetStatementRunner(TStatementRunner runner) { StatementRunner() = std::move(runner); }

// The dataset holds its database while the statement runs, so that the
// statement's query finds it open.
int TEasyDataset::PSExecuteStatement(const std::string& sql, const TParams& params) {
  const TStatementRunner& runner = StatementRunner();
  if (!runner) throw Exception("TEasyDataset.PSExecuteStatement - no query component to run the statement.");
  TSessionLock lock(LockingSession());
  SetDBFlag(dbfProviderStatement, true);
  try {
    const int rows = runner(*this, sql, params);
    SetDBFlag(dbfProviderStatement, false);
    return rows;
  } catch (...) {
    SetDBFlag(dbfProviderStatement, false);
    throw;
  }
}

bool TEasyDataset::PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) {
  if (!OnUpdateRecord) return false;
  TUpdateAction action = uaFail;
  OnUpdateRecord(delta, updateKind, action);
  return action == uaApplied;
}
