// solvaris-backup: packs the data folder into a dated zip archive beside it.
// The register starts it on exit in local mode; it takes no arguments, prints
// the archive's path, and on failure prints why and exits with status 1.
#include <iostream>

#include "backup/data_backup.h"
#include "platform/sys/data_root.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::cerr << "usage: solvaris-backup (backs up $SOLVARIS_HOME/Dados, else ~/Solvaris/Dados)\n";
    return 2;
  }
  try {
    std::cout << BackUpDataFolder(DataRoot(), BackupDateStamp()).string() << "\n";
    return 0;
  } catch (const Exception& e) {
    std::cerr << "solvaris-backup: " << AnsiToUtf8(e.Message()) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "solvaris-backup: " << e.what() << "\n";
  }
  return 1;
}
