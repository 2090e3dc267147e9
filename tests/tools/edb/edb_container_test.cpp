// The container commands of edb, run as a separate program: creating,
// inspecting, copying files in and out, renaming, removing, passwords and
// the refusal to write while another process holds the file.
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
    ASSERT_EQ(Edb(std::string("create db.edb --mode ") + c.Mode).Status, 0);
    TRun info = Edb("info db.edb");
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find(std::string("\nPageSize: ") + c.PageSize + "\n"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find(std::string("\nExtentPageCount: ") + c.ExtentPageCount + "\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nTOTALPageCount: 1\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nStubSize: 0\n"), std::string::npos);
    EXPECT_NE(info.Out.find("\nPartFile: db.edb\n"), std::string::npos);
  }
  EXPECT_NE(Edb("create db.edb --mode huge").Status, 0);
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

// While this process holds the file for writing, edb may read it but not
// change it.
TEST_F(EdbTest, SecondWriterIsRefused) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  Write("in.bin", "x");
  TESingleFileSystem holder(FDir.File("db.edb"), kOpenReadWrite);
  ASSERT_FALSE(holder.ReadOnly());
  TRun put = Edb("put db.edb a in.bin");
  EXPECT_NE(put.Status, 0);
  EXPECT_NE(put.Err.find("read-only or open for writing by another process"), std::string::npos);
  EXPECT_EQ(Edb("ls db.edb").Status, 0);
  EXPECT_FALSE(holder.FileExists("a"));
}

}  // namespace
