// The typed-out caption: one more letter a step while the window shows, the
// whole text held, typed again; the window's own caption back when it hides.
#include "platform/ui/caption_animation.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

TEST(CaptionAnimation, TypesTheTextWhileTheWindowShows) {
  QWidget window;
  window.setWindowTitle("Inform");
  TCaptionAnimation animation(&window, "Sobre");
  window.show();
  std::vector<std::string> captions;
  for (int i = 0; i < 5 + TCaptionAnimation::kHoldSteps + 2; ++i) {
    animation.Step();
    captions.push_back(window.windowTitle().toStdString());
  }
  std::vector<std::string> expected = {"S", "So", "Sob", "Sobr"};
  expected.insert(expected.end(), TCaptionAnimation::kHoldSteps, "Sobre");
  expected.insert(expected.end(), {"", "S", "So"});
  EXPECT_EQ(captions, expected);
  window.hide();
  EXPECT_EQ(window.windowTitle(), "Inform");
}

}  // namespace
