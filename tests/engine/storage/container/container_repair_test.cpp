// Rebuilding the container: compaction keeps every live folder and inner
// file with its bytes, passwords, attributes and times; re-encryption under a
// new password; cancel, lack of space, damaged pages, the aside name, a
// writer elsewhere and the refusals; and a process killed at every step of a
// rebuild, after which the database still opens with all its files, and its
// customer table with every record, note and index order. Damage is never
// hidden: zero-filled pages and files kept under recovery names are logged
// and make the result false, and a file that cannot be copied keeps the old
// file unless damaged files are dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/storage/container/container_repair.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/container/page_file_manager.h"
#include "engine/storage/container/password_header.h"
#include "engine/storage/container/single_file_system.h"
#include "platform/sys/exception.h"
#include "platform/sys/file_lock.h"
#include "platform/sys/memory_environment.h"
#include "tests/support/killed_writer.h"
#include "tests/support/small_table.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/own_database.h"

namespace {

const char kCritical[] = "Critical error occured. Original file restored.\r\n";
const char kOwnPassword[] = "own secret";
const char kOwnFile[] = "\\Dados\\segredo.bin";
const char kPagedFile[] = "\\Dados\\cliente.dat";
constexpr size_t kPageData = 512;  // the fixture's page data size

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that differ from file to file and from page to page.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

// The fixture's inner files and their bytes.
const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files = {
      {"\\vazio.bin", ""},
      {kPagedFile, Pattern(kPageData * 3 + 100, 'a')},
      {"\\Dados\\Sub\\uma.pag", Pattern(kPageData, 'k')},
      {kOwnFile, Pattern(700, 's')},
  };
  return files;
}

void Put(TESingleFileSystem& fs, const std::string& path, const std::string& bytes, std::string_view own = {}) {
  const int32_t h = fs.FileCreate(path, own, own.empty() ? "" : "azul", own.empty() ? "" : "Cor?");
  ASSERT_GE(h, 0) << path;
  ASSERT_EQ(fs.FileWrite(h, bytes.data(), static_cast<int64_t>(bytes.size())), static_cast<int64_t>(bytes.size()));
  fs.FileClose(h);
}

std::string Get(TESingleFileSystem& fs, const std::string& path) {
  const int32_t h = fs.FileOpen(path, kFileOpenRead, {}, {}, path == kOwnFile ? kOwnPassword : "");
  if (h < 0) return "<cannot open>";
  std::string bytes(1 << 16, '\0');
  bytes.resize(static_cast<size_t>(std::max<int64_t>(0, fs.FileRead(h, bytes.data(), 1 << 16))));
  fs.FileClose(h);
  return bytes;
}

// Every file of the fixture with its bytes, the empty folder, and not the
// deleted file.
void ExpectContent(TESingleFileSystem& fs) {
  for (const auto& [path, bytes] : Files()) EXPECT_TRUE(Get(fs, path) == bytes) << path;
  EXPECT_TRUE(fs.DirectoryExists("\\Vazia"));
  EXPECT_FALSE(fs.FileExists("\\Dados\\lixo.bin"));
}

// Changes a directory element on disk behind a valid page checksum; its
// element number. The fixture's pages hold one element each.
int32_t EditElement(const std::string& name, const std::string& path,
                    const std::function<void(TDirectoryElement&)>& edit) {
  int32_t elementNo, pageNo;
  {
    TESingleFileSystem fs(name, kOpenReadOnly);
    elementNo = fs.Directory().FindByName(path);
    pageNo = fs.Header().DIRFirstPageNo;
  }
  EXPECT_GE(elementNo, 0) << path;
  TPageFileManager pages(name, kOpenReadWrite, "", "", "", false, 0, 0, -1);
  TFFPage page = pages.AllocPageBuffer();
  for (int32_t e = 0; e <= elementNo; ++e) {
    EXPECT_TRUE(pages.ReadPage(page, pageNo));
    if (e < elementNo) pageNo = page.Header.NextPageNo;
  }
  TDirectoryElement element;
  std::memcpy(&element, page.Data.data(), sizeof element);
  edit(element);
  std::memcpy(page.Data.data(), &element, sizeof element);
  EXPECT_TRUE(pages.WritePage(page, pageNo));
  return elementNo;
}

