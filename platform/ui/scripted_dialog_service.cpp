// TScriptedDialogService: answers from a queue, a record of what was shown.
#include "platform/ui/scripted_dialog_service.h"

#include <stdexcept>

// Stands in for the operator: each call adds a record to FShown, and those that need a reply then
// take the front of FAnswers through Next. Yes/No answers and paths share that one queue, so they
// must be queued in the order the dialogs will appear. An empty queue, or a front answer of the
// other kind, throws and leaves the queue as it was.
template <class T> T TScriptedDialogService::Next(const std::string& what) {
  if (FAnswers.empty() || !std::holds_alternative<T>(FAnswers.front()))
    throw std::logic_error("no scripted answer for " + what);
  T answer = std::get<T>(FAnswers.front());
  FAnswers.pop_front();
  return answer;
}

void TScriptedDialogService::Message(TMessageKind kind, const std::string& text, const std::string& title) {
  const TKind shown = kind == TMessageKind::Information ? TKind::Information
                      : kind == TMessageKind::Warning  ? TKind::Warning
                                                       : TKind::Error;
  FShown.push_back({shown, text, title, {}});
}

TDialogAnswer TScriptedDialogService::Question(const std::string& text, const std::string& title, bool withCancel) {
  // Recorded before the answer is fetched, so a question without a scripted answer still appears
  // in Shown() after the exception.
  FShown.push_back({TKind::Question, text, title, {}});
  const TDialogAnswer answer = Next<TDialogAnswer>("the question \"" + text + "\"");
  // Next has already removed the Cancel by now, so it is used up even though this throws.
  if (answer == TDialogAnswer::Cancel && !withCancel) throw std::logic_error("Cancel answered to a Yes/No question");
  return answer;
}

std::optional<std::filesystem::path> TScriptedDialogService::OpenFile(const TOpenFileOptions& options) {
  FShown.push_back({TKind::OpenFile, "", options.Title, options.InitialDir});
  return Next<std::optional<std::filesystem::path>>("the file dialog \"" + options.Title + "\"");
}

std::optional<std::filesystem::path> TScriptedDialogService::ChooseFolder(const std::string& title,
                                                                          const std::filesystem::path& initialDir) {
  FShown.push_back({TKind::Folder, "", title, initialDir});
  return Next<std::optional<std::filesystem::path>>("the folder dialog \"" + title + "\"");
}

void TScriptedDialogService::Beep() { FShown.push_back({TKind::Beep, "", "", {}}); }
