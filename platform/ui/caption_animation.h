// TCaptionAnimation: a window caption typed out one letter at a time while
// the window is shown, held complete for a moment, then typed again, as the
// about and viewer windows announce themselves. Between shows the window
// keeps its own caption.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

class TCaptionAnimation : public QObject {
  Q_OBJECT

public:
  TCaptionAnimation(QWidget* window, const QString& text);
  // One step: the next letter, or the pause after the last one.
  void Step();

  // Steps the complete text stays before it is typed again.
  static constexpr int kHoldSteps = 12;
  static constexpr int kStepMilliseconds = 120;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* FWindow;
  QString FText;
  QString FCaption;  // the window's own caption, back when it hides
  QTimer* FTimer;
  int FStep = 0;
};
