// The unbound number box.
#include "customers/number_box.h"

#include "customers/key_filter.h"
#include "platform/text/format_settings.h"
#include "platform/ui/qt_text.h"

// Keeps an amount as formatted text: leaving the box parses what was typed and writes it back in
// the common format, while text that does not parse stays as it is.
TNumberBox::TNumberBox(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight);
  const TFormatSettings& fs = FormatSettings();
  const std::string keys = std::string(kDigitKeys) + fs.DecimalSeparator + fs.ThousandSeparator + "-";
  TKeyFilter::Install(this, keys.c_str());
  SetValue(0);
  connect(this, &QLineEdit::editingFinished, [this] {
    double value;
    if (ReadValue(value)) SetValue(value);
  });
}

void TNumberBox::SetValue(double value) { setText(QAnsi(FormatFloat(",0.00", value))); }

bool TNumberBox::ReadValue(double& value) const {
  std::string typed = AnsiOf(text().trimmed());
  // Grouping is display only: with "." grouping, "1.234,50" becomes "1234,50" before parsing.
  std::erase(typed, FormatSettings().ThousandSeparator);
  if (typed.empty()) {
    value = 0;
    return true;
  }
  return TryStrToFloat(typed, value);
}
