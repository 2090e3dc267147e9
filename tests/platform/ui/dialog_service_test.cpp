// The scripted dialog service: answers in queue order, records what was
// shown, and refuses a dialog nobody scripted; installing it replaces the
// process's service.
#include "platform/ui/scripted_dialog_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

using TKind = TScriptedDialogService::TKind;

TEST(ScriptedDialogService, AnswersFromTheQueueAndRecordsEveryDialog) {
  TScriptedDialogService dialogs;
  // The installed service is a local object, so it has to be uninstalled with a null pointer
  // before this test returns; otherwise the process would keep a pointer to a destroyed object.
  SetDialogService(&dialogs);
  dialogs.QueueAnswer(TDialogAnswer::No);
  dialogs.QueuePath(std::filesystem::path("/srv/Solvaris.edb"));
  // An empty path stands for a dialog the user cancelled, and ChooseFolder below hands it back as
  // nullopt.
  dialogs.QueuePath(std::nullopt);
  dialogs.QueueAnswer(TDialogAnswer::Cancel);

  // Message and Beep are recorded but take nothing from the queue: six dialogs are shown for four
  // queued replies.
  DialogService().Message(TMessageKind::Warning, "Verifique os Diret\xF3rios de Origem e Destino");
  EXPECT_EQ(DialogService().Question("Deseja mesmo sair ?", "Aten\xE7\xE3o..."), TDialogAnswer::No);
  EXPECT_EQ(DialogService().OpenFile({"Configurar Servidor", "/", "Solvaris.edb", ""}), "/srv/Solvaris.edb");
  EXPECT_EQ(DialogService().ChooseFolder("Selecione a pasta de Origem"), std::nullopt);
  DialogService().Beep();
  EXPECT_EQ(DialogService().Question("Salvar?", "T", true), TDialogAnswer::Cancel);
  SetDialogService(nullptr);

  EXPECT_TRUE(dialogs.AllAnswersUsed());
  // File and folder dialogs leave Text empty; what they were asked with is checked below through
  // Title and Folder.
  const std::vector<std::pair<TKind, std::string>> expected = {
      {TKind::Warning, "Verifique os Diret\xF3rios de Origem e Destino"},
      {TKind::Question, "Deseja mesmo sair ?"},
      {TKind::OpenFile, ""},
      {TKind::Folder, ""},
      {TKind::Beep, ""},
      {TKind::Question, "Salvar?"}};
  // The sizes must match before the loop and the fixed indexes below may read Shown().
  ASSERT_EQ(dialogs.Shown().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(dialogs.Shown()[i].Kind, expected[i].first) << i;
    EXPECT_EQ(dialogs.Shown()[i].Text, expected[i].second) << i;
  }
  EXPECT_EQ(dialogs.Shown()[1].Title, "Aten\xE7\xE3o...");
  EXPECT_EQ(dialogs.Shown()[3].Title, "Selecione a pasta de Origem");
  EXPECT_EQ(dialogs.Shown()[2].Folder, "/");
}

// The program's question boxes: Enter takes the preselected answer, which is
// No when the question can be cancelled; Escape cancels.
TEST(QtDialogService, AQuestionThatCanBeCancelledPreselectsNo) {
  struct TCase {
    Qt::Key Key;
    TDialogAnswer Answer;
  };
  for (const TCase& c : {TCase{Qt::Key_Return, TDialogAnswer::No}, TCase{Qt::Key_Escape, TDialogAnswer::Cancel}}) {
    // Question blocks until its box closes, so the key press has to be scheduled beforehand. The
    // zero-delay timer fires once the box runs its event loop, when it is the active modal widget.
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, c.Key);
    });
    EXPECT_EQ(TQtDialogService().Question("Apagar?", "T", true), c.Answer) << c.Key;
  }
}

TEST(ScriptedDialogService, ADialogWithoutItsAnswerFails) {
  TScriptedDialogService dialogs;
  EXPECT_THROW(dialogs.Question("Sair?", "T"), std::logic_error);
  dialogs.QueuePath(std::nullopt);
  // The refused call leaves the queued path in place, which is why ChooseFolder can still take it
  // on the next line.
  EXPECT_THROW(dialogs.Question("Sair?", "T"), std::logic_error) << "a path does not answer a question";
  EXPECT_EQ(dialogs.ChooseFolder("Pasta"), std::nullopt);
  dialogs.QueueAnswer(TDialogAnswer::Yes);
  EXPECT_THROW(dialogs.ChooseFolder("Pasta"), std::logic_error) << "an answer is not a path";
}

// Cancel counts as an answer only when the question is asked with true as its third argument, as
// in the first test; here that argument is left out, so the queued Cancel is refused rather than
// returned.
TEST(ScriptedDialogService, CancelDoesNotAnswerAYesNoQuestion) {
  TScriptedDialogService dialogs;
  dialogs.QueueAnswer(TDialogAnswer::Cancel);
  EXPECT_THROW(dialogs.Question("Sair?", "T"), std::logic_error);
}

}  // namespace
