// The process's dialog service and its Qt implementation.
#include "platform/ui/dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/qt_text.h"

namespace {

// Sends each dialog request to the installed service or, while this pointer is null, to a Qt one.
// The Qt service converts the ANSI texts, shows a modal dialog over the active window and turns
// the result into the program's own types, so callers need no Qt. The pointer is only borrowed and
// nothing here deletes it.
TDialogService* GInstalled = nullptr;

QString TitleOr(const std::string& title) {
  return title.empty() ? QApplication::applicationDisplayName() : QAnsi(title);
}

// Qt returns an empty string when the operator cancels, which becomes no path.
std::optional<std::filesystem::path> PathOf(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

QString NativeQ(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

// The installed service is looked up at every call, so callers should ask again and not keep the
// reference across a SetDialogService.
TDialogService& DialogService() {
  static TQtDialogService qtService;
  return GInstalled ? *GInstalled : qtService;
}

void SetDialogService(TDialogService* service) { GInstalled = service; }

void TQtDialogService::Message(TMessageKind kind, const std::string& text, const std::string& title) {
  const QMessageBox::Icon icon = kind == TMessageKind::Information ? QMessageBox::Information
                                 : kind == TMessageKind::Warning  ? QMessageBox::Warning
                                                                  : QMessageBox::Critical;
  QMessageBox box(icon, TitleOr(title), QAnsi(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

TDialogAnswer TQtDialogService::Question(const std::string& text, const std::string& title, bool withCancel) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  QMessageBox box(QMessageBox::Question, TitleOr(title), QAnsi(text), buttons, QApplication::activeWindow());
  box.button(QMessageBox::Yes)->setText("Sim");
  box.button(QMessageBox::No)->setText(QString::fromUtf8("Não"));
  // The Cancel button exists only when it was asked for; otherwise button() would return null.
  if (withCancel) {
    // A question that can be cancelled offers No first: the answer that
    // changes nothing.
    box.button(QMessageBox::Cancel)->setText("Cancelar");
    box.setDefaultButton(QMessageBox::No);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return TDialogAnswer::Yes;
    case QMessageBox::No: return TDialogAnswer::No;
    // Any other result counts as the answer that changes nothing, and a caller that did not offer
    // Cancel never gets it.
    default: return withCancel ? TDialogAnswer::Cancel : TDialogAnswer::No;
  }
}

std::optional<std::filesystem::path> TQtDialogService::OpenFile(const TOpenFileOptions& options) {
  // Folder and proposed name are joined into one starting path: "scans" and "a.tif" open the
  // dialog in scans with a.tif proposed.
  const QString start = NativeQ(options.InitialDir / options.FileName);
  return PathOf(QFileDialog::getOpenFileName(QApplication::activeWindow(), QAnsi(options.Title), start, QAnsi(options.Filter)));
}

std::optional<std::filesystem::path> TQtDialogService::ChooseFolder(const std::string& title,
                                                                    const std::filesystem::path& initialDir) {
  return PathOf(QFileDialog::getExistingDirectory(QApplication::activeWindow(), QAnsi(title), NativeQ(initialDir)));
}

void TQtDialogService::Beep() { QApplication::beep(); }
