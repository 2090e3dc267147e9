// The data-aware controls on a real dataset: the grid reads only the rows it
// shows and follows the current row both ways, with its row colours; the
// bound boxes show the current row, keep typing only while the row is being
// edited and write it when the row is posted; a column's width follows its
// characters; the group of choices; the balloon hint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QRadioButton>
#include <QTest>

#include "engine/access/easy_database.h"
#include "engine/access/rude_vivor.h"
#include "platform/ui/balloon_hint.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_radio_group.h"
#include "platform/ui/scripted_dialog_service.h"
#include "platform/sys/calendar.h"
#include "platform/text/format_settings.h"
#include "tests/support/pinned_locale.h"

namespace {

// An in-memory table of numbered customers.
class TDataAwareTest : public ::testing::Test {
protected:
  void SetUp() override {
    Database.SetDatabaseName("Memory");
    Database.Open();
    Table.SetDatabaseName("Memory");
    Table.SetTableName("CLIENTES");
    Table.FieldDefs().Add("NOME", ftString, 20);
    Table.FieldDefs().Add("VALOR", ftCurrency);
    Table.FieldDefs().Add("NASCIMENTO", ftDate);
    Table.FieldDefs().Add("OBS", ftMemo);
    Table.CreateTable();
    Table.Open();
    Source.AutoEdit = false;
    Source.SetDataSet(&Table);
  }
  void TearDown() override {
    Source.SetDataSet(nullptr);
    Table.Close();
    Table.DeleteTable();
  }
  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) Table.AppendRecord({"CLIENTE " + std::to_string(i), double(i)});
    Table.First();
  }

  TEasyDatabase Database;
  TRudeVivor Table;
  TDataSource Source;
};

TEST_F(TDataAwareTest, TheGridReadsOnlyTheRowsItShows) {
  AddRows(3000);
  TDBGrid grid;
  grid.resize(400, 300);
  grid.SetDataSource(&Source);
  grid.show();
  QApplication::processEvents();
  TDBGridModel& model = grid.Model();
  EXPECT_EQ(model.rowCount(), 3000);
  EXPECT_EQ(model.columnCount(), 4);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "NOME");
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "CLIENTE 1");
  EXPECT_EQ(model.data(model.index(2999, 0), Qt::DisplayRole).toString(), "CLIENTE 3000");
  EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(), "(memo)");
  grid.scrollToBottom();
  QApplication::processEvents();
  EXPECT_LE(model.RowsRead(), 6 * TDBGridModel::kBlockRows);
  // Reading moved the dataset and put it back.
  EXPECT_EQ(Table.RecNo(), 1);
  EXPECT_EQ(Table.FieldByName("NOME").AsString(), "CLIENTE 1");
  // Odd record numbers are aqua, even ones white.
  EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 255));
  EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(model.data(model.index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 255));
}

TEST_F(TDataAwareTest, TheGridAndTheDatasetFollowEachOther) {
  AddRows(50);
  TDBGrid grid;
  grid.SetDataSource(&Source);
  grid.show();
  TDBGridModel& model = grid.Model();
  EXPECT_EQ(model.CurrentRow(), 0);
  EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString(QChar(0x25B6)));
  Table.SetRecNo(40);
  EXPECT_EQ(model.CurrentRow(), 39);
  EXPECT_EQ(grid.currentIndex().row(), 39);
  EXPECT_TRUE(grid.selectionModel()->isRowSelected(39, {}));
  grid.setCurrentIndex(model.index(7, 0));
  EXPECT_EQ(Table.RecNo(), 8);
  EXPECT_EQ(Table.FieldByName("NOME").AsString(), "CLIENTE 8");
  // A posted change shows at once; a closed dataset shows nothing.
  Table.Edit();
  Table.FieldByName("NOME").SetAsString("OUTRO NOME");
  Table.Post();
  EXPECT_EQ(model.data(model.index(7, 0), Qt::DisplayRole).toString(), "OUTRO NOME");
  Table.AppendRecord({"NOVO"});
  EXPECT_EQ(model.rowCount(), 51);
  // Ctrl+Delete asks first.
  TScriptedDialogService dialogs;
  SetDialogService(&dialogs);
  dialogs.QueueAnswer(TDialogAnswer::No);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(model.rowCount(), 51);
  dialogs.QueueAnswer(TDialogAnswer::Yes);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  SetDialogService(nullptr);
  EXPECT_EQ(model.rowCount(), 50);
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  Table.Close();
  EXPECT_EQ(model.rowCount(), 0);
  Table.Open();
  EXPECT_EQ(model.rowCount(), 50);
}

// A column is as wide as its characters: a wide string of 60 bytes holds
// 30 of them, as many as the 30-character string beside it.
TEST(DBGridColumns, AWideStringIsSizedByItsCharactersNotItsBytes) {
  TEasyDatabase database;
  database.SetDatabaseName("Memory");
  database.Open();
  TRudeVivor table;
  table.SetDatabaseName("Memory");
  table.SetTableName("LARGURAS");
  table.FieldDefs().Add("A", ftString, 30);
  table.FieldDefs().Add("W", ftWideString, 60);
  table.CreateTable();
  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  TDBGrid grid;
  grid.SetDataSource(&source);
  EXPECT_EQ(table.FieldByName("W").Size(), 60);
  EXPECT_EQ(grid.columnWidth(1), grid.columnWidth(0));
  source.SetDataSet(nullptr);
  table.Close();
  table.DeleteTable();
}

