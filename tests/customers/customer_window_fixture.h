// The customer windows under test, opened from the register window as the
// operator opens them: a window is modal, so what the test does in it runs
// from the event loop while the window shows; typing goes through the
// boxes' key handling.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/db/field.h"
#include "platform/text/ansi.h"
#include "tests/app/register_fixture.h"

class TCustomerWindowTest : public TRegisterTest {
protected:
  // Opens window through open and runs act while it shows; a window that act
  // leaves open is a failure, and is cancelled so that the test goes on.
  static void WhileShown(QDialog& window, const std::function<void()>& open, const std::function<void()>& act) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      shown = window.isVisible();
      if (shown) act();
      if (window.isVisible()) {
        ADD_FAILURE() << "the window stayed open";
        window.reject();
      }
    });
    open();
    EXPECT_TRUE(shown) << "the window did not show";
  }

  // Types into a box as the operator does, after emptying it (all of it
  // selected and deleted). QTest knows keys for ASCII characters only; an
  // accented letter comes as its text.
  static void Type(QWidget* box, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(box))
      combo->lineEdit()->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(box))
      edit->selectAll();
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
      memo->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(box, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }

  static QString Shown(QWidget* box) {
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) return memo->toPlainText();
    return static_cast<QLineEdit*>(box)->text();
  }

  // A field of the register's current row, as UTF-8.
  std::string Field(const char* column) { return AnsiToUtf8(Form->EasyQuery1.FieldByName(column).AsString()); }

  int Beeps() const {
    int beeps = 0;
    for (const auto& shown : Dialogs.Shown()) beeps += shown.Kind == TScriptedDialogService::TKind::Beep;
    return beeps;
  }
};
