// The documentation folders of the customers.
#include "customers/documentation_folder.h"

#include "platform/sys/data_root.h"
#include "platform/text/ansi.h"
#include "platform/ui/dialog_service.h"

namespace {

// A CPF names exactly one folder inside the documents folder: no separator,
// no NUL and none of the names that point at a folder itself or its parent.
bool IsPlainFolderName(const std::string& name) {
  // A NUL would end the path early in the system's C calls, so "12", NUL, "34" would reach folder
  // 12. An empty name passes this test, so the caller has to rule it out first.
  return name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::filesystem::path DocumentsFolder() { return DataRoot() / "Dados" / "Documentos"; }

std::optional<std::filesystem::path> FindCustomerFolder(const std::string& cpf) {
  if (cpf.empty()) {
    DialogService().Message(TMessageKind::Information,
                            Utf8ToAnsi("Pasta de documentação nãofoi criada !!!\rCliente não tem CPF..."));
    return std::nullopt;
  }
  if (!IsPlainFolderName(cpf)) {
    DialogService().Message(TMessageKind::Warning,
                            Utf8ToAnsi("Pasta de documentação não foi criada: o CPF \"") + cpf +
                                Utf8ToAnsi("\" não pode ser nome de pasta."));
    return std::nullopt;
  }
  return DocumentsFolder() / AnsiToUtf8(cpf);
}

bool CreateCustomerFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The return value is not used, because it is also false for a folder that is already there; the
  // error code and the directory test decide instead.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    // Without an error code, the failed directory test is what brought us here, so the text names
    // a file in the way.
    const std::string why = error ? error.message() : "há um arquivo com esse nome";
    DialogService().Message(TMessageKind::Error,
                            Utf8ToAnsi("A pasta " + folder.string() + " não pôde ser criada: " + why));
    return false;
  }
  DialogService().Message(TMessageKind::Information, Utf8ToAnsi(folder.string() + " foi criado e não há arquivos"));
  return true;
}

std::optional<std::filesystem::path> EnsureCustomerFolder(const std::string& cpf) {
  std::optional<std::filesystem::path> folder = FindCustomerFolder(cpf);
  // A refused CPF leaves the optional empty and skips the disk checks. A path that exists is
  // returned without a message; only a missing one goes through creation.
  if (folder && !std::filesystem::exists(*folder) && !CreateCustomerFolder(*folder)) return std::nullopt;
  return folder;
}
