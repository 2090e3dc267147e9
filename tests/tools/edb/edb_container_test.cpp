// The container commands of edb, run as a separate program: creating,
// inspecting, copying files in and out, renaming, removing, passwords and
// the refusal to write while another process holds the file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/container/single_file_system.h"
#include "tests/tools/edb/edb_runner.h"

namespace {

TEST_F(EdbTest, CreateAndInfoPerMode) {
  struct TCase {
    const char* Mode;
    const char* PageSize;
    const char* ExtentPageCount;
  };
  for (const TCase& c : {TCase{"compact", "544", "2"}, TCase{"normal", "4096", "8"}, TCase{"large", "8192", "16"}}) {
    SCOPED_TRACE(c.Mode);
    const std::string file = std::string(c.Mode) + ".edb";
    ASSERT_EQ(Edb("create " + file + " --mode " + c.Mode).Status, 0);
    TRun info = Edb("info " + file);
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find(std::string("\nPageSize: ") + c.PageSize + "\n"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find(std::string("\nExtentPageCount: ") + c.ExtentPageCount + "\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nTOTALPageCount: 1\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nStubSize: 0\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nPartFile: " + file + "\n"), std::string::npos);
  }
  EXPECT_NE(Edb("create db.edb --mode huge").Status, 0);
}

// An existing file is replaced by an empty database only with --force, and
// not even then when it is read-only or another process writes it.
TEST_F(EdbTest, CreateReplacesAnExistingFileOnlyWhenForced) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  Write("in.bin", "clientes");
  ASSERT_EQ(Edb("put db.edb dados in.bin").Status, 0);
  Write("notas.txt", "texto");
  const std::string db = FDir.File("db.edb");
  struct TCase {
    const char* What;
    const char* Args;
    mode_t Mode;
    bool Held;
    const char* Says;
  };
  const TCase refusals[] = {
      {"without --force", "create db.edb", 0644, false, "--force"},
      {"another file without --force", "create notas.txt", 0644, false, "--force"},
      {"read-only", "create db.edb --force", 0444, false, "read-only"},
      {"written by another process", "create db.edb --force", 0644, true, "another process"},
  };
  for (const TCase& c : refusals) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(chmod(db.c_str(), c.Mode), 0);
    std::unique_ptr<TESingleFileSystem> held;
    if (c.Held) held = std::make_unique<TESingleFileSystem>(db, kOpenReadWrite);
    const TRun run = Edb(c.Args);
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    held.reset();
    EXPECT_EQ(Edb("get db.edb dados -").Out, "clientes");
    EXPECT_EQ(ReadFile(FDir.File("notas.txt")), "texto");
  }
  ASSERT_EQ(chmod(db.c_str(), 0644), 0);
  ASSERT_EQ(Edb("create db.edb --force").Status, 0);
  EXPECT_NE(Edb("get db.edb dados -").Status, 0);
}

TEST_F(EdbTest, FilesInAndOut) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  const std::string payload(100000, 'z');
  Write("in.bin", payload);
  ASSERT_EQ(Edb("put db.edb 'Documentos/São Paulo.bin' in.bin").Status, 0);
  ASSERT_EQ(Edb("mkdir db.edb Vazio").Status, 0);
  TRun ls = Edb("ls db.edb");
  EXPECT_NE(ls.Out.find("  Documentos\\\n"), std::string::npos) << ls.Out;
  EXPECT_NE(ls.Out.find("  Vazio\\\n"), std::string::npos);
  ls = Edb("ls db.edb documentos");
  EXPECT_NE(ls.Out.find("      100000  "), std::string::npos) << ls.Out;
  EXPECT_NE(ls.Out.find("  São Paulo.bin\n"), std::string::npos);
  // Inside the file the name is Windows-1252.
  {
    TESingleFileSystem fs(FDir.File("db.edb"), kOpenReadOnly);
    EXPECT_TRUE(fs.FileExists("Documentos\\S\xE3o Paulo.bin"));
  }
  EXPECT_EQ(Edb("get db.edb 'DOCUMENTOS\\São Paulo.bin' -").Out, payload);
  ASSERT_EQ(Edb("mv db.edb 'Documentos/São Paulo.bin' b.bin").Status, 0);
  ASSERT_EQ(Edb("get db.edb b.bin out.bin").Status, 0);
  EXPECT_EQ(ReadFile(FDir.File("out.bin")), payload);
  EXPECT_EQ(Edb("rm db.edb b.bin").Status, 0);
  EXPECT_EQ(Edb("rm db.edb Vazio").Status, 0);
  EXPECT_EQ(Edb("ls db.edb").Out.find("Vazio"), std::string::npos);
}

