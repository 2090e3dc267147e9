// TDBRadioGroup: a data-aware group of choices bound to one field, each
// choice standing for a stored text ("Candidato (C)" for "C"). The choice
// whose text the field holds is marked; a value of no choice marks none. A
// choice the operator marks is kept only while the dataset may be edited, as
// in the other bound controls.
#pragma once

#include <QGroupBox>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/db_controls.h"

class QButtonGroup;

class TDBRadioGroup : public TDBControl<QGroupBox> {
public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);
  // The choices, top to bottom: caption (with "&" before the access key) and
  // the stored ANSI text.
  void SetItems(const std::vector<std::pair<QString, std::string>>& items);
  // The marked choice's position, -1 for none.
  int ItemIndex() const;

protected:
  QString ControlText() const override;
  void SetControlText(const QString& value) override;

private:
  QButtonGroup* FButtons;
  std::vector<QString> FValues;
};
