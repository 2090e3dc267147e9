// TEasyMasterDataLink: the link of a detail dataset to its master's data
// source. It resolves the master field names into the master's field
// objects and tells the detail when the master's current record changes
// (any move, or a change of a master field) and when the link goes away.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/data_source.h"

class TEasyMasterDataLink : public TDataLink {
public:
  TEasyMasterDataLink() = default;

  // The master fields, separated by ";" (or ","); re-read at once.
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& value);
  const std::vector<TField*>& Fields() const { return FFields; }

  // Routed to the detail dataset; detailActive tells whether it is open.
  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;
  std::function<bool()> DetailActive;

protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void LayoutChanged() override;

private:
  void UpdateFields();

  std::string FFieldNames;
  std::vector<TField*> FFields;
};