// The first page-map page of an inner file.
int32_t FirstMapPage(const std::string& name, const std::string& path) {
  TESingleFileSystem fs(name, kOpenReadOnly);
  return fs.Directory().ReadItem(fs.Directory().FindByName(path)).FirstMapPageNo;
}

class ContainerRebuildTest : public ::testing::Test {
 protected:
  void TearDown() override { RebuildHooks() = {}; }

  // A container of 544-byte pages with nested folders, an empty folder, the
  // files above (one with its own password) and the pages of a deleted file.
  void Build(std::string_view password = {}, int64_t partSize = -1, TEnvironment& env = SystemEnvironment()) {
    TESingleFileSystem fs(Name(), kOpenCreate, password, "Cor?", "azul", false, 544, 2, partSize, env);
    fs.ForceDirectories("\\Dados\\Sub");
    ASSERT_TRUE(fs.CreateDir("\\Vazia"));
    Put(fs, "\\Dados\\lixo.bin", Pattern(5000, 'x'));
    for (const auto& [path, bytes] : Files()) Put(fs, path, bytes, path == kOwnFile ? kOwnPassword : "");
    ASSERT_TRUE(fs.DeleteFile("\\Dados\\lixo.bin"));
    ASSERT_EQ(fs.FileSetAttr(kPagedFile, faArchive | faReadOnly), 0);
  }

  std::string Name() const { return FDir.File("db.edb"); }

  // The files in the folder besides the database itself.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
      if (entry.path().filename() != "db.edb") names.push_back(entry.path().filename().string());
    return names;
  }

  TTempDir FDir;
};

TEST_F(ContainerRebuildTest, CompactionKeepsEveryFileAndThePasswords) {
  for (const char* password : {"", "senha"}) {
    SCOPED_TRACE(password);
    Build(password);
    int32_t age = 0;
    int64_t sizeBefore = 0;
    {
      TESingleFileSystem fs(Name(), kOpenReadWrite, password);
      age = fs.FileAge(kPagedFile);
      sizeBefore = fs.DiskSize();
      int lastPercent = -1;
      fs.OnProgress = [&](int percent, bool&) {
        EXPECT_GE(percent, lastPercent);
        lastPercent = percent;
      };
      std::string log;
      ASSERT_TRUE(fs.Repair(log, false)) << log;
      EXPECT_EQ(log, "");
      EXPECT_EQ(lastPercent, 100);
      EXPECT_FALSE(fs.ReadOnly());
      EXPECT_LT(fs.DiskSize(), sizeBefore);
      ExpectContent(fs);
    }
    EXPECT_TRUE(Leftovers().empty());
    TESingleFileSystem fs(Name(), kOpenReadWrite, password);
    ExpectContent(fs);
    EXPECT_LT(fs.DiskSize(), sizeBefore);
    EXPECT_EQ(fs.FileGetAttr(kPagedFile), static_cast<int32_t>(faArchive | faReadOnly));
    EXPECT_EQ(fs.FileAge(kPagedFile), age);
    std::string recovered;
    EXPECT_TRUE(fs.RestorePasswordByControlAnswer(kOwnFile, "azul", recovered));
    EXPECT_EQ(recovered, kOwnPassword);
    EXPECT_EQ(fs.GetEncrypted(), *password != '\0');
    if (*password) {
      EXPECT_EQ(fs.GetControlQuestion(), "Cor?");
      EXPECT_TRUE(RecoverPassword(fs.Header().PasswordHeader, "azul", recovered));
      EXPECT_EQ(recovered, password);
    }
  }
}

