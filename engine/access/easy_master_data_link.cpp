// TEasyMasterDataLink: resolving the master fields and passing the master's
// changes on to the detail.
#include "engine/access/easy_master_data_link.h"

#include "engine/storage/index/index_definition.h"

void TEasyMasterDataLink::SetFieldNames(const std::string& value) {
  FFieldNames = value;
  UpdateFields();
}

// The field objects of the master; then the detail hears whether the link
// now selects anything.
void TEasyMasterDataLink::UpdateFields() {
  FFields.clear();
  if (Active() && DataSet())
    for (const std::string& name : SplitColumnList(FFieldNames)) FFields.push_back(&DataSet()->FieldByName(name));
  if (!DetailActive || !DetailActive()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TEasyMasterDataLink::ActiveChanged() { UpdateFields(); }

void TEasyMasterDataLink::LayoutChanged() { UpdateFields(); }

void TEasyMasterDataLink::RecordChanged(TField* field) {
  if (!DataSource() || DataSource()->State() == dsSetKey || FFields.empty()) return;
  if (!DetailActive || !DetailActive()) return;
  bool masterField = field == nullptr;
  for (TField* f : FFields) masterField = masterField || f == field;
  if (masterField && OnMasterChange) OnMasterChange();
}
