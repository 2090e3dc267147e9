// A second program on a database file for the register's tests: opens the
// file for writing, as a register on another PC would, says "ready" and
// holds it until its standard input closes.
#include <cstdio>
#include <iostream>

#include "engine/storage/table/easy_database_manager.h"
#include "tests/support/own_database.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TOwnDatabase database(argv[1]);
  database.OpenESFSFile();
  std::printf("%s\n", database.ReadOnly() ? "read-only" : "ready");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  database.CloseESFSFile();
  return 0;
}