// A container split into part files is rebuilt into parts of the same size,
// each with the old file's permissions; the old parts are deleted with the
// old file.
TEST_F(ContainerRebuildTest, ContainerInParts) {
  namespace fs = std::filesystem;
  Build({}, 4096);
  // Not the mode of a new file: the copy must take it from the old one.
  const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(Name(), shared);
  {
    TESingleFileSystem container(Name(), kOpenReadWrite);
    ASSERT_GT(container.PhysicalFile().PartFileNames().size(), 2u);
    std::string log;
    ASSERT_TRUE(container.Repair(log, false)) << log;
  }
  TESingleFileSystem container(Name(), kOpenReadWrite);
  ExpectContent(container);
  EXPECT_EQ(container.PhysicalFile().PartSize(), 4096);
  std::vector<std::string> parts;
  for (const std::string& part : container.PhysicalFile().PartFileNames()) {
    EXPECT_EQ(fs::status(part).permissions() & fs::perms::mask, shared) << part;
    if (part != Name()) parts.push_back(fs::path(part).filename().string());
  }
  std::vector<std::string> files = Leftovers();
  std::sort(parts.begin(), parts.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, parts);
}

TEST_F(ContainerRebuildTest, NewPasswordReEnciphersTheContainer) {
  struct TCase {
    const char* From;
    const char* To;
  };
  for (const TCase& c : {TCase{"", "nova"}, TCase{"velha", "nova"}, TCase{"velha", ""}}) {
    SCOPED_TRACE(std::string(c.From) + " -> " + c.To);
    Build(c.From);
    {
      TESingleFileSystem fs(Name(), kOpenReadWrite, c.From);
      ASSERT_TRUE(fs.ChangeEncryption(c.To, "Nome do gato?", "Tom"));
      ExpectContent(fs);
      Put(fs, "\\depois.txt", "written after the change");
    }
    EXPECT_TRUE(Leftovers().empty());
    TESingleFileSystem fs(Name(), kOpenReadWrite, c.To);
    EXPECT_EQ(fs.GetEncrypted(), *c.To != '\0');
    ExpectContent(fs);
    EXPECT_EQ(Get(fs, "\\depois.txt"), "written after the change");
    if (*c.To) {
      EXPECT_EQ(fs.GetControlQuestion(), "Nome do gato?");
      std::string recovered;
      EXPECT_TRUE(RecoverPassword(fs.Header().PasswordHeader, "Tom", recovered));
      EXPECT_EQ(recovered, c.To);
    }
    if (*c.From && *c.To) {
      EXPECT_THROW(TESingleFileSystem(Name(), kOpenReadWrite, c.From), Exception);
    }
  }
}

TEST_F(ContainerRebuildTest, CancelLeavesTheOldFileAsItWas) {
  Build();
  const std::string before = ReadFile(Name());
  for (int cancelAt : {1, 4, 8}) {
    SCOPED_TRACE(cancelAt);
    TESingleFileSystem fs(Name(), kOpenReadWrite);
    int events = 0;
    fs.OnProgress = [&](int, bool& cancel) { cancel = ++events == cancelAt; };
    std::string log;
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_EQ(events, cancelAt);
    EXPECT_EQ(log, "RepairFile cancelled. Original file restored.\r\n");
    EXPECT_TRUE(Leftovers().empty());
    ExpectContent(fs);
    EXPECT_TRUE(ReadFile(Name()) == before);
  }
}

TEST_F(ContainerRebuildTest, FreeSpaceCheck) {
  struct TCase {
    int64_t Missing;  // bytes the volume lacks for a copy of the container
    bool Result;
  };
  for (const TCase& c : {TCase{1, false}, TCase{0, true}}) {
    SCOPED_TRACE(c.Missing);
    // The container on a volume in memory that has room for it and, but for
    // the missing bytes, for a copy.
    TMemoryEnvironment env;
    env.AddFolder(FDir.Path().string());
    Build({}, -1, env);
    auto bytes = [&] {
      std::unique_ptr<TEnvFile> file = env.OpenFile(Name(), TOpenMode::omRead);
      std::string text(static_cast<size_t>(file->Size()), '\0');
      file->ReadAt(0, text.data(), file->Size());
      return text;
    };
    const std::string before = bytes();
    TESingleFileSystem fs(Name(), kOpenReadWrite, {}, {}, {}, false, 4096, 8, -1, env);
    const int64_t size = fs.DiskSize();
    env.SetCapacity(static_cast<int64_t>(before.size()) + size - c.Missing);
    int diskFull = 0;
    fs.OnDiskFull = [&] { ++diskFull; };
    std::string log = "earlier text";
    EXPECT_EQ(fs.Repair(log, false), c.Result);
    EXPECT_EQ(diskFull, c.Result ? 0 : 1);
    if (!c.Result) {
      EXPECT_EQ(log, "Not enough space.\r\n");
      EXPECT_TRUE(bytes() == before);
    }
    EXPECT_EQ(env.FileNames(FDir.Path().string()), std::vector<std::string>{"db.edb"});
    ExpectContent(fs);
  }
}

