// TDBRadioGroup: choices bound to a field.
#include "platform/ui/db_radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

// Gives each button an id equal to its position in FValues, so the marked button leads to the
// stored text and the field's text to the button.
TDBRadioGroup::TDBRadioGroup(QWidget* parent) : TDBControl(parent), FButtons(new QButtonGroup(this)) {
  new QVBoxLayout(this);
  connect(FButtons, &QButtonGroup::idClicked, [this] { OperatorChanged(); });
}

void TDBRadioGroup::SetItems(const std::vector<std::pair<QString, std::string>>& items) {
  // Deleting a button also takes it out of the group and the layout; buttons() returns a list of
  // its own, so the loop is not disturbed.
  for (QAbstractButton* button : FButtons->buttons()) delete button;
  FValues.clear();
  for (const auto& [caption, value] : items) {
    auto* button = new QRadioButton(caption, this);
    FButtons->addButton(button, static_cast<int>(FValues.size()));
    layout()->addWidget(button);
    FValues.push_back(QAnsi(value));
  }
  // New buttons start unmarked, so the field's value is shown again.
  SetControlText(Field() ? FieldText(*Field()) : QString());
}

int TDBRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

QString TDBRadioGroup::ControlText() const {
  const int index = ItemIndex();
  return index < 0 ? QString() : FValues[index];
}

void TDBRadioGroup::SetControlText(const QString& value) {
  // An exclusive group cannot unmark its last choice; none is marked for a
  // value of no choice.
  FButtons->setExclusive(false);
  // setChecked does not send idClicked, so showing a value is not taken for the operator's choice.
  for (size_t i = 0; i < FValues.size(); ++i) FButtons->button(static_cast<int>(i))->setChecked(FValues[i] == value);
  FButtons->setExclusive(true);
}
