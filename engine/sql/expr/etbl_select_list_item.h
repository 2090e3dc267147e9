// TETblSelectListItem: one item of a SELECT list (a column, "table.*" or an
// expression with its alias), and TETblFields, a list of such items.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TETblExpression;

struct TETblSelectListItem {
  std::string TableName;
  bool AllFields = false;  // the item is "table.*"
  std::string FieldName;
  bool IsExpression = false;
  std::shared_ptr<TETblExpression> ValueExpr;  // only when IsExpression
  std::string Pseudonym;
};

struct TETblFields {
  std::vector<TETblSelectListItem> Items;

  int ItemCount() const { return static_cast<int>(Items.size()); }
  void Append(TETblSelectListItem item) { Items.push_back(std::move(item)); }
};
