// Building the operator tree of a SELECT or of a query expression: the FROM
// clause's tables and joins (join conditions taken out of ON and WHERE), the
// computed columns, grouping, the conditions pushed down, the result
// columns, ORDER BY and TOP. A failure frees what was built.
#pragma once

#include <memory>

#include "engine/query/easy_ao.h"

class TEasyQuery;
class TEasySQLSelect;
class TEasySQLUnion;
class TEasySQLCursorCommand;

// Native 1069 when a WHERE condition fits no operator, 1051 for an unknown
// ORDER BY column, 1093 for a table alias used twice.
std::unique_ptr<TEasyAO> BuildAOTree(const TEasySQLSelect& select, TEasyQuery& query);
std::unique_ptr<TEasyAO> BuildAOTree(const TEasySQLUnion& command, TEasyQuery& query);

// Runs a SELECT or query expression for the query: builds its tree and
// executes it. As the root, it decides whether the query can be edited: only
// with RequestLive, and only when the result is a stored table itself.
// With INTO the rows go into that table as well: the root's own, or, when
// the root shows a stored table live, a copy of the selected rows.
std::unique_ptr<TEasyAO> ExecSQL(TEasySQLCursorCommand& command, TEasyQuery& query, bool isRoot);
