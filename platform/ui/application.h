// TApplication: the program's QApplication. Its notify catches every
// exception an event handler lets through and shows the message in an error
// box through the dialog service, as the original's standard error box did:
// the rest of the interrupted command is skipped and the program goes on.
//
// Qt's own libraries are built without exception support, so an exception
// that unwinds through a Qt frame skips that frame's clean-up (a signal
// emission, a button's click). Handlers connected to signals are therefore
// wrapped in Guarded, which shows the error box before the exception reaches
// Qt; notify is the net for overridden event functions.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Show the exception being handled in the error box; call it only inside a
// catch block.
void ShowCurrentException();

// A signal handler that shows its exceptions in the error box instead of
// letting them into Qt: connect(button, &QPushButton::clicked, Guarded([&] { ... })).
// The handler takes no arguments; Qt drops the signal's.
template <class F> auto Guarded(F handler) {
  return [handler] {
    try {
      handler();
    } catch (...) {
      ShowCurrentException();
    }
  };
}
