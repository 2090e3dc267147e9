// A number box for amounts that is not bound to a field: typed with digits,
// the locale's separators and a sign, shown with two decimals and digit
// grouping (",0.00") once the operator leaves it.
#pragma once

#include <QLineEdit>

class TNumberBox : public QLineEdit {
public:
  explicit TNumberBox(QWidget* parent = nullptr);
  void SetValue(double value);
  // The amount shown: an empty box is 0; false when the text is no number.
  bool ReadValue(double& value) const;
};
