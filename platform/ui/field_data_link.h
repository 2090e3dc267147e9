// TFieldDataLink: the data link of a control bound to one field of a data
// source's dataset. It finds the field by name whenever the dataset opens or
// changes its layout, tells the control when the field's value must be shown
// again, when editing starts or ends and when the dataset wants the pending
// value written, and starts editing for the control as the source allows.
#pragma once

#include <functional>
#include <string>

#include "platform/db/data_source.h"

class TFieldDataLink : public TDataLink {
public:
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  // The bound field; null while the dataset is closed or has no such field.
  TField* Field() const { return FField; }
  // The control may write: the dataset can be modified and the field is not
  // read-only.
  bool CanModify() const;
  // The control's value was changed by the operator: start editing when the
  // source allows it; true when the value may be kept (and is then pending).
  bool BeginChange();
  // The control's value is shown again from the field; nothing is pending.
  void Reset();
  bool Modified() const { return FModified; }

  std::function<void()> OnDataChange;     // show the field's value
  std::function<void()> OnEditingChange;  // editing started or ended
  std::function<void()> OnUpdateData;     // write the pending value into the field

protected:
  void ActiveChanged() override { UpdateField(); }
  void LayoutChanged() override { UpdateField(); }
  void EditingChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  void UpdateField();
  void Notify(const std::function<void()>& handler) {
    if (handler) handler();
  }

  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};