TEST_F(ContainerRebuildTest, DamagedPageIsZeroedOrItsFileDropped) {
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop);
    Build();
    // Damage the second page of the paged file on disk.
    std::string raw = ReadFile(Name());
    const std::string secondPage = Files().at(kPagedFile).substr(kPageData, kPageData);
    const size_t at = raw.find(secondPage);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(raw.find(secondPage, at + 1), std::string::npos);
    raw[at + 10] ^= 0x5A;
    WriteFile(Name(), raw);

    TESingleFileSystem fs(Name(), kOpenReadWrite);
    std::string log;
    EXPECT_FALSE(fs.Repair(log, drop)) << log;
    EXPECT_EQ(fs.LastError(), kErrRepairDamaged);
    if (drop) {
      EXPECT_EQ(log, "File \"\\Dados\\cliente.dat\" deleted. \r\n");
      EXPECT_FALSE(fs.FileExists(kPagedFile));
    } else {
      EXPECT_EQ(log, "File \"\\Dados\\cliente.dat\": bytes 512-1023 cannot be read and are replaced by zeros.\r\n");
      std::string expected = Files().at(kPagedFile);
      std::fill(expected.begin() + kPageData, expected.begin() + 2 * kPageData, '\0');
      EXPECT_TRUE(Get(fs, kPagedFile) == expected);
    }
    for (const auto& [path, bytes] : Files()) {
      if (path != kPagedFile) {
        EXPECT_TRUE(Get(fs, path) == bytes) << path;
      }
    }
  }
}

