// What the entry boxes let the operator type: a key filter that passes the
// backspace key and a set of characters and drops any other character with
// the default beep, and the letter case a box turns typed letters into.
#pragma once

#include <QObject>
#include <QValidator>
#include <string>

class QWidget;

inline constexpr char kDigitKeys[] = "0123456789";
inline constexpr char kTelephoneKeys[] = "0123456789()-";
inline constexpr char kReferenceTelephoneKeys[] = "0123456789()-/";
inline constexpr char kPostalCodeKeys[] = "0123456789(-.";

class TKeyFilter : public QObject {
public:
  // Filters what is typed into the box (and into the text part of a
  // drop-down box); the filter belongs to the box.
  static void Install(QWidget* box, const char* allowed);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TKeyFilter(QObject* owner, const char* allowed) : QObject(owner), FAllowed(allowed) {}
  std::string FAllowed;
};

// Typed letters, or a pasted text, in capitals or in small letters.
class TLetterCase : public QValidator {
public:
  enum TCase { Upper, Lower };
  TLetterCase(TCase letterCase, QObject* parent) : QValidator(parent), FCase(letterCase) {}
  State validate(QString& input, int&) const override;

private:
  TCase FCase;
};
