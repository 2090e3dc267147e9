// The backup archive: the data folder's files in a dated zip beside it, a
// second backup the same day beside the first, a clear failure without data.
#include "backup/data_backup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/sys/exception.h"
#include "platform/sys/temp_dir.h"
#include "tests/backup/zip_contents.h"

namespace {

namespace fs = std::filesystem;

// Runs BackUpDataFolder on temporary roots and judges it by what is on disk afterwards.
// ZipContents reads an archive back as a map from entry name to bytes, and NamesIn lists the root,
// so a stray file shows up. The fixture supplies a filled Dados folder, while the failure tests
// build their own root. The date is passed in as text, which makes the archive names predictable.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A data root with a small Dados folder.
class DataBackup : public testing::Test {
protected:
  void SetUp() override {
    // Creates Dados and Documentos on the way; an ofstream makes no folders, so this precedes the
    // writes.
    fs::create_directories(FRoot.Path() / "Dados" / "Documentos" / "123.456.789-00");
    // 5003 bytes, more than the 4096-byte buffer in ZipContents, so reading the entry back takes
    // more than one pass.
    WriteText(FRoot.Path() / "Dados" / "Solvaris.edb", std::string(5000, 'Z') + "fim");
    WriteText(FRoot.Path() / "Dados" / "Documentos" / "123.456.789-00" / "Observação.txt", "beta");
  }
  TTempDir FRoot;
};

TEST_F(DataBackup, ArchivesTheDataFolder) {
  const fs::path zip = BackUpDataFolder(FRoot.Path(), "2026-03-14");
  EXPECT_EQ(zip, FRoot.Path() / "Dados-2026-03-14.zip");
  // Folders are entries of their own, with a final slash and empty contents. A map sorts by name,
  // so the order inside the archive is not checked.
  const std::map<std::string, std::string> expected = {
      {"Dados/", ""},
      {"Dados/Documentos/", ""},
      {"Dados/Documentos/123.456.789-00/", ""},
      {"Dados/Documentos/123.456.789-00/Observação.txt", "beta"},
      {"Dados/Solvaris.edb", std::string(5000, 'Z') + "fim"}};
  EXPECT_EQ(ZipContents(zip), expected);
  EXPECT_EQ(NamesIn(FRoot.Path()), (std::vector<std::string>{"Dados", "Dados-2026-03-14.zip"}))
      << "no temporary file is left behind";
}

TEST_F(DataBackup, ASecondBackupTheSameDayDoesNotOverwrite) {
  const fs::path first = BackUpDataFolder(FRoot.Path(), "2026-03-14");
  // Taken before novo.txt is added, so the comparison below shows that later backups leave the
  // first archive as it was.
  const auto firstContents = ZipContents(first);
  WriteText(FRoot.Path() / "Dados" / "novo.txt", "novo");
  // The first name already taken leads to -2, the next to -3, and another date starts again
  // without a number.
  EXPECT_EQ(BackUpDataFolder(FRoot.Path(), "2026-03-14"), FRoot.Path() / "Dados-2026-03-14-2.zip");
  EXPECT_EQ(BackUpDataFolder(FRoot.Path(), "2026-03-14"), FRoot.Path() / "Dados-2026-03-14-3.zip");
  EXPECT_EQ(ZipContents(first), firstContents);
  EXPECT_EQ(ZipContents(FRoot.Path() / "Dados-2026-03-14-2.zip").at("Dados/novo.txt"), "novo");
  EXPECT_EQ(BackUpDataFolder(FRoot.Path(), "2026-03-15"), FRoot.Path() / "Dados-2026-03-15.zip");
}

TEST(DataBackupFailure, AMissingDataFolderIsAClearFailure) {
  TTempDir root;
  try {
    BackUpDataFolder(root.Path(), "2026-03-14");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Nothing to back up: there is no data folder \"" + (root.Path() / "Dados").string() + "\"");
  }
  EXPECT_TRUE(NamesIn(root.Path()).empty());
}

TEST(DataBackupFailure, AnUnreadableFileLeavesNoArchive) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TTempDir root;
  fs::create_directory(root.Path() / "Dados");
  WriteText(root.Path() / "Dados" / "fechado.txt", "x");
  // The folder can still be listed but the file cannot be opened, so the backup has data to
  // archive and fails while reading it.
  fs::permissions(root.Path() / "Dados" / "fechado.txt", fs::perms::none);
  EXPECT_THROW(BackUpDataFolder(root.Path(), "2026-03-14"), Exception);
  EXPECT_EQ(NamesIn(root.Path()), std::vector<std::string>{"Dados"});
}

}  // namespace
