// Sub-queries of expressions and the other reads an expression makes
// outside its rows: run through queries on the owning query's database, or,
// for a sub-query's outer columns, taken from the row of the query around.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/expr/etbl_expr_node.h"
#include "engine/sql/expr/etbl_row_source.h"

class TEasyAO;
class TEasyQuery;

// Runs sqlText as a query on owner's session, database and file; the result
// holds the first column of its rows. Column references the sub-query's own
// tables lack read outer's current row (none without an outer operator).
std::unique_ptr<TETblSubQueryResult> OpenQuerySubQuery(TEasyQuery& owner, TEasyAO* outer, const std::string& sqlText);
// The last auto-increment value handed out in a table of owner's database.
int32_t QueryLastAutoInc(TEasyQuery& owner, const std::string& tableName, const std::string& password);

// The column a sub-query's own tables lack, read from the current row of
// the query around query, or of the one around that: a constant of its
// value, null when none of them has it (native 1054 when the first that has
// the name has it twice). Every sub-query on the way counts as correlated,
// run again for every row of the query around it.
TETblExprNodePtr OuterColumn(TEasyQuery& query, const std::string& fieldName, const std::string& tableName);
// Replaces every column reference of node that tree lacks by its
// OuterColumn, where one is found; the others stay, to fail where they stand.
void BindOuterColumns(TETblExprNodePtr& node, TEasyAO& tree, TEasyQuery& query);
