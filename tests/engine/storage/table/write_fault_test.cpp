// Writes and syncs that fail or come up short: a child works on the noted
// table and has one change of a file fail (no space left, an input/output
// error) or report half its bytes written, at every point in turn. The
// failure reaches the caller as an error (a full disk when a write found no
// space); afterwards the database opens,
// holds every post that was reported done, each record once with its own
// memo, and the integrity check finds nothing.
#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/container/single_file_system.h"
#include "engine/storage/files/esfs_plain_file_system.h"
#include "engine/storage/files/pfs_manager.h"
#include "engine/storage/table/easy_data_manager.h"
#include "engine/storage/table/easy_database_manager.h"
#include "platform/sys/temp_dir.h"
#include "tests/support/killed_writer.h"
#include "tests/support/noted_table.h"
#include "tests/support/own_database.h"

namespace {

// What the child tells the parent, in memory both share, so that telling it
// takes no system call the tracer would count as a change of a file.
struct TChildReport {
  int Done = 0;                 // posts or operations completed
  TErrorKind FirstError = ekOther;
  bool Failed = false;          // some post raised
  char Message[200] = {};
};

class TSharedReport {
public:
  TSharedReport()
      : FReport(static_cast<TChildReport*>(
            mmap(nullptr, sizeof(TChildReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    *FReport = TChildReport{};
  }
  ~TSharedReport() { munmap(FReport, sizeof(TChildReport)); }
  TChildReport& operator*() { return *FReport; }

private:
  TChildReport* FReport;
};

struct TFaultCase {
  const char* What;
  TFileChangeFault Fault;
  bool DatabaseFile;
};

const TFaultCase kCases[] = {
    {"failing, database file", TFileChangeFault::Fail, true},
    {"failing, folder", TFileChangeFault::Fail, false},
    {"short, database file", TFileChangeFault::ShortWrite, true},
    {"short, folder", TFileChangeFault::ShortWrite, false},
};

// Tries the fault at every change the child's work makes, each time on a
// fresh copy of a noted table, and hands the database's name to check
// afterwards. open runs in the child before the faults begin.
void AtEveryChange(const TFaultCase& c, const std::function<void(const std::string& name)>& open,
                   const std::function<void(TChildReport& report)>& work,
                   const std::function<void(const std::string& name, const TChildReport& report)>& check) {
  const TTempDir pristine;
  CreateNotedTable(c.DatabaseFile ? pristine.File("db.edb") : pristine.Path().string(), c.DatabaseFile);
  bool injected = true;
  for (int change = 1; injected && change < 1000; ++change) {
    SCOPED_TRACE(std::string(c.What) + ", fault at change " + std::to_string(change));
    TTempDir dir;
    for (const auto& file : std::filesystem::directory_iterator(pristine.Path()))
      std::filesystem::copy_file(file.path(), dir.Path() / file.path().filename());
    const std::string name = c.DatabaseFile ? dir.File("db.edb") : dir.Path().string();
    TSharedReport report;
    bool faultedWrite = false;
    injected = RunWithFaultAtFileChange(
        change, c.Fault, [&] { open(name); }, [&] { work(*report); }, &faultedWrite);
    check(name, *report);
    // A write refused for want of space reaches the caller as a full disk.
    if (injected && c.Fault == TFileChangeFault::Fail && faultedWrite && (*report).Failed) {
      EXPECT_EQ((*report).FirstError, ekDiskFull) << (*report).Message;
    }
  }
  EXPECT_FALSE(injected) << c.What << ": the child never got through";
}

// The IDs in physical order after the first n of the posts below.
std::vector<uint32_t> IDsAfterPosts(int n) {
  const std::vector<std::vector<uint32_t>> after = {
      {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, {6, 2, 3, 4, 5}, {6, 2, 3, 4, 5, 7}};
  return after[static_cast<size_t>(std::min(n, 3))];
}

TEST(WriteFaultTest, AFailedWriteLosesNoCompletedPostAndDamagesNothing) {
  for (const TFaultCase& c : kCases) {
    std::unique_ptr<TOwnDatabase> db;
    std::unique_ptr<TEasyDataManager> table;
    AtEveryChange(
        c,
        [&](const std::string& name) {
          db = std::make_unique<TOwnDatabase>(name);
          table = std::make_unique<TEasyDataManager>("T", *db);
          if (table->OpenTable() != otOk) _exit(4);
        },
        [&](TChildReport& report) {
          // Posts: a customer with a memo, a deletion, another customer;
          // each flushed, as the datasets do after every post. The first
          // failure ends the work, as an operator would after an error.
          const std::vector<std::function<void()>> posts = {
              [&] { AddNotedRecord(*table, 6); }, [&] { table->aaDeleteRecord(-1, 0); },
              [&] { AddNotedRecord(*table, 7); }};
          try {
            for (const auto& post : posts) {
              post();
              table->FlushBuffers();
              ++report.Done;
            }
          } catch (const Exception& e) {
            report.Failed = true;
            report.FirstError = e.Kind();
            snprintf(report.Message, sizeof report.Message, "%s", e.what());
          }
          try {
            table->CloseTable();
          } catch (const Exception&) {
          }
        },
        [](const std::string& name, const TChildReport& report) {
          const std::vector<uint32_t> ids = ReopenedNotedIDs(name);
          EXPECT_TRUE(ids == IDsAfterPosts(report.Done) || ids == IDsAfterPosts(report.Done + 1))
              << "done " << report.Done << ": " << ::testing::PrintToString(ids);
        });
  }
}

TEST(WriteFaultTest, AFailedCompactionLeavesTheDatabaseAsItWas) {
  for (const TFaultCase& c : kCases) {
    if (!c.DatabaseFile) continue;
    std::unique_ptr<TOwnDatabase> db;
    TESFSPlainFileSystem* store = nullptr;
    AtEveryChange(
        c,
        [&](const std::string& name) {
          db = std::make_unique<TOwnDatabase>(name);
          db->OpenESFSFile();
          store = dynamic_cast<TESFSPlainFileSystem*>(db->Registry().FindPFS(name, fsmESFS));
          if (!store) _exit(4);
        },
        [&](TChildReport& report) {
          std::string log;
          try {
            if (store->Container().Repair(log, false)) report.Done = 1;
          } catch (const Exception&) {
          }
          db->CloseESFSFile();
        },
        [](const std::string& name, const TChildReport&) {
          EXPECT_EQ(ReopenedNotedIDs(name), IDsAfterPosts(0));
        });
  }
}

}  // namespace
