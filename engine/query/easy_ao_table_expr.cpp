// TEasyAOTableExpr: its columns and the binding of its expressions.
#include "engine/query/easy_ao_table_expr.h"

TEasyAOTableExpr::TEasyAOTableExpr(TEasyQuery& query, std::unique_ptr<TEasyAO> child) : TEasyAO(query) {
  FLeftAO = std::move(child);
  AddChildLinks(*FLeftAO);
}

// The expressions read the child's row directly.
TETblEvalDataSet* TEasyAOTableExpr::BindExpression(TETblExpression& expression) {
  expression.AssignAO(FLeftAO.get());
  return FLeftAO.get();
}
