// The data-aware controls: how each shows its field and writes it back.
#include "platform/ui/db_controls.h"

#include <QAction>
#include <QStyle>

#include "platform/db/field.h"
#include "platform/text/format_settings.h"
#include "platform/ui/calendar_popup.h"

// Each control reports edits through OperatorChanged and gives its field's text in FieldText; the
// date and number boxes also parse their text back in WriteField. The rest is left to TDBControl.
TDBEdit::TDBEdit(QWidget* parent) : TDBControl(parent) {
  // textEdited comes only from the user's editing, not from setText, so showing a field does not
  // count as a change.
  connect(this, &QLineEdit::textEdited, [this] { OperatorChanged(); });
}

QString TDBEdit::FieldText(TField& field) {
  // Set anew for each field shown, because a shorter limit left from another field would cut the
  // text.
  setMaxLength(field.DataType() == ftString && field.Size() > 0 ? field.Size() : 32767);
  return TDBControl::FieldText(field);
}

TDBComboBox::TDBComboBox(QWidget* parent) : TDBControl(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Unlike textEdited, this signal also fires when code changes the text.
  connect(this, &QComboBox::editTextChanged, [this] { OperatorChanged(); });
}

void TDBComboBox::SetItems(const std::vector<std::string>& items) {
  // clear empties the edit text and adding items can select the first one, so the shown text is
  // kept and put back.
  const QString shown = currentText();
  QStringList list;
  for (const std::string& item : items) list << QAnsi(item);
  clear();
  addItems(list);
  SetControlText(shown);
}

TDBMemo::TDBMemo(QWidget* parent) : TDBControl(parent) {
  connect(this, &QPlainTextEdit::textChanged, [this] { OperatorChanged(); });
}

// A memo's display text in a grid is a marker; the box shows the text.
QString TDBMemo::FieldText(TField& field) { return QAnsi(field.AsString()); }

TDBDateEdit::TDBDateEdit(QWidget* parent) : TDBControl(parent) {
  connect(this, &QLineEdit::textEdited, [this] { OperatorChanged(); });
  QAction* calendar = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  connect(calendar, &QAction::triggered, [this] { ShowCalendar(); });
}

QString TDBDateEdit::FieldText(TField& field) {
  return field.IsNull() ? QString() : QAnsi(DateToStr(field.AsDateTime()));
}

void TDBDateEdit::WriteField(TField& field) {
  const std::string typed = AnsiOf(text().trimmed());
  // Empty text is written as the value 0 and never reaches StrToDate.
  field.SetAsDateTime(typed.empty() ? 0 : StrToDate(typed));
}

// A calendar under the box; the picked day replaces the text as if typed.
void TDBDateEdit::ShowCalendar() {
  PopUpCalendar(*this, [this](TDateTime picked) {
    // setText sends no textEdited, so the change is announced to the link first; if that is
    // refused, the text stays.
    if (!FLink.BeginChange()) return;
    setText(QAnsi(DateToStr(picked)));
  });
}

TDBNumberEdit::TDBNumberEdit(QWidget* parent) : TDBControl(parent) {
  setAlignment(Qt::AlignRight);
  connect(this, &QLineEdit::textEdited, [this] { OperatorChanged(); });
}

QString TDBNumberEdit::FieldText(TField& field) {
  return field.IsNull() ? QString() : QAnsi(FormatFloat(",0.00", field.AsFloat()));
}

void TDBNumberEdit::WriteField(TField& field) {
  std::string typed = AnsiOf(text().trimmed());
  // FieldText shows grouped digits, so the separators must go before parsing: with "." for
  // thousands and "," for decimals, "1.234,50" becomes "1234,50". Empty text clears the field
  // instead of storing zero.
  std::erase(typed, FormatSettings().ThousandSeparator);
  if (typed.empty())
    field.Clear();
  else
    field.SetAsFloat(StrToFloat(typed));
}
