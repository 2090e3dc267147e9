// The backup of the data folder: the data root's `Dados` folder packed into a
// dated zip archive beside it ("Dados-2026-03-14.zip"). An existing archive is
// never overwritten: a second one the same day gets a number
// ("Dados-2026-03-14-2.zip"). The archive is written under a temporary name
// and renamed only when complete, so a failed or interrupted backup never
// leaves a half archive under a real name.
#pragma once

#include <filesystem>
#include <string>

// Today's date as the archive names use it: "YYYY-MM-DD" in local time.
std::string BackupDateStamp();

// Archive dataRoot/Dados into dataRoot and return the archive's path. Raises
// Exception with a clear message when the data folder is missing or a file
// cannot be read or the archive written.
std::filesystem::path BackUpDataFolder(const std::filesystem::path& dataRoot, const std::string& dateStamp);
