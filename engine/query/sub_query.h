// Sub-queries of expressions and the other reads an expression makes
// outside its rows, run through queries on the owning query's database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/expr/etbl_row_source.h"

class TEasyAO;
class TEasyQuery;

// Runs sqlText as a query on owner's session, database and file; the result
// holds the first column of its rows. Column references the sub-query's own
// tables lack read outer's current row (none without an outer operator).
std::unique_ptr<TETblSubQueryResult> OpenQuerySubQuery(TEasyQuery& owner, TEasyAO* outer, const std::string& sqlText);
// The last auto-increment value handed out in a table of owner's database.
int32_t QueryLastAutoInc(TEasyQuery& owner, const std::string& tableName, const std::string& password);
