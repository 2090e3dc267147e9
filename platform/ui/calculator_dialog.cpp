// TCalculatorDialog: the calculator's buttons, display and arithmetic.
#include "platform/ui/calculator_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "platform/text/format_settings.h"

namespace {
// Works out chained sums on one display. Buttons and typed characters meet in Press, which passes
// each key to digit entry, the decimal point, an operator, Equals or Clear. The display text is
// itself the operand being entered, read back by Entry, while FAccumulator holds the left operand
// and FPending the operator between them. FStartNew marks a display that the next digit replaces.
// FError makes operators and = do nothing until a digit, a separator or C clears it.
constexpr int MaxEntryLength = 15;
const QChar Times(0x00D7);
const QChar Divide(0x00F7);
}  // namespace

TCalculatorDialog::TCalculatorDialog(QWidget* parent)
    : QDialog(parent), FDisplay(new QLineEdit(this)), FDecimalSeparator(FormatSettings().DecimalSeparator) {
  setWindowTitle("Calculadora");
  setModal(true);

  FDisplay->setReadOnly(true);
  FDisplay->setAlignment(Qt::AlignRight);
  FDisplay->setFocusPolicy(Qt::NoFocus);
  QFont big = FDisplay->font();
  big.setPointSize(big.pointSize() + 6);
  FDisplay->setFont(big);

  auto* grid = new QGridLayout(this);
  grid->addWidget(FDisplay, 0, 0, 1, 4);
  const auto add = [&](const QString& caption, QChar key, int row, int column, int span = 1) {
    auto* button = new QPushButton(caption, this);
    button->setAutoDefault(false);
    // Neither buttons nor display take the focus, so typed keys reach the dialog's keyPressEvent;
    // a focused button would take Space as a click.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(44, 36);
    connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
    grid->addWidget(button, row, column, 1, span);
  };
  const char* rows[] = {"789/", "456*", "123-"};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const QChar key(rows[r][c]);
      add(key == '/' ? QString(Divide) : key == '*' ? QString(Times) : QString(key), key, r + 1, c);
    }
  add("0", '0', 4, 0);
  add(QString(FDecimalSeparator), FDecimalSeparator, 4, 1);
  add("=", '=', 4, 2);
  add("+", '+', 4, 3);
  add("C", 'C', 5, 0, 2);
  auto* close = new QPushButton("Fechar", this);
  close->setAutoDefault(false);
  close->setFocusPolicy(Qt::NoFocus);
  close->setMinimumHeight(36);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  grid->addWidget(close, 5, 2, 1, 2);

  // Sets the first "0" on the display, which is still empty here.
  Clear();
}

QString TCalculatorDialog::DisplayText() const { return FDisplay->text(); }

void TCalculatorDialog::Press(QChar key) {
  if (key.isDigit()) Digit(key);
  else if (key == FDecimalSeparator || key == ',' || key == '.') DecimalPoint();
  else if (key == '+' || key == '-' || key == '*' || key == '/') Operator(key);
  else if (key == Times) Operator('*');
  else if (key == Divide) Operator('/');
  else if (key == '=') Equals();
  else if (key.toUpper() == 'C') Clear();
}

void TCalculatorDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Handled here so that Enter never gets to QDialog, which uses it to press a default button.
    case Qt::Key_Return:
    case Qt::Key_Enter: Equals(); return;
    case Qt::Key_Delete: Clear(); return;
    case Qt::Key_Escape: QDialog::keyPressEvent(event); return;
    default:
      if (!event->text().isEmpty()) Press(event->text().front());
  }
}

void TCalculatorDialog::Digit(QChar digit) {
  if (FError) Clear();
  const QString text = FDisplay->text();
  // A lone "0" is replaced, so 0 then 7 shows "7" and not "07". At 15 characters, the separator
  // included, further digits are ignored.
  if (FStartNew || text == "0") FDisplay->setText(digit);
  else if (text.size() < MaxEntryLength) FDisplay->setText(text + digit);
  FStartNew = false;
}

void TCalculatorDialog::DecimalPoint() {
  if (FError) Clear();
  // A number begun with the separator gets a leading zero; later on, a second separator in the
  // same number is ignored.
  if (FStartNew) FDisplay->setText(QString("0") + FDecimalSeparator);
  else if (!FDisplay->text().contains(FDecimalSeparator)) FDisplay->setText(FDisplay->text() + FDecimalSeparator);
  FStartNew = false;
}

void TCalculatorDialog::Operator(QChar op) {
  if (FError) return;
  // With nothing pending, the shown number becomes the left operand, be it typed or the last
  // result. Otherwise a newly typed operand is worked out first: in "2+3×4=", × turns 2+3 into 5
  // and = gives 20. If no operand was typed since the last operator, the new one just replaces it,
  // so "2+×4=" gives 8.
  if (FPending.isNull()) FAccumulator = Entry();
  else if (!FStartNew) Equals();
  // Equals may have just failed, as in "5/0+"; the operator must not stay pending behind the error
  // text.
  if (FError) return;
  FPending = op;
  FStartNew = true;
}

void TCalculatorDialog::Equals() {
  if (FError || FPending.isNull()) return;
  const double right = Entry();
  const char op = FPending.toLatin1();
  // Cleared before the zero test, so no operator is left after an error, and a second = does
  // nothing.
  FPending = QChar();
  FStartNew = true;
  if (op == '/' && right == 0) {
    FError = true;
    FDisplay->setText("Erro");
    return;
  }
  FAccumulator = op == '+' ? FAccumulator + right : op == '-' ? FAccumulator - right
               : op == '*' ? FAccumulator * right : FAccumulator / right;
  ShowValue(FAccumulator);
}

void TCalculatorDialog::Clear() {
  FDisplay->setText("0");
  FAccumulator = 0;
  FPending = QChar();
  FStartNew = true;
  FError = false;
}

double TCalculatorDialog::Entry() const {
  double value = 0;
  TryStrToFloat(FDisplay->text().toStdString(), value);
  return value;
}

void TCalculatorDialog::ShowValue(double value) {
  // A result too large for a double becomes infinite; it is shown as an error, since its text
  // could not serve as the next operand.
  if (!std::isfinite(value)) {
    FError = true;
    FDisplay->setText("Erro");
    return;
  }
  FDisplay->setText(QString::fromStdString(FloatToStr(value)));
}
