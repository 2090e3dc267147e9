// TCaptionAnimation: the typed-out window caption.
#include "platform/ui/caption_animation.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

// Retitles the window from a timer started when it is shown and stopped when it hides; the event
// filter saves the window's own title before the first step and puts it back afterwards.
TCaptionAnimation::TCaptionAnimation(QWidget* window, const QString& text)
    : QObject(window), FWindow(window), FText(text), FTimer(new QTimer(this)) {
  FTimer->setInterval(kStepMilliseconds);
  connect(FTimer, &QTimer::timeout, this, &TCaptionAnimation::Step);
  window->installEventFilter(this);
}

void TCaptionAnimation::Step() {
  // For a text of 5 letters the counter runs from 0 to 16: left returns the whole text from 5 on,
  // and 0 blanks it.
  FStep = (FStep + 1) % (static_cast<int>(FText.size()) + kHoldSteps);
  FWindow->setWindowTitle(FText.left(FStep));
}

bool TCaptionAnimation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FWindow && event->type() == QEvent::Show) {
    FCaption = FWindow->windowTitle();
    FStep = 0;
    FTimer->start();
  } else if (watched == FWindow && event->type() == QEvent::Hide) {
    FTimer->stop();
    FWindow->setWindowTitle(FCaption);
  }
  return false;
}
