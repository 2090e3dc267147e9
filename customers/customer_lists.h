// The six list files of the data folder that fill the customer windows'
// drop-down boxes: cities, issuing bodies, banks, states, loan kinds and
// employee kinds, one entry per line. A file is ANSI (Windows-1252) text
// unless it begins with a byte-order mark (UTF-8 or UTF-16). A fresh data
// folder gets each missing file with the usual Brazilian entries, so that
// the windows open on a new machine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class TCustomerList { Cidades, Orgaos, Bancos, Estados, TipoEmpres, TipoFuncionario };

// The file of a list in the data folder ("Cidades.txt", ..., "TIPOFUNCIONARIO.txt").
std::filesystem::path ListFileName(const std::filesystem::path& dataFolder, TCustomerList list);

// The entries of a list file, ANSI text; EInOutError when it cannot be read.
std::vector<std::string> ReadListFile(const std::filesystem::path& file);

// Writes every list file that is missing with its usual entries (ANSI, CRLF);
// files that exist are left as they are. EInOutError when one cannot be written.
void WriteMissingListFiles(const std::filesystem::path& dataFolder);