// A file whose page map cannot be read cannot be copied: without dropping
// damaged files the rebuild refuses and leaves the old file as it was;
// dropping them drops it.
TEST_F(ContainerRebuildTest, AFileThatCannotBeCopiedKeepsTheOldFile) {
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop);
    std::filesystem::remove(Name());
    Build();
    std::string raw = ReadFile(Name());
    raw[280 + static_cast<size_t>(FirstMapPage(Name(), kPagedFile)) * 544 + 32 + 5] ^= 0x08;
    WriteFile(Name(), raw);

    TESingleFileSystem fs(Name(), kOpenReadWrite);
    std::string log;
    EXPECT_FALSE(fs.Repair(log, drop));
    if (drop) {
      EXPECT_EQ(fs.LastError(), kErrRepairDamaged);
      EXPECT_EQ(log, "File \"\\Dados\\cliente.dat\" deleted. \r\n");
      EXPECT_FALSE(fs.FileExists(kPagedFile));
      EXPECT_TRUE(Get(fs, "\\Dados\\Sub\\uma.pag") == Files().at("\\Dados\\Sub\\uma.pag"));
    } else {
      EXPECT_EQ(fs.LastError(), kErrRepairUnsaved);
      EXPECT_EQ(log.substr(0, log.find("\r\n") + 2),
                "File \"\\Dados\\cliente.dat\" cannot be saved: its page map cannot be read.\r\n");
      EXPECT_TRUE(log.ends_with("RepairFile refused: the files above cannot be saved. Original file kept.\r\n"))
          << log;
      EXPECT_TRUE(ReadFile(Name()) == raw) << "the old file was changed";
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A directory element that holds data but cannot be placed where it says
// (a folder or a deleted element with a page map, a file whose folder is
// gone) is copied under a recovery name, not freed.
TEST_F(ContainerRebuildTest, WhatTheDirectoryCannotPlaceIsKeptUnderARecoveryName) {
  struct TCase {
    const char* Path;
    std::function<void(TDirectoryElement&)> Damage;
    const char* LoggedPath;
    const char* Recovery;
    const char* Reason;
  };
  const TCase cases[] = {
      {kPagedFile, [](TDirectoryElement& e) { e.IsFolder = 1; }, kPagedFile, "\\Dados\\cliente.dat.recovered",
       "it is marked as a folder, but has a page map"},
      {kPagedFile, [](TDirectoryElement& e) { e.IsDeleted = 1; }, kPagedFile, "\\Dados\\cliente.dat.recovered",
       "it is marked deleted, but has a page map"},
      {kPagedFile, [](TDirectoryElement& e) { e.IsDeleted = 2; }, kPagedFile, "\\Dados\\cliente.dat.recovered",
       "it is marked deleted, but has a page map"},
      {"\\Dados\\Sub\\uma.pag", [](TDirectoryElement& e) { e.ParentID = 77; }, "\\uma.pag", "\\uma.pag.recovered",
       "its folder (directory element 77) does not exist"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Recovery);
    std::filesystem::remove(Name());
    Build();
    const int32_t elementNo = EditElement(Name(), c.Path, c.Damage);
    TESingleFileSystem fs(Name(), kOpenReadWrite);
    std::string log;
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_EQ(fs.LastError(), kErrRepairDamaged);
    EXPECT_EQ(log, "File \"" + std::string(c.LoggedPath) + "\" (directory element " + std::to_string(elementNo) +
                       ") kept as \"" + c.Recovery + "\": " + c.Reason + ".\r\n");
    EXPECT_TRUE(Get(fs, c.Recovery) == Files().at(c.Path));
    EXPECT_FALSE(fs.FileExists(c.Path));
    for (const auto& [path, bytes] : Files()) {
      if (path != c.Path) {
        EXPECT_TRUE(Get(fs, path) == bytes) << path;
      }
    }
  }
}

TEST_F(ContainerRebuildTest, OldFileGoesAsideUnderTheFirstFreeNumber) {
  Build();
  WriteFile(Name() + "0", "somebody else's file");
  bool asideSeen = false;
  RebuildHooks().OnStep = [&](TRebuildStep step) {
    if (step != TRebuildStep::rsMovedAside) return;
    asideSeen = true;
    EXPECT_TRUE(std::filesystem::exists(Name() + "1"));
  };
  TESingleFileSystem fs(Name(), kOpenReadWrite);
  std::string log;
  ASSERT_TRUE(fs.Repair(log, false)) << log;
  EXPECT_TRUE(asideSeen);
  EXPECT_EQ(ReadFile(Name() + "0"), "somebody else's file");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"db.edb0"});
}

TEST_F(ContainerRebuildTest, WriterElsewhereKeepsTheOldFile) {
  Build();
  const std::string before = ReadFile(Name());
  int otherWriter = -1;
  // Another open takes the write lock the moment the rebuild lets go of it.
  RebuildHooks().OnStep = [&](TRebuildStep step) {
    if (step != TRebuildStep::rsRebuilt) return;
    otherWriter = ::open(Name().c_str(), O_RDWR);
    ASSERT_TRUE(TryLockFileExclusive(otherWriter));
  };
  {
    TESingleFileSystem fs(Name(), kOpenReadWrite);
    std::string log;
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_EQ(fs.LastError(), kErrRepairReplace);
    EXPECT_EQ(log.rfind(kCritical, 0), 0u) << log;
    EXPECT_TRUE(fs.ReadOnly());
    ExpectContent(fs);
  }
  ::close(otherWriter);
  EXPECT_TRUE(ReadFile(Name()) == before);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ContainerRebuildTest, Refusals) {
  Build();
  const std::string before = ReadFile(Name());
  std::string log;
  {
    TESingleFileSystem fs(Name(), kOpenReadOnly);
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_FALSE(fs.ChangeEncryption("nova", "", ""));
    EXPECT_EQ(log, "");
  }
  EXPECT_TRUE(ReadFile(Name()) == before);
  {
    // Opening an inner file for writing notes its access time in the
    // directory, so only the files' contents must stay as they were.
    TESingleFileSystem fs(Name(), kOpenReadWrite);
    const int32_t h = fs.FileOpen(kPagedFile, kFileOpenRead);
    ASSERT_GE(h, 0);
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_EQ(log.rfind(kCritical, 0), 0u) << log;
    fs.FileClose(h);
    ExpectContent(fs);
  }
  {
    TESingleFileSystem fs(FDir.File("memory.edb"), kOpenCreate, {}, {}, {}, true);
    log.clear();
    EXPECT_FALSE(fs.Repair(log, false));
    EXPECT_EQ(log.rfind(kCritical, 0), 0u) << log;
  }
  EXPECT_TRUE(Leftovers().empty());
}

