// Where the register keeps its files: below the data root, the
// configuration file and the data folder `Dados` with the default local
// database file, and the names the configuration file uses.
#pragma once

#include <filesystem>
#include <string>

std::filesystem::path ConfigFileName();    // <data root>/SolvarisConfig.ini
std::filesystem::path DataFolder();        // <data root>/Dados
std::filesystem::path LocalDatabaseFile(); // <data root>/Dados/Solvaris.edb

// The configuration file's section, "CONFIGURAÇõES" in Windows-1252.
inline constexpr char kConfigSection[] = "CONFIGURA\xC7\xF5" "ES";
inline constexpr char kDatabaseName[] = "Solvaris";
inline constexpr char kLocal[] = "Local";
inline constexpr char kServer[] = "Servidor";
// The office details' keys, in the order of the register's hidden fields and
// the about window's boxes.
inline constexpr const char* kOfficeKeys[] = {"Apelido", "Usuario", "Endereco", "CNPJ", "Telefones"};
