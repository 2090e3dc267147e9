// edb check: a fresh sample database passes; damage to its header or to a
// page of its customer table fails the check with the finding printed;
// unused space alone is printed but passes; an encrypted file is checked with
// its password and refused without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/storage/container/single_file_system.h"
#include "tests/tools/edb/edb_runner.h"

namespace {

// Builds sample databases with edb, alters their files behind its back and compares the exit
// status and printed text of edb check with what that alteration must give. The damage test works
// on raw bytes through the offsets below, while the unused-space test goes through the container
// engine and so keeps the pages valid. Each test starts from a database of its own, and the
// engine's handle must be gone before edb runs.
constexpr size_t kPartHeader = 280;
constexpr size_t kPageSize = 4096;
constexpr uint8_t kDataPage = 6;

// The first data page of an inner file: the customer table's, in a sample.
size_t FirstDataPage(const std::string& bytes) {
  // Page 0 is skipped, which leaves 0 free to mean that nothing was found. The bound admits whole
  // pages only, so the type byte is always inside the string: for page 1 it is at 280 + 4096 + 8 =
  // 4384.
  for (size_t page = 1; kPartHeader + (page + 1) * kPageSize <= bytes.size(); ++page)
    if (static_cast<uint8_t>(bytes[kPartHeader + page * kPageSize + 8]) == kDataPage) return page;
  return 0;
}

class EdbCheckTest : public EdbTest {};

TEST_F(EdbCheckTest, AFreshSamplePasses) {
  ASSERT_EQ(Edb("sample db.edb --customers 50").Status, 0);
  const TRun run = Edb("check db.edb");
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find(", 4 files, 1 tables, 50 records: 0 damage findings, 0 unused-space findings\n"
                         "no damage found\n"),
            std::string::npos)
      << run.Out;
}

TEST_F(EdbCheckTest, DamageFailsTheCheckWithTheFindingPrinted) {
  ASSERT_EQ(Edb("sample db.edb --customers 50").Status, 0);
  const std::string pristine = ReadFile(FDir.File("db.edb"));
  const size_t dataPage = FirstDataPage(pristine);
  // Without a data page the second case would fall on page 0 and expect the wrong message.
  ASSERT_GT(dataPage, 0u);
  struct TCase {
    const char* What;
    // Counted from the start of the database file, so the part header is included: the first case
    // changes byte 280 + 40 = 320.
    size_t Offset;
    std::string Finding;
  };
  const TCase cases[] = {
      {"a byte of the container header", kPartHeader + 40,
       "damage: header: TESingleFileSystem.LoadHeader - Invalid ESFS file, header is corrupted.\n"},
      {"a byte of the customer table's first page", kPartHeader + dataPage * kPageSize + 32 + 100,
       "damage: page " + std::to_string(dataPage) +
           ": a data page of \\SOLVARIS.dat: its checksum does not match its contents\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Every case starts from the undamaged bytes, so only one byte is wrong at a time and the
    // finding can come from no other damage.
    std::string bytes = pristine;
    // Flipping one bit changes the byte whatever it held; writing a fixed value could leave it as
    // it was.
    bytes[c.Offset] ^= 0x20;
    Write("db.edb", bytes);
    const TRun run = Edb("check db.edb");
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find(c.Finding), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("the file is damaged\n"), std::string::npos) << run.Out;
  }
}

TEST_F(EdbCheckTest, UnusedSpaceAlonePasses) {
  ASSERT_EQ(Edb("sample db.edb --customers 50").Status, 0);
  {
    // The block closes the container before edb opens it. The ten bytes have to land at the end of
    // the file, right behind the 50 records, for the finding below to count exactly 10.
    TESingleFileSystem fs(FDir.File("db.edb"), kOpenReadWrite);
    const int32_t handle = fs.FileOpen("SOLVARIS.dat", kFileOpenReadWrite);
    fs.FileSeek(handle, 2, 0);
    fs.FileWrite(handle, "0123456789", 10);
    fs.FileClose(handle);
  }
  const TRun run = Edb("check db.edb");
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Out.find("unused space: SOLVARIS.dat: 10 bytes follow its 50 records; opening the table cuts them "
                         "off\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("0 damage findings, 1 unused-space findings\nno damage; the unused space loses no data\n"),
            std::string::npos)
      << run.Out;
}

TEST_F(EdbCheckTest, AnEncryptedFileNeedsItsPassword) {
  ASSERT_EQ(Edb("sample db.edb --customers 20", "segredo").Status, 0);
  EXPECT_EQ(Edb("check db.edb", "segredo").Status, 0);
  // No password and a wrong one both end with 1; only the message tells them apart, so each is
  // checked for its own.
  const TRun without = Edb("check db.edb");
  EXPECT_EQ(without.Status, 1);
  EXPECT_NE(without.Err.find("the database file is encrypted"), std::string::npos) << without.Err;
  const TRun wrong = Edb("check db.edb", "errado");
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_NE(wrong.Err.find("the password does not open db.edb"), std::string::npos) << wrong.Err;
}

}  // namespace
