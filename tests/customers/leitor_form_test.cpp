// The PDF viewer window on a one-page PDF written by the test itself, and on
// a file that is not a PDF.
#include "customers/leitor_form.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <fstream>

#include "platform/sys/temp_dir.h"
#include "platform/ui/scripted_dialog_service.h"

namespace {

void WriteOnePagePdf(const std::string& file) {
  QPdfWriter writer(QString::fromStdString(file));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(72);
  QPainter painter(&writer);
  QFont font("DejaVu Sans");
  font.setPixelSize(28);
  painter.setFont(font);
  painter.drawText(QRect(40, 40, 500, 60), QString::fromUtf8("Contrato de empréstimo"));
  painter.drawRect(40, 120, 500, 300);
  painter.drawText(QRect(60, 140, 460, 40), "CPF 123.456.789-09");
}

class TLeitorFormTest : public ::testing::Test {
protected:
  void SetUp() override { SetDialogService(&Dialogs); }
  void TearDown() override { SetDialogService(nullptr); }
  TTempDir Folder;
  TScriptedDialogService Dialogs;
};

TEST_F(TLeitorFormTest, APdfFileIsShownInTheWindow) {
  const std::string file = Folder.File("contrato.pdf");
  WriteOnePagePdf(file);
  TLeitorForm viewer;
  EXPECT_EQ(viewer.windowTitle(), "Leitor de Acrobat Reader (PD");
  EXPECT_EQ(viewer.size(), QSize(984, 811));
  viewer.SetSrc(file);
  viewer.show();
  ASSERT_NE(viewer.AcroPDF1->document(), nullptr);
  EXPECT_EQ(viewer.AcroPDF1->document()->pageCount(), 1);
  EXPECT_TRUE(Dialogs.Shown().empty());
  // The page is drawn by a renderer of its own: the picture is taken once
  // the text is on the screen.
  const auto drawn = [&] {
    const QImage picture = viewer.grab().toImage();
    for (int y = 0; y < picture.height(); y += 2)
      for (int x = 0; x < picture.width(); x += 2)
        if (qGray(picture.pixel(x, y)) < 64) return true;
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(drawn, 10000));
  const std::filesystem::path folder = SOLVARIS_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(viewer.grab().save(QString::fromStdString((folder / "pdf-viewer.png").string())));

  viewer.SetSrc("");  // an empty path shows nothing
  EXPECT_EQ(viewer.AcroPDF1->document()->pageCount(), 0);
}

TEST_F(TLeitorFormTest, AFileThatIsNotAPdfIsReported) {
  const std::string file = Folder.File("nota.pdf");
  std::ofstream(file) << "texto simples";
  TLeitorForm viewer;
  viewer.SetSrc(file);
  ASSERT_EQ(Dialogs.Shown().size(), 1u);
  EXPECT_EQ(Dialogs.Shown()[0].Kind, TScriptedDialogService::TKind::Error);
  EXPECT_NE(Dialogs.Shown()[0].Text.find(file), std::string::npos);
}

}  // namespace
