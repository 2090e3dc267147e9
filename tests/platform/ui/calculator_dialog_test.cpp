// The calculator: a table of key sequences pressed on its buttons, the
// keyboard, the separator of the locale, and a screenshot.
#include "platform/ui/calculator_dialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "tests/support/pinned_locale.h"

namespace {

// The multiply and divide buttons are captioned with the signs × (U+00D7) and ÷ (U+00F7), so '*'
// and '/' are translated before the captions are compared; any other key must equal its caption
// exactly. The result is null when no button matches, which the separator test uses to show that a
// button is absent.
QPushButton* ButtonFor(TCalculatorDialog& calculator, QChar key) {
  const QString caption = key == '*' ? QString(QChar(0x00D7)) : key == '/' ? QString(QChar(0x00F7)) : QString(key);
  for (QPushButton* button : calculator.findChildren<QPushButton*>())
    if (button->text() == caption) return button;
  return nullptr;
}

// A key without a button ends this helper at once, leaving the later keys unpressed; the assertion
// returns only from here, so the calling test still goes on to its own checks.
void Click(TCalculatorDialog& calculator, const QString& keys) {
  for (QChar key : keys) {
    QPushButton* button = ButtonFor(calculator, key);
    ASSERT_NE(button, nullptr) << "no button for " << key.toLatin1();
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

TEST(CalculatorDialog, ComputesKeySequences) {
  TPinnedLocale locale("pt_BR.UTF-8");
  // Operators apply strictly from left to right: "2+3*4=" is (2+3)*4 = 20, not 14. A second
  // separator is ignored ("1,2,3" shows 1,23), a later operator replaces a pending one ("2+*5=" is
  // 2*5), and a digit after "=" or an error starts a new number.
  const std::pair<const char*, const char*> cases[] = {
      {"", "0"},           {"12+3=", "15"},        {"7/2=", "3,5"},      {"2+3*4=", "20"},
      {"9-12=", "-3"},     {"1,5+1,5=", "3"},      {"0,1+0,2=", "0,3"},  {"1,2,3", "1,23"},
      {"007", "7"},        {"2+*5=", "10"},        {"10/4=*2=", "5"},    {"12+3=4", "4"},
      {"5/0=", "Erro"},    {"5/0=7+1=", "8"},      {"12+3C", "0"},       {"12+3C4=", "4"},
      {",5*2=", "1"},      {"3*", "3"},            {"3*4+", "12"},
  };
  for (const auto& [keys, shown] : cases) {
    TCalculatorDialog calculator;
    Click(calculator, QString(keys));
    EXPECT_EQ(calculator.DisplayText().toStdString(), shown) << keys;
  }
}

TEST(CalculatorDialog, TakesKeysAndTheLocalesSeparator) {
  TPinnedLocale locale("en_US.UTF-8");
  TCalculatorDialog calculator;
  EXPECT_EQ(calculator.windowTitle(), "Calculadora");
  EXPECT_NE(ButtonFor(calculator, '.'), nullptr);
  EXPECT_EQ(ButtonFor(calculator, ','), nullptr);
  calculator.show();
  // The keys go to the dialog, not to a button. Return and Enter are separate Qt keys and both
  // must act as "=". The "1" typed after the result 10 starts a new number, so the second result
  // is 1/8 and not 101/8.
  QTest::keyClicks(&calculator, "2.5*4");
  QTest::keyClick(&calculator, Qt::Key_Return);
  EXPECT_EQ(calculator.DisplayText(), "10");
  QTest::keyClicks(&calculator, "1/8");
  QTest::keyClick(&calculator, Qt::Key_Enter);
  EXPECT_EQ(calculator.DisplayText(), "0.125");
}

TEST(CalculatorDialog, Screenshot) {
  TPinnedLocale locale("pt_BR.UTF-8");
  TCalculatorDialog calculator;
  calculator.show();
  Click(calculator, "1234,5");
  const std::filesystem::path folder = SOLVARIS_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  const QString file = QString::fromStdString((folder / "calculator.png").string());
  // Stops here when saving fails, because file_size throws for a file that does not exist.
  ASSERT_TRUE(calculator.grab().save(file));
  EXPECT_GT(std::filesystem::file_size(file.toStdString()), 1000u);
}

}  // namespace