// Runs a rebuild in a child process and kills it at its killAt-th step: each
// progress event, each page written, the end of the copy, the aside name, the
// swap, the deletion of the old file. rebuild opens the container, gives it
// the progress event and rebuilds it. True when the child got through every
// step and the rebuild succeeded, false when it was killed.
bool RebuildKilledAt(int killAt, const std::function<bool(const TESingleFileSystem::TProgressEvent&)>& rebuild) {
  const int status = InChild([&] {
    int steps = 0;
    auto step = [&] {
      if (++steps == killAt) ::raise(SIGKILL);
    };
    RebuildHooks().OnStep = [&](TRebuildStep) { step(); };
    if (!rebuild([&](int, bool&) { step(); })) ::_exit(1);
  });
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return true;
}

// A child process rebuilds the database (compaction, or a new password) and
// is killed at its n-th step, for n = 1, 2, ... until it gets through. After
// every kill the database opens as it is, under the old password or, once
// swapped, the new one, with every file and byte, and can be rebuilt again.
TEST_F(ContainerRebuildTest, KilledAtAnyStepTheDatabaseOpensWithAllItsFiles) {
  Build("senha");
  const std::string pristine = ReadFile(Name());
  for (const char* newPassword : {"senha", "nova"}) {
    SCOPED_TRACE(newPassword);
    bool finished = false;
    for (int killAt = 1; !finished; ++killAt) {
      SCOPED_TRACE(killAt);
      ASSERT_LT(killAt, 200);
      TTempDir dir;
      const std::string name = dir.File("db.edb");
      WriteFile(name, pristine);
      finished = RebuildKilledAt(killAt, [&](const TESingleFileSystem::TProgressEvent& progress) {
        TESingleFileSystem fs(name, kOpenReadWrite, "senha");
        fs.OnProgress = progress;
        std::string log;
        return std::string(newPassword) == "senha" ? fs.Repair(log, false) : fs.ChangeEncryption(newPassword, {}, {});
      });

      std::unique_ptr<TESingleFileSystem> fs;
      for (const char* password : {"senha", newPassword}) {
        try {
          fs = std::make_unique<TESingleFileSystem>(name, kOpenReadWrite, password);
          break;
        } catch (const Exception&) {
        }
      }
      ASSERT_TRUE(fs);
      ASSERT_FALSE(fs->ReadOnly());
      ExpectContent(*fs);
      std::string log;
      EXPECT_TRUE(fs->Repair(log, false)) << log;
      ExpectContent(*fs);
    }
  }
}

// ---------------------------------------------------------------- a table through a killed compaction

const int kObs = 3;  // the memo column of the customer table below

// Everything the customer table holds, read through the table layer.
struct TCustomerTable {
  std::vector<TBytes> Records;
  std::vector<std::string> Notes;
  std::vector<int32_t> NameOrder;
  int32_t Counter = 0;

  bool operator==(const TCustomerTable&) const = default;
};

