// Data-aware controls: edit boxes, drop-down boxes, a memo box, a date box
// and a number box, each bound to one field of a data source's dataset
// through a TFieldDataLink. A control shows the current row's value and
// follows every move; what the operator types is kept only while the dataset
// is being edited or inserted (or when the source's AutoEdit lets typing
// start editing), otherwise the field's value comes back at once. The typed
// value goes into the field when the dataset asks for it (posting) or when
// the control loses the focus; a value the field cannot take raises, and the
// error box shows it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "platform/ui/field_data_link.h"
#include "platform/ui/qt_text.h"

// What every bound control shares: the link and the guard that tells the
// operator's changes from the control's own display of the field.
template <class TWidget>
class TDBControl : public TWidget {
public:
  explicit TDBControl(QWidget* parent = nullptr) : TWidget(parent) {
    FLink.OnDataChange = [this] { ShowField(); };
    FLink.OnUpdateData = [this] { WriteField(*FLink.Field()); };
  }
  // The link outlives the derived parts; it must not call back into them.
  ~TDBControl() override {
    FLink.OnDataChange = nullptr;
    FLink.OnUpdateData = nullptr;
  }

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FLink.SetDataSource(source); }
  const std::string& DataField() const { return FLink.FieldName(); }
  void SetDataField(const std::string& fieldName) { FLink.SetFieldName(fieldName); }
  TField* Field() const { return FLink.Field(); }

protected:
  // The control's text for the field's value, and the field's value from
  // the control's text.
  virtual QString FieldText(TField& field);
  virtual void WriteField(TField& field);
  virtual QString ControlText() const = 0;
  virtual void SetControlText(const QString& text) = 0;

  // The operator changed the text: keep it when editing may start (starting
  // shows the row again, so the typed text is put back), else show the
  // field again.
  void OperatorChanged() {
    if (FShowing) return;
    const QString typed = ControlText();
    if (!FLink.BeginChange()) return FLink.Reset();
    if (ControlText() != typed) {
      FShowing = true;
      SetControlText(typed);
      FShowing = false;
    }
  }
  void focusOutEvent(QFocusEvent* event) override {
    TWidget::focusOutEvent(event);
    if (FLink.Modified()) FLink.UpdateRecord();
  }

  TFieldDataLink FLink;

private:
  void ShowField() {
    FShowing = true;
    SetControlText(FLink.Field() ? FieldText(*FLink.Field()) : QString());
    FShowing = false;
  }
  bool FShowing = false;
};

template <class TWidget>
QString TDBControl<TWidget>::FieldText(TField& field) {
  return QAnsi(field.DisplayText());
}

template <class TWidget>
void TDBControl<TWidget>::WriteField(TField& field) {
  field.SetAsString(AnsiOf(ControlText()));
}

// A one-line edit box; a text field's size limits what can be typed.
class TDBEdit : public TDBControl<QLineEdit> {
public:
  explicit TDBEdit(QWidget* parent = nullptr);

protected:
  QString FieldText(TField& field) override;
  QString ControlText() const override { return text(); }
  void SetControlText(const QString& value) override { setText(value); }
};

// An editable drop-down box whose list holds the offered values; the value
// is the box's text.
class TDBComboBox : public TDBControl<QComboBox> {
public:
  explicit TDBComboBox(QWidget* parent = nullptr);
  // The offered values, ANSI text.
  void SetItems(const std::vector<std::string>& items);

protected:
  QString ControlText() const override { return currentText(); }
  void SetControlText(const QString& value) override { setEditText(value); }
};

// A memo box for a text of any length.
class TDBMemo : public TDBControl<QPlainTextEdit> {
public:
  explicit TDBMemo(QWidget* parent = nullptr);

protected:
  QString FieldText(TField& field) override;
  QString ControlText() const override { return toPlainText(); }
  void SetControlText(const QString& value) override { setPlainText(value); }
};

// A date box: the date in the locale's short date format, with a calendar
// to pick it from. An empty box writes the value 0 (30 December 1899).
class TDBDateEdit : public TDBControl<QLineEdit> {
public:
  explicit TDBDateEdit(QWidget* parent = nullptr);

protected:
  QString FieldText(TField& field) override;
  void WriteField(TField& field) override;
  QString ControlText() const override { return text(); }
  void SetControlText(const QString& value) override { setText(value); }

private:
  void ShowCalendar();
};

// A number box for amounts: shown with two decimals and digit grouping
// (",0.00"), typed with or without the grouping; an empty box writes null.
class TDBNumberEdit : public TDBControl<QLineEdit> {
public:
  explicit TDBNumberEdit(QWidget* parent = nullptr);

protected:
  QString FieldText(TField& field) override;
  void WriteField(TField& field) override;
  QString ControlText() const override { return text(); }
  void SetControlText(const QString& value) override { setText(value); }
};
