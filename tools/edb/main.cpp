// edb: the command-line tool for database files. Dispatches to a subcommand.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/edb/commands.h"
#include "tools/edb/edb_check.h"
#include "tools/edb/edb_container.h"
#include "tools/edb/edb_data.h"
#include "tools/edb/edb_maintenance.h"
#include "tools/edb/edb_parse.h"
#include "tools/edb/edb_table.h"

namespace {

const TEdbCommand kCommands[] = {
    {"help", "", nullptr},
    {"parse", "[SQL]", EdbParse},
    {"create", "FILE [--mode compact|normal|large] [--force]", EdbCreate},
    {"info", "FILE", EdbInfo},
    {"ls", "FILE [FOLDER]", EdbLs},
    {"put", "FILE INNER SOURCE|-", EdbPut},
    {"get", "FILE INNER DEST", EdbGet},
    {"rm", "FILE INNER", EdbRm},
    {"mv", "FILE OLD NEW", EdbMv},
    {"mkdir", "FILE FOLDER", EdbMkdir},
    {"compact", "FILE", EdbCompact},
    {"repair", "FILE [--drop-damaged]", EdbRepair},
    {"passwd", "FILE [--new-password-file FILE]", EdbPasswd},
    {"check", "FILE", EdbCheck},
    {"tables", "FILE", EdbTables},
    {"schema", "FILE TABLE", EdbSchema},
    {"sample", "FILE [--customers N] [--seed S]", EdbSample},
    {"export", "FILE TABLE [OUT.csv]", EdbExport},
};

int Usage(FILE* out) {
  std::fprintf(out, "usage: edb COMMAND ARGS...\n");
  for (const TEdbCommand& c : kCommands) std::fprintf(out, "  edb %s %s\n", c.Name, c.Usage);
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) return Usage(stdout);
  for (const TEdbCommand& c : kCommands) {
    if (c.Run && std::strcmp(argv[1], c.Name) == 0) {
      try {
        return c.Run(TEdbArgs(argv + 2, argv + argc));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "edb %s: %s\n", c.Name, e.what());
        return 1;
      }
    }
  }
  std::fprintf(stderr, "edb: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
