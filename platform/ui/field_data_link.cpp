// TFieldDataLink: one control, one field.
#include "platform/ui/field_data_link.h"

// Tracks whether the control holds a value not yet in the field: BeginChange marks it pending,
// UpdateData writes it and clears the mark, and showing or finding the field again drops it.
void TFieldDataLink::SetFieldName(const std::string& name) {
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  TDataSet* dataSet = DataSet();
  return !ReadOnly && FField && !FField->ReadOnly && dataSet && dataSet->CanModify();
}

bool TFieldDataLink::BeginChange() {
  if (!CanModify()) return false;
  if (!Editing()) Edit();
  if (!Editing()) return false;
  FModified = true;
  return true;
}

void TFieldDataLink::Reset() {
  FModified = false;
  Notify(OnDataChange);
}

void TFieldDataLink::EditingChanged() { Notify(OnEditingChange); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed.
  if (field && field != FField) return;
  FModified = false;
  Notify(OnDataChange);
}

void TFieldDataLink::UpdateData() {
  if (!FModified || !FField) return;
  Notify(OnUpdateData);
  // Cleared only after the handler returns, so a value that raises stays pending.
  FModified = false;
}

void TFieldDataLink::UpdateField() {
  TDataSet* dataSet = DataSet();
  FField = Active() && dataSet && !FFieldName.empty() ? dataSet->FindField(FFieldName) : nullptr;
  FModified = false;
  Notify(OnDataChange);
  Notify(OnEditingChange);
}
