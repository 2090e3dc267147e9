// TCalculatorDialog: the small modal calculator of the "Calculadora" command.
// Digits, the locale's decimal separator, + - × ÷, = and C; operations chain
// from left to right as on a pocket calculator ("2+3×4=" gives 20). A
// division by zero shows "Erro" until the next digit or C. The keyboard works
// too: digits, the separator (or either of "," and "."), + - * /, Enter for =,
// Escape closes the dialog.
#pragma once

#include <QDialog>

class QLineEdit;

class TCalculatorDialog : public QDialog {
  Q_OBJECT

public:
  explicit TCalculatorDialog(QWidget* parent = nullptr);

  // One key: a digit, the decimal separator, '+', '-', '*', '/', '=' or 'C'.
  void Press(QChar key);
  QString DisplayText() const;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Digit(QChar digit);
  void DecimalPoint();
  void Operator(QChar op);
  void Equals();
  void Clear();
  double Entry() const;
  void ShowValue(double value);

  QLineEdit* FDisplay;
  QChar FDecimalSeparator;
  double FAccumulator = 0;
  QChar FPending;             // the operator waiting for its right operand
  bool FStartNew = true;      // the next digit begins a new number
  bool FError = false;
};
