// The dialog service: every message box, question, file and folder dialog and
// beep of the windows goes through the one service installed for the process.
// Production shows Qt dialogs (TQtDialogService); tests install a
// TScriptedDialogService that answers from a queue and records what was shown.
// Texts are ANSI (Windows-1252); paths are native file-system paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

enum class TMessageKind { Information, Warning, Error };
enum class TDialogAnswer { Yes, No, Cancel };

// What a file-open dialog starts with.
struct TOpenFileOptions {
  std::string Title;
  std::filesystem::path InitialDir;
  std::string FileName;          // proposed file name
  std::string Filter;            // Qt name filter ("Imagens (*.tif *.png)"); empty for all files
};

class TDialogService {
public:
  virtual ~TDialogService() = default;
  // A message box with an OK button; an empty title shows the application's.
  virtual void Message(TMessageKind kind, const std::string& text, const std::string& title = "") = 0;
  // A question with Yes and No buttons, and Cancel when asked for.
  virtual TDialogAnswer Question(const std::string& text, const std::string& title, bool withCancel = false) = 0;
  // The chosen file or folder, or nothing when the operator cancels.
  virtual std::optional<std::filesystem::path> OpenFile(const TOpenFileOptions& options) = 0;
  virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                            const std::filesystem::path& initialDir = {}) = 0;
  virtual void Beep() = 0;
};

// The process's service: the one installed, else the Qt one. Installing
// nullptr restores the Qt service; the caller keeps the installed one alive.
TDialogService& DialogService();
void SetDialogService(TDialogService* service);

// The service of a running program: Qt's message boxes and dialogs.
class TQtDialogService : public TDialogService {
public:
  void Message(TMessageKind kind, const std::string& text, const std::string& title = "") override;
  TDialogAnswer Question(const std::string& text, const std::string& title, bool withCancel = false) override;
  std::optional<std::filesystem::path> OpenFile(const TOpenFileOptions& options) override;
  std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                    const std::filesystem::path& initialDir = {}) override;
  void Beep() override;
};
