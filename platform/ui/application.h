// TApplication: the program's QApplication. Its notify catches every
// exception an event handler lets through and shows the message in an error
// box through the dialog service, as the original's standard error box did:
// the rest of the interrupted command is skipped and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