// Output never lands on the database file: not under its name, another
// hard link, a symbolic link to it, nor on one of its parts.
TEST_F(EdbTest, OutputOntoTheDatabaseItselfIsRefused) {
  ASSERT_EQ(Edb("sample db.edb --customers 3").Status, 0);
  Write("in.bin", "conteudo");
  ASSERT_EQ(Edb("put db.edb x.bin in.bin").Status, 0);
  std::filesystem::create_hard_link(FDir.File("db.edb"), FDir.File("same.edb"));
  std::filesystem::create_symlink("db.edb", FDir.File("alias.edb"));
  { TESingleFileSystem split(FDir.File("split.edb"), kOpenCreate, {}, {}, {}, false, 4096, 8, 4096); }
  Write("big.bin", std::string(20000, 'b'));
  ASSERT_EQ(Edb("put split.edb big.bin big.bin").Status, 0);
  const std::string database = ReadFile(FDir.File("db.edb"));
  const std::string part = ReadFile(FDir.File("split.edb1"));
  ASSERT_FALSE(part.empty());
  const char* const refused[] = {"export db.edb SOLVARIS db.edb", "export db.edb SOLVARIS ./same.edb",
                                 "export db.edb SOLVARIS alias.edb", "get db.edb x.bin db.edb",
                                 "get db.edb x.bin same.edb", "get split.edb big.bin split.edb1",
                                 "dump db.edb --output db.edb", "dump db.edb --output alias.edb",
                                 "dump db.edb >> same.edb", "export db.edb SOLVARIS >> db.edb",
                                 "sql db.edb \"select count(*) from SOLVARIS\" >> db.edb"};
  for (const char* args : refused) {
    const TRun run = Edb(args);
    EXPECT_EQ(run.Status, 1) << args;
    EXPECT_NE(run.Err.find("is the database file itself"), std::string::npos) << args << ": " << run.Err;
  }
  EXPECT_EQ(ReadFile(FDir.File("db.edb")), database);
  EXPECT_EQ(ReadFile(FDir.File("split.edb1")), part);
  EXPECT_EQ(Edb("get split.edb big.bin -").Out, std::string(20000, 'b'));
}

// A copy out that fails half-way leaves the file it was to replace as it
// was, and nothing else behind; one that succeeds keeps that file's mode.
TEST_F(EdbTest, AFailedCopyOutLeavesNoPartialFile) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  std::string payload(400000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7919 % 251);
  Write("in.bin", payload);
  ASSERT_EQ(Edb("put db.edb big.bin in.bin").Status, 0);
  Write("out.bin", "antigo");
  ASSERT_EQ(chmod(FDir.File("out.bin").c_str(), 0640), 0);
  ASSERT_EQ(Edb("get db.edb big.bin out.bin").Status, 0);
  EXPECT_EQ(ReadFile(FDir.File("out.bin")), payload);
  EXPECT_EQ(std::filesystem::status(FDir.File("out.bin")).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms(0640));

  Write("out.bin", "antigo");
  {
    // Damage the pages in the second half of the inner file.
    std::fstream file(FDir.File("db.edb"), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(FDir.File("db.edb")) * 3 / 4));
    file << std::string(20000, 'X');
  }
  const TRun run = Edb("get db.edb big.bin out.bin");
  EXPECT_NE(run.Status, 0);
  EXPECT_EQ(ReadFile(FDir.File("out.bin")), "antigo");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"db.edb", "in.bin", "out.bin", "stderr.txt"}));
}

