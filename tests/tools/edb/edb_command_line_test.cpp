// edb's command line: one option list per command, "--" ending the options,
// the help and the version; usage errors exit with 2 and failures with 1,
// each situation people meet worded in one sentence, followed by the
// engine's own message.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/storage/container/single_file_system.h"
#include "tests/tools/edb/edb_runner.h"

namespace {

// Runs edb with tables of command lines and compares the exit status and a part of the text it
// prints. Usage errors and failures are looked for on standard error, help and the version on
// standard output. Most expected texts are fragments, so the wording around them may change
// without breaking a test. The failure test also prepares one file for each kind of trouble, and
// these must stay in place while its cases run.
class EdbCommandLineTest : public EdbTest {};

TEST_F(EdbCommandLineTest, CommandLinesEdbCannotTakeExitWithTwo) {
  // The database exists, so a command on db.edb that ends with 2 was refused for its command line
  // and not for a missing file.
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  struct TCase {
    const char* Args;
    const char* Err;  // a part of the message
  };
  const TCase cases[] = {
      {"", "usage: edb COMMAND"},
      {"frobnicate db.edb", "unknown command 'frobnicate'"},
      {"info db.edb --force", "edb info takes no option --force; usage: edb info FILE [--password-file FILE]"},
      {"tables db.edb --mode compact", "edb tables takes no option --mode"},
      {"ls db.edb -x", "edb ls takes no option -x"},
      {"info", "usage: edb info FILE"},
      {"info db.edb other", "usage: edb info FILE"},
      {"sample s.edb --customers", "--customers needs a value"},
      {"sample s.edb --customers many", "--customers needs a whole number"},
      {"create new.edb --mode huge", "unknown mode huge"},
      {"help frobnicate", "unknown command 'frobnicate'"},
  };
  for (const TCase& c : cases) {
    const TRun run = Edb(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Args << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << c.Args << "\n" << run.Err;
  }
  // The bad option value must be found before any file is made: neither the refused sample nor the
  // refused create leaves a database behind.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("s.edb")));
  EXPECT_FALSE(std::filesystem::exists(FDir.File("new.edb")));
}

TEST_F(EdbCommandLineTest, HelpAndVersion) {
  struct TCase {
    const char* Args;
    const char* Out;  // a part of the output
  };
  // Help wins over missing arguments: "create --help" names no file and "passwd db.edb --help"
  // gives no new password, yet both must exit with 0 and not with 2.
  const TCase cases[] = {
      {"help", "  export   Writes a table as CSV"},
      {"--help", "usage: edb COMMAND"},
      {"-h", "usage: edb COMMAND"},
      {"help create", "usage: edb create FILE [--mode MODE] [--force] [--password-file FILE]\n"
                      "Creates an empty database file.\n"},
      {"create --help", "  --force "},
      {"repair -h", "  --drop-damaged "},
      {"passwd db.edb --help", "  --new-password-file FILE "},
      {"--version", "edb "},
  };
  for (const TCase& c : cases) {
    const TRun run = Edb(c.Args);
    EXPECT_EQ(run.Status, 0) << c.Args << "\n" << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << c.Args << "\n" << run.Out;
  }
}

// After "--" every word is an argument, one that looks like an option too.
TEST_F(EdbCommandLineTest, DoubleDashEndsTheOptions) {
  ASSERT_EQ(Edb("create db.edb").Status, 0);
  Write("in.bin", "abc");
  // The same words without "--" are a usage error, which shows that it is the "--" in the next
  // command that makes the name acceptable.
  EXPECT_EQ(Edb("put db.edb --odd in.bin").Status, 2);
  ASSERT_EQ(Edb("put db.edb -- --odd in.bin").Status, 0);
  // A single "-" after "--" still means standard output, so the content comes back in Out and no
  // file of that name is written.
  const TRun get = Edb("get db.edb -- --odd -");
  EXPECT_EQ(get.Status, 0) << get.Err;
  EXPECT_EQ(get.Out, "abc");
}

// Each situation has its sentence, whichever command meets it; the engine's
// message follows.
TEST_F(EdbCommandLineTest, FailuresAreWordedByTheirKind) {
  ASSERT_EQ(Edb("sample db.edb --customers 3", "segredo").Status, 0);
  ASSERT_EQ(Edb("create plain.edb").Status, 0);
  ASSERT_EQ(Edb("create readonly.edb").Status, 0);
  ASSERT_EQ(chmod(FDir.File("readonly.edb").c_str(), 0444), 0);
  // Two pages' worth of one letter has no valid header, so the file exists and can be read but is
  // no database.
  Write("damaged.edb", std::string(8192, 'x'));
  ASSERT_EQ(Edb("create held.edb").Status, 0);
  // This process writes held.edb while edb runs.
  TESingleFileSystem writer(FDir.File("held.edb"), kOpenReadWrite);
  // If this process had not got the write access itself, the held.edb cases would not meet a
  // locked file. The writer lives to the end of the test for the same reason.
  ASSERT_FALSE(writer.ReadOnly());

  struct TCase {
    const char* Args;
    const char* Password;
    const char* Sentence;
    const char* Engine;  // a part of the engine's message
  };
  // A read-only file and a locked one give the same engine text, "opened read-only"; only the
  // sentence before it tells the user which of the two it is. Several commands share each
  // situation, so the wording cannot depend on the command.
  const TCase cases[] = {
      {"info missing.edb", "", "the file does not exist.", "not found"},
      {"tables missing.edb", "", "the file does not exist.", "not found"},
      {"compact missing.edb", "", "the file does not exist.", "not found"},
      {"info db.edb", "errado", "the password is wrong;", "invalid password specified"},
      {"tables db.edb", "errado", "the password is wrong;", "invalid password specified"},
      {"repair db.edb", "errado", "the password is wrong;", "invalid password specified"},
      {"ls damaged.edb", "", "the database file is damaged;", "corrupted"},
      {"tables damaged.edb", "", "the database file is damaged;", "corrupted"},
      {"compact readonly.edb", "", "the database file is read-only;", "opened read-only: readonly.edb"},
      {"mkdir readonly.edb pasta", "", "the database file is read-only;", "opened read-only"},
      {"compact held.edb", "", "the database file is locked by another writer;", "opened read-only: held.edb"},
      {"repair held.edb", "", "the database file is locked by another writer;", "opened read-only"},
  };
  for (const TCase& c : cases) {
    const TRun run = Edb(c.Args, c.Password);
    EXPECT_EQ(run.Status, 1) << c.Args << "\n" << run.Err;
    // The engine's message is searched for from the sentence onwards, which checks their order
    // too. When the sentence is missing the search starts at 0, since one starting at npos would
    // find nothing and report a second failure that may not be real.
    const size_t sentence = run.Err.find(c.Sentence);
    EXPECT_NE(sentence, std::string::npos) << c.Args << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Engine, sentence == std::string::npos ? 0 : sentence), std::string::npos)
        << c.Args << "\n" << run.Err;
  }
}

}  // namespace
