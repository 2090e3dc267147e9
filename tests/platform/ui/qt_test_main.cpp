// The main of the Qt tests: one TApplication on the offscreen platform for
// the whole run, then every test.
#include <gtest/gtest.h>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  app.setApplicationName("Solvaris");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