// put stores a regular file or standard input ("-"); a folder, which read
// as an empty file, is refused.
TEST_F(EdbTest, PutTakesARegularFileOrStandardInput) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  std::filesystem::create_directory(FDir.File("pasta"));
  const TRun folder = Edb("put db.edb pasta pasta");
  EXPECT_EQ(folder.Status, 1);
  EXPECT_NE(folder.Err.find("pasta is not a regular file"), std::string::npos) << folder.Err;
  EXPECT_NE(Edb("get db.edb pasta -").Status, 0);
  ASSERT_EQ(Edb("put db.edb vazio -").Status, 0);  // standard input is empty here
  const TRun empty = Edb("get db.edb vazio -");
  EXPECT_EQ(empty.Status, 0);
  EXPECT_EQ(empty.Out, "");
}

TEST_F(EdbTest, FailuresGoToStandardError) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  Write("in.bin", "x");
  const char* failing[] = {
      "get db.edb missing out.bin", "rm db.edb missing", "mv db.edb missing other", "ls db.edb nofolder",
      "put db.edb x absent.bin",    "info absent.edb",   "mkdir db.edb a/b",        "put db.edb",
  };
  for (const char* args : failing) {
    SCOPED_TRACE(args);
    TRun run = Edb(args);
    EXPECT_NE(run.Status, 0);
    EXPECT_FALSE(run.Err.empty());
    EXPECT_TRUE(run.Out.empty());
  }
}

TEST_F(EdbTest, Passwords) {
  ASSERT_EQ(Edb("create db.edb", "segredo").Status, 0);
  Write("in.bin", "confidential");
  ASSERT_EQ(Edb("put db.edb a in.bin", "segredo").Status, 0);
  Write("pw.txt", "segredo\n");
  EXPECT_EQ(Edb("get db.edb a - --password-file pw.txt").Out, "confidential");
  TRun wrong = Edb("get db.edb a -", "errado");
  EXPECT_NE(wrong.Status, 0);
  EXPECT_NE(wrong.Err.find("invalid password"), std::string::npos);
  TRun none = Edb("ls db.edb");
  EXPECT_NE(none.Status, 0);
  EXPECT_NE(none.Err.find("EDB_PASSWORD"), std::string::npos);
  EXPECT_NE(Edb("info db.edb", "segredo").Out.find("\nEncMethod: 1\n"), std::string::npos);
}

// A password with characters Windows-1252 lacks would be kept with "?" in
// their place, so that '🔑x', '?x' and '中x' all opened the file: such a
// password is refused wherever one is set, and the file keeps the old one.
TEST_F(EdbTest, APasswordWindows1252CannotHoldIsRefusedWhenSet) {
  ASSERT_EQ(Edb("create plain.edb", "çãoX").Status, 0);
  Write("in.bin", "x");
  ASSERT_EQ(Edb("put plain.edb a in.bin", "çãoX").Status, 0);
  EXPECT_NE(Edb("ls plain.edb", "?ãoX").Status, 0);
  Write("pw.txt", "🔑x\n");
  struct TCase {
    const char* Args;
    const char* Password;
    const char* NewPassword;
    const char* Creates;  // the file the command would have created, else null
  };
  const TCase cases[] = {
      {"create key.edb", "🔑x", "", "key.edb"},
      {"create key.edb --password-file pw.txt", "", "", "key.edb"},
      {"sample key.edb --customers 1", "中x", "", "key.edb"},
      {"passwd plain.edb", "çãoX", "中x", nullptr},
      {"passwd plain.edb --new-password-file pw.txt", "çãoX", "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TRun run = Edb(c.Args, c.Password, c.NewPassword);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Windows-1252"), std::string::npos) << run.Err;
    if (c.Creates) {
      EXPECT_FALSE(std::filesystem::exists(FDir.File(c.Creates)));
    }
  }
  EXPECT_EQ(Edb("get plain.edb a -", "çãoX").Out, "x");
}

// While this process holds the file for writing, edb may read it but not
// change it.
TEST_F(EdbTest, SecondWriterIsRefused) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  Write("in.bin", "x");
  TESingleFileSystem holder(FDir.File("db.edb"), kOpenReadWrite);
  ASSERT_FALSE(holder.ReadOnly());
  TRun put = Edb("put db.edb a in.bin");
  EXPECT_EQ(put.Status, 1);
  EXPECT_NE(put.Err.find("the database file is locked by another writer"), std::string::npos) << put.Err;
  EXPECT_EQ(Edb("ls db.edb").Status, 0);
  EXPECT_FALSE(holder.FileExists("a"));
}

}  // namespace
