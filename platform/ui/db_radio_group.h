// A data-aware radio group: a framed group of choices, each standing for a
// stored value; it marks the choice whose value the bound field holds (none
// when no choice matches) and, when the operator picks one while the row
// may be edited, keeps that choice's value for the field.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/db_controls.h"

class TDBRadioGroup : public TDBControl<QGroupBox> {
public:
  explicit TDBRadioGroup(const QString& caption, QWidget* parent = nullptr);
  // The choices' captions ("&" marks the access key) and their stored values
  // (ANSI), in the same order; the choices lie side by side.
  void SetChoices(const QStringList& captions, const std::vector<std::string>& values);
  // The marked choice's position, or -1.
  int ItemIndex() const;
  QRadioButton* Choice(int index) const { return FChoices[index]; }

  // The operator picked a choice and the group kept it (the row may be edited).
  std::function<void(int index)> OnClick;

protected:
  QString ControlText() const override;
  void SetControlText(const QString& value) override;

private:
  QButtonGroup FGroup;
  std::vector<QRadioButton*> FChoices;
  std::vector<std::string> FValues;
};
