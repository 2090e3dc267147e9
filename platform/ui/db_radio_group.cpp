// The data-aware radio group: the marked choice and the field's value.
#include "platform/ui/db_radio_group.h"

#include <QHBoxLayout>

TDBRadioGroup::TDBRadioGroup(const QString& caption, QWidget* parent) : TDBControl(parent) {
  setTitle(caption);
  new QHBoxLayout(this);
  connect(&FGroup, &QButtonGroup::idClicked, [this](int index) {
    OperatorChanged();
    if (FLink.Modified() && OnClick) OnClick(index);
  });
}

void TDBRadioGroup::SetChoices(const QStringList& captions, const std::vector<std::string>& values) {
  for (QRadioButton* choice : FChoices) delete choice;
  FChoices.clear();
  FValues = values;
  for (int i = 0; i < captions.size(); ++i) {
    auto* choice = new QRadioButton(captions[i], this);
    FGroup.addButton(choice, i);
    layout()->addWidget(choice);
    FChoices.push_back(choice);
  }
  SetControlText(Field() ? FieldText(*Field()) : QString());
}

int TDBRadioGroup::ItemIndex() const { return FGroup.checkedId(); }

QString TDBRadioGroup::ControlText() const {
  const int index = ItemIndex();
  return index < 0 ? QString() : QAnsi(FValues[index]);
}

// An exclusive group cannot unmark its last choice; it is made
// non-exclusive for the moment.
void TDBRadioGroup::SetControlText(const QString& value) {
  const std::string stored = AnsiOf(value);
  FGroup.setExclusive(false);
  for (size_t i = 0; i < FChoices.size(); ++i) FChoices[i]->setChecked(FValues[i] == stored);
  FGroup.setExclusive(true);
}
