// A customer's documentation folder: `Dados/Documentos/` under the data root
// followed by the customer's CPF exactly as stored. The CPF becomes one path
// component, so a CPF that would name another place ("..", "/etc", "a/b") is
// refused and no folder is made for it. The three folder commands (open a
// document, the imaging workspace, the card's "Scanear Documentação do
// cliente") find the folder and make it on demand through these functions,
// which tell the operator what happened through the dialog service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// <data root>/Dados/Documentos
std::filesystem::path DocumentsFolder();

// The folder of the customer with this CPF (ANSI text). An empty CPF, or one
// that is not a single plain folder name, shows why no folder can be used
// and gives nothing.
std::optional<std::filesystem::path> FindCustomerFolder(const std::string& cpf);

// Makes the folder with its missing parents and says so ("... foi criado e
// não há arquivos"); a folder that cannot be made is reported as an error
// instead. True when the folder exists afterwards.
bool CreateCustomerFolder(const std::filesystem::path& folder);

// The folder of the customer, made when missing; nothing when there is none.
std::optional<std::filesystem::path> EnsureCustomerFolder(const std::string& cpf);
