// A dialog service for tests: questions and file or folder dialogs take their
// answers from a queue filled beforehand, and every dialog shown is recorded
// in order, so a test can check both what the operator saw and what the
// program did with the answer. A dialog without a queued answer of its kind
// raises std::logic_error, which fails the test that did not expect it.
#pragma once

#include <deque>
#include <variant>
#include <vector>

#include "platform/ui/dialog_service.h"

class TScriptedDialogService : public TDialogService {
public:
  enum class TKind { Information, Warning, Error, Question, OpenFile, Folder, Beep };
  struct TShown {
    TKind Kind;
    std::string Text;   // message or question; empty for the others
    std::string Title;
    std::filesystem::path Folder;  // a file or folder dialog's initial folder
  };

  // Answers, used in the order queued.
  void QueueAnswer(TDialogAnswer answer) { FAnswers.emplace_back(answer); }
  void QueuePath(std::optional<std::filesystem::path> path) { FAnswers.emplace_back(std::move(path)); }

  const std::vector<TShown>& Shown() const { return FShown; }
  bool AllAnswersUsed() const { return FAnswers.empty(); }

  void Message(TMessageKind kind, const std::string& text, const std::string& title = "") override;
  TDialogAnswer Question(const std::string& text, const std::string& title, bool withCancel = false) override;
  std::optional<std::filesystem::path> OpenFile(const TOpenFileOptions& options) override;
  std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                    const std::filesystem::path& initialDir = {}) override;
  void Beep() override;

private:
  using TAnswer = std::variant<TDialogAnswer, std::optional<std::filesystem::path>>;
  template <class T> T Next(const std::string& what);

  std::deque<TAnswer> FAnswers;
  std::vector<TShown> FShown;
};
