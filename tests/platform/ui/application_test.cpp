// The application-wide error box: an exception out of an event handler is
// shown through the dialog service, the rest of the handler is skipped and
// the program goes on handling events.
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "platform/sys/exception.h"
#include "platform/ui/scripted_dialog_service.h"

namespace {

TEST(Application, AnExceptionOfAnEventHandlerGoesToTheErrorBox) {
  ASSERT_NE(dynamic_cast<TApplication*>(QApplication::instance()), nullptr);
  TScriptedDialogService dialogs;
  SetDialogService(&dialogs);

  QPushButton button("Gravar");
  button.show();
  std::vector<std::string> done;
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    ++clicks;
    done.push_back("antes " + std::to_string(clicks));
    if (clicks == 1) throw Exception("Unable to write to /tmp/x.ini");
    if (clicks == 2) throw std::runtime_error("out of range");
    if (clicks == 3) throw 42;
    done.push_back("depois " + std::to_string(clicks));
  });
  for (int i = 0; i < 4; ++i) QTest::mouseClick(&button, Qt::LeftButton);
  SetDialogService(nullptr);

  EXPECT_EQ(done, (std::vector<std::string>{"antes 1", "antes 2", "antes 3", "antes 4", "depois 4"}));
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[0].Kind, TScriptedDialogService::TKind::Error);
  EXPECT_EQ(dialogs.Shown()[0].Text, "Unable to write to /tmp/x.ini");
  EXPECT_EQ(dialogs.Shown()[1].Text, "out of range");
  EXPECT_EQ(dialogs.Shown()[2].Text, "Unknown exception");
}

}  // namespace