// Opens the database file as the register would, with no one's help, and
// reads the customer table.
TCustomerTable ReadCustomers(const std::string& name) {
  TCustomerTable contents;
  TOwnDatabase db(name);
  EXPECT_NO_THROW(db.OpenESFSFile());
  EXPECT_FALSE(db.ReadOnly());
  {
    TEasyDataManager table("CLIENTES", db);
    EXPECT_EQ(table.OpenTable(), otOk);
    if (table.Active()) {
      for (int64_t r = 0; r < table.RecordCount(); ++r) {
        contents.Records.push_back(ReadBack(table, r));
        contents.Notes.push_back(table.aaReadBLOBValue(kObs, r));
      }
      contents.NameOrder = table.IndexOrder(table.InternalGetIndexNo("NOME_IDX"));
      contents.Counter = table.TableHeader().sequenceValue;
    }
  }
  db.CloseESFSFile();
  return contents;
}

// A database file of small pages whose customer table (with notes of up to a
// few pages and an index on the name) lost every third customer and had
// notes rewritten, beside the free pages of a table dropped.
void BuildCustomers(const std::string& name) {
  TOwnDatabase db(name, "", dfmCompact);
  db.CreateDatabase();
  {
    TEasyDataManager dropped("RASCUNHO", db);
    dropped.CreateTable({{"TEXTO", ftMemo}});
    ASSERT_EQ(dropped.OpenTable(), otOk);
    TBytes record(dropped.Layout().recInfoBufferSize, 0);
    dropped.aaAddRecord(record.data(), -1);
    dropped.aaWriteBLOBValue(Pattern(5000, 'r'), 0, 0);
    dropped.DeleteTable();
  }
  {
    std::vector<TFieldDef> fields = kCustomerFields;
    fields.push_back({"OBS", ftMemo});
    TEasyDataManager table("CLIENTES", db);
    table.CreateTable(fields, {{"NOME_IDX", "NOME"}});
    ASSERT_EQ(table.OpenTable(), otOk);
    for (int i = 0; i < 24; ++i) {
      TBytes record = CustomerRecord(table, i + 1, 1000 + i, "Cliente " + std::to_string(23 - i), i * 2.5);
      const std::string note = Pattern(static_cast<size_t>(i % 4) * 450, static_cast<char>('a' + i));
      table.Layout().SetNull(record.data(), kObs, note.empty());
      table.aaAddRecord(record.data(), -1);
      if (!note.empty()) table.aaWriteBLOBValue(note, kObs, i);
    }
    for (int64_t r = table.RecordCount() - 1; r >= 0; r -= 3) table.aaDeleteRecord(-1, r);
    for (int64_t r = 0; r < table.RecordCount(); r += 4) table.aaWriteBLOBValue(Pattern(700, 'z'), kObs, r);
  }
  db.CloseESFSFile();
}

// Compaction in a child process killed at its n-th step, for n = 1, 2, ...
// until it gets through: after every kill the database opens by itself, and
// the customer table with it, holding every record, note and index order it
// held before. The finished compaction leaves a smaller file.
TEST(CompactionKillTest, KilledAtAnyStepTheTableKeepsEveryRecordAndNote) {
  TTempDir fixture;
  const std::string original = fixture.File("db.edb");
  BuildCustomers(original);
  const std::string pristine = ReadFile(original);
  const TCustomerTable expected = ReadCustomers(original);
  ASSERT_EQ(expected.Records.size(), 16u);
  bool finished = false;
  int killAt = 1;
  for (; !finished; ++killAt) {
    SCOPED_TRACE(killAt);
    ASSERT_LT(killAt, 1000);
    TTempDir dir;
    const std::string name = dir.File("db.edb");
    WriteFile(name, pristine);
    finished = RebuildKilledAt(killAt, [&](const TESingleFileSystem::TProgressEvent& progress) {
      TESingleFileSystem fs(name, kOpenReadWrite);
      fs.OnProgress = progress;
      std::string log;
      return fs.Repair(log, false);
    });
    EXPECT_TRUE(ReadCustomers(name) == expected);
    if (finished) {
      EXPECT_LT(std::filesystem::file_size(name), pristine.size());
    }
  }
  EXPECT_GT(killAt, 30);  // the kills fell on many different steps
}

}  // namespace
