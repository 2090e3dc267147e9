// The maintenance commands of edb, run as a separate program: compact a
// container that has dead pages, repair one with a damaged page (keeping the
// file with a zeroed page or dropping it), and change the password from each
// of the places a new password may come from.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/storage/single_file_system.h"
#include "tests/tools/edb/edb_runner.h"

namespace {

class EdbMaintenanceTest : public EdbTest {
 protected:
  // A compact-mode container with a file of three pages, a small file, and
  // the pages of a removed file.
  void Sample(const std::string& password = {}) {
    ASSERT_EQ(Edb("create db.edb --mode compact", password).Status, 0);
    Write("big.bin", FBig);
    Write("small.bin", "pequeno");
    Write("gone.bin", std::string(20000, 'g'));
    for (const char* args : {"put db.edb Dados/big.bin big.bin", "put db.edb small.bin small.bin",
                             "put db.edb gone.bin gone.bin", "rm db.edb gone.bin"})
      ASSERT_EQ(Edb(args, password).Status, 0) << args;
  }
  int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(FDir.File("db.edb"))); }
  bool Leftover() const {
    return std::filesystem::exists(FDir.File("db.edb_new")) || std::filesystem::exists(FDir.File("db.edb0"));
  }

  // Three pages of 512 bytes, each different.
  const std::string FBig = [] {
    std::string bytes(1536, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23 + i / 512);
    return bytes;
  }();
};

TEST_F(EdbMaintenanceTest, CompactDropsDeadPages) {
  Sample();
  const int64_t before = Size();
  const TRun run = Edb("compact db.edb");
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_LT(Size(), before);
  EXPECT_FALSE(Leftover());
  EXPECT_EQ(Edb("get db.edb Dados/big.bin -").Out, FBig);
  EXPECT_EQ(Edb("get db.edb small.bin -").Out, "pequeno");
  EXPECT_NE(Edb("compact").Status, 0);
  EXPECT_NE(Edb("compact missing.edb").Status, 0);
}

TEST_F(EdbMaintenanceTest, RepairOfADamagedPage) {
  struct TCase {
    const char* Options;
    const char* Log;
    bool Kept;
  };
  for (const TCase& c : {TCase{"", "", true}, TCase{" --drop-damaged", "File \"\\Dados\\big.bin\" deleted. \r\n", false}}) {
    SCOPED_TRACE(c.Options);
    Sample();
    std::string raw = ReadFile(FDir.File("db.edb"));
    const size_t at = raw.find(FBig.substr(512, 512));
    ASSERT_NE(at, std::string::npos);
    raw[at + 3] ^= 1;
    Write("db.edb", raw);

    const TRun run = Edb(std::string("repair db.edb") + c.Options);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Log);
    EXPECT_FALSE(Leftover());
    std::string zeroed = FBig;
    std::fill(zeroed.begin() + 512, zeroed.begin() + 1024, '\0');
    const TRun get = Edb("get db.edb Dados/big.bin -");
    EXPECT_EQ(get.Status == 0, c.Kept);
    if (c.Kept) {
      EXPECT_TRUE(get.Out == zeroed);
    }
    EXPECT_EQ(Edb("get db.edb small.bin -").Out, "pequeno");
  }
}

TEST_F(EdbMaintenanceTest, PasswdTakesTheNewPasswordFromEnvironmentOrFile) {
  struct TCase {
    const char* Old;
    const char* Args;
    const char* NewInEnvironment;
    const char* New;
  };
  for (const TCase& c : {TCase{"", "passwd db.edb", "nova", "nova"},
                         TCase{"velha", "passwd db.edb --new-password-file pw.txt", "", "do arquivo"},
                         TCase{"velha", "passwd db.edb --new-password-file empty.txt", "", ""}}) {
    SCOPED_TRACE(c.Args);
    Sample(c.Old);
    Write("pw.txt", "do arquivo\n");
    Write("empty.txt", "\n");
    const TRun run = Edb(c.Args, c.Old, c.NewInEnvironment);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_FALSE(Leftover());
    EXPECT_EQ(Edb("get db.edb small.bin -", c.New).Out, "pequeno");
    EXPECT_EQ(Edb("get db.edb Dados/big.bin -", c.New).Out, FBig);
    if (*c.Old) {
      const TRun old = Edb("get db.edb small.bin -", c.Old);
      EXPECT_EQ(old.Status == 0, *c.New == '\0');  // a container without password ignores the one given
    }
  }
}

TEST_F(EdbMaintenanceTest, PasswdWithoutANewPasswordChangesNothing) {
  Sample("velha");
  const std::string before = ReadFile(FDir.File("db.edb"));
  const TRun run = Edb("passwd db.edb", "velha");
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("EDB_NEW_PASSWORD"), std::string::npos) << run.Err;
  Write("long.txt", std::string(33, 'x'));
  EXPECT_NE(Edb("passwd db.edb --new-password-file long.txt", "velha").Status, 0);
  EXPECT_TRUE(ReadFile(FDir.File("db.edb")) == before);
  EXPECT_FALSE(Leftover());
}

}  // namespace
