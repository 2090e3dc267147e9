// The application-wide error box: an exception out of a guarded signal
// handler or out of an event function is shown through the dialog service,
// the rest of the handler is skipped and the program goes on handling events.
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "platform/sys/exception.h"
#include "platform/ui/scripted_dialog_service.h"

namespace {

// Throws the kind of exception its counter asks for, then goes on.
void Step(int count, std::vector<std::string>& done) {
  done.push_back("antes " + std::to_string(count));
  if (count == 1) throw Exception("Unable to write to /tmp/x.ini");
  if (count == 2) throw std::runtime_error("out of range");
  if (count == 3) throw 42;
  done.push_back("depois " + std::to_string(count));
}

const std::vector<std::string> Done = {"antes 1", "antes 2", "antes 3", "antes 4", "depois 4"};
const std::vector<std::string> Shown = {"Unable to write to /tmp/x.ini", "out of range", "Unknown exception"};

std::vector<std::string> ErrorTexts(const TScriptedDialogService& dialogs) {
  std::vector<std::string> texts;
  for (const auto& shown : dialogs.Shown()) {
    EXPECT_EQ(shown.Kind, TScriptedDialogService::TKind::Error);
    texts.push_back(shown.Text);
  }
  return texts;
}

TEST(Application, AGuardedHandlersExceptionGoesToTheErrorBox) {
  TScriptedDialogService dialogs;
  SetDialogService(&dialogs);
  QPushButton button("Gravar");
  button.show();
  std::vector<std::string> done;
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, Guarded([&] { Step(++clicks, done); }));
  for (int i = 0; i < 4; ++i) QTest::mouseClick(&button, Qt::LeftButton);
  SetDialogService(nullptr);
  EXPECT_EQ(done, Done);
  EXPECT_EQ(ErrorTexts(dialogs), Shown);
}

// An object whose event function fails as a window's overridden one might.
class TFailingObject : public QObject {
public:
  std::vector<std::string> Done;
  int Count = 0;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    Step(++Count, Done);
    return true;
  }
};

TEST(Application, AnEventFunctionsExceptionGoesToTheErrorBox) {
  ASSERT_NE(dynamic_cast<TApplication*>(QApplication::instance()), nullptr);
  TScriptedDialogService dialogs;
  SetDialogService(&dialogs);
  TFailingObject object;
  for (int i = 0; i < 4; ++i) {
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&object, &event);
  }
  SetDialogService(nullptr);
  EXPECT_EQ(object.Done, Done);
  EXPECT_EQ(ErrorTexts(dialogs), Shown);
}

}  // namespace
