// solvaris: the customer register. Builds the application and its windows
// and runs the message loop until the register window ends it.
#include "app/main_form.h"
#include "platform/ui/application.h"
#include "platform/ui/balloon_hint.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.setApplicationName("Solvaris");
  TBalloonHint::Install();
  TMainForm mainForm;
  mainForm.showMaximized();
  return app.exec();
}
