// TEasyAOTableExpr: computed columns over the rows of one table: the child's
// columns, hidden, and the select list's expressions, bound to the child.
#pragma once

#include <memory>

#include "engine/query/easy_ao.h"

class TEasyAOTableExpr : public TEasyAO {
public:
  TEasyAOTableExpr(TEasyQuery& query, std::unique_ptr<TEasyAO> child);

protected:
  void RowsFirst() override { FLeftAO->First(); }
  void RowsNext() override { FLeftAO->Next(); }
  bool RowsEof() override { return FLeftAO->Eof(); }
  TETblEvalDataSet* BindExpression(TETblExpression& expression) override;
};
