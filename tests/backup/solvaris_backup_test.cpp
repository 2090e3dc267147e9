// The solvaris-backup program: it backs up $SOLVARIS_HOME/Dados and prints
// the archive's path, or says why not and exits with status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "platform/sys/temp_dir.h"
#include "tests/backup/zip_contents.h"

namespace {

namespace fs = std::filesystem;

// Runs the backup program as a child process, with SOLVARIS_HOME set to a temporary folder, and
// checks its exit status and printed text.
struct TRun {
  int Status;
  std::string Output;  // standard output and error together
};

TRun RunBackup(const fs::path& home) {
  // The literals around the macro are joined to it, so it has to expand to a string literal. The
  // single quotes keep a path with spaces whole in the shell.
  const std::string command = "SOLVARIS_HOME='" + home.string() + "' '" SOLVARIS_BACKUP_PROGRAM "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  TRun run{-1, ""};
  char buffer[512];
  // Reads to the end of the output before pclose, which closes the pipe and waits for the child.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Output.append(buffer, n);
  const int status = pclose(pipe);
  // Only a normal exit carries a status; otherwise Status is -1, which neither test accepts.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(SolvarisBackup, BacksUpTheDataRootAndPrintsTheArchive) {
  TTempDir home;
  fs::create_directory(home.Path() / "Dados");
  std::ofstream(home.Path() / "Dados" / "Solvaris.edb") << "dados";
  const TRun run = RunBackup(home.Path());
  ASSERT_EQ(run.Status, 0) << run.Output;
  // Takes the first line without its line break; with no break, find gives npos and the whole
  // output is used.
  const fs::path zip = run.Output.substr(0, run.Output.find('\n'));
  EXPECT_EQ(zip.parent_path(), home.Path());
  EXPECT_EQ(ZipContents(zip).at("Dados/Solvaris.edb"), "dados");
}

TEST(SolvarisBackup, FailsWithAMessageWithoutData) {
  TTempDir home;
  const TRun run = RunBackup(home.Path());
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output,
            "solvaris-backup: Nothing to back up: there is no data folder \"" + (home.Path() / "Dados").string() + "\"\n");
}

}  // namespace