TEST_F(TDataAwareTest, BoundBoxesKeepTypingOnlyWhileTheRowIsEdited) {
  TPinnedLocale locale("pt_BR.UTF-8");
  AddRows(2);
  Table.Edit();
  Table.FieldByName("NASCIMENTO").SetAsDateTime(DateTimeFromParts(EncodeDayNumber(1980, 5, 17), 0));
  Table.FieldByName("VALOR").SetAsFloat(1234.5);
  Table.FieldByName("OBS").SetAsString("primeira linha\nsegunda");
  Table.Post();
  TDBEdit name;
  TDBNumberEdit amount;
  TDBDateEdit birth;
  TDBMemo memo;
  TDBComboBox choice;
  name.SetDataSource(&Source);
  name.SetDataField("NOME");
  amount.SetDataSource(&Source);
  amount.SetDataField("VALOR");
  birth.SetDataSource(&Source);
  birth.SetDataField("NASCIMENTO");
  memo.SetDataSource(&Source);
  memo.SetDataField("OBS");
  choice.SetDataSource(&Source);
  choice.SetDataField("NOME");
  choice.SetItems({"ANA", "BRUNO"});
  EXPECT_EQ(name.text(), "CLIENTE 1");
  EXPECT_EQ(name.maxLength(), 20);
  EXPECT_EQ(amount.text(), "1.234,50");
  EXPECT_EQ(birth.text(), "17/05/1980");
  EXPECT_EQ(memo.toPlainText(), "primeira linha\nsegunda");
  EXPECT_EQ(choice.currentText(), "CLIENTE 1");
  Table.Next();
  EXPECT_EQ(name.text(), "CLIENTE 2");
  EXPECT_EQ(amount.text(), "2,00");
  EXPECT_EQ(birth.text(), "");

  // Browsing without AutoEdit: what is typed goes away.
  name.show();
  QTest::keyClicks(&name, "X");
  EXPECT_EQ(name.text(), "CLIENTE 2");
  EXPECT_EQ(Table.State(), dsBrowse);

  Table.Edit();
  name.setText("");
  QTest::keyClicks(&name, "BEATRIZ");
  amount.setText("");
  QTest::keyClicks(&amount, "2.500,75");
  birth.setText("");
  QTest::keyClicks(&birth, "01/02/1999");
  Table.Post();
  EXPECT_EQ(Table.FieldByName("NOME").AsString(), "BEATRIZ");
  EXPECT_DOUBLE_EQ(Table.FieldByName("VALOR").AsFloat(), 2500.75);
  EXPECT_EQ(DateToStr(Table.FieldByName("NASCIMENTO").AsDateTime()), "01/02/1999");

  // An empty date box writes 0, an empty number box nothing.
  Table.Edit();
  birth.setText("");
  QTest::keyClicks(&birth, " ");
  amount.setText("");
  QTest::keyClicks(&amount, " ");
  Table.Post();
  EXPECT_EQ(Table.FieldByName("NASCIMENTO").AsDateTime(), 0);
  EXPECT_TRUE(Table.FieldByName("VALOR").IsNull());

  // With AutoEdit, typing starts editing.
  Source.AutoEdit = true;
  QTest::keyClicks(&name, "!");
  EXPECT_EQ(Table.State(), dsEdit);
  Table.Post();
  EXPECT_EQ(Table.FieldByName("NOME").AsString(), "BEATRIZ!");
}

TEST_F(TDataAwareTest, ARadioGroupMarksTheStoredChoiceAndKeepsAPickOnlyWhileEditing) {
  for (const char* name : {"N", "V", "X"}) Table.AppendRecord({name});
  Table.First();
  TDBRadioGroup group(" Situa\u00E7\u00E3o ");
  group.SetDataSource(&Source);
  group.SetDataField("NOME");
  group.SetChoices({"&Novo", "&Vigor"}, {"N", "V"});
  int clicks = 0;
  group.OnClick = [&](int) { ++clicks; };
  group.show();
  // The stored value marks its choice; one that no choice stands for marks none.
  for (const auto& [row, marked] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, -1}, std::pair{0, 0}}) {
    Table.SetRecNo(row + 1);
    EXPECT_EQ(group.ItemIndex(), marked) << row;
  }
  // Browsing: a pick goes back to the stored choice, or to none.
  for (const auto& [row, marked] : {std::pair{1, 0}, std::pair{3, -1}}) {
    Table.SetRecNo(row);
    QTest::mouseClick(group.Choice(1), Qt::LeftButton);
    EXPECT_EQ(group.ItemIndex(), marked) << row;
    EXPECT_EQ(Table.State(), dsBrowse);
  }
  EXPECT_EQ(clicks, 0);
  Table.First();
  // Editing: the pick is the field's value when the row is posted.
  Table.Edit();
  QTest::mouseClick(group.Choice(1), Qt::LeftButton);
  EXPECT_EQ(group.ItemIndex(), 1);
  Table.Post();
  EXPECT_EQ(Table.FieldByName("NOME").AsString(), "V");
  EXPECT_EQ(clicks, 1);  // only the pick that was kept
}

TEST(BalloonHint, AToolTipShowsAsABalloonAndGoesWithTheMouse) {
  TBalloonHint::Install();
  QWidget control;
  control.setToolTip("Informações sobre o Programa");
  control.show();
  QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), control.mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(&control, &help);
  TBalloonWindow* balloon = TBalloonHint::Shown();
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->isVisible());
  const std::filesystem::path folder = SOLVARIS_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(balloon->grab().save(QString::fromStdString((folder / "balloon-hint.png").string())));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&control, &leave);
  EXPECT_EQ(TBalloonHint::Shown(), nullptr);
}

}  // namespace
