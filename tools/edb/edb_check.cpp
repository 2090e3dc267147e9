// edb check FILE: checks the container (pages, directory, page maps,
// free-space marks) and then every table (definitions, records, index
// orders, BLOB values) without changing the file. Each finding is printed on
// a line of its own, a run of findings alike (the pages a cut-off file lacks)
// as one line with their number, then a summary. The exit status is 0 when
// nothing is damaged: unused space held by leaked pages or trailing bytes
// loses no data, and a suspect value is still readable, so they are reported
// but do not fail the check.
#include "tools/edb/edb_check.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/container/container_check.h"
#include "engine/storage/table/easy_database_manager.h"
#include "engine/storage/table/table_check.h"
#include "platform/sys/exception.h"
#include "platform/text/ansi.h"
#include "tools/edb/edb_options.h"

namespace {

// The tables of a container that opened; a finding when the container
// cannot be opened as a database.
TTableCheckResult CheckDatabaseTables(const std::string& fileName, const std::string& password) {
  TEasyDatabaseManager database(fileName, password, dfmNormal, false, true);
  try {
    database.OpenESFSFile();
  } catch (const std::exception&) {
    TTableCheckResult result;
    result.Findings.push_back({csDamage, "tables", "not checked: the container cannot be opened as a database"});
    return result;
  }
  return CheckTables(database, password);
}

const char* SeverityText(TCheckSeverity severity) {
  switch (severity) {
    case csDamage:
      return "damage:";
    case csLeak:
      return "unused space:";
    case csWarning:
      break;
  }
  return "warning:";
}

// Prints the findings, each run of consecutive findings of one severity and
// text as one line that names its first and last place and its number.
void PrintFindings(const std::vector<TCheckFinding>& findings) {
  for (size_t first = 0; first < findings.size();) {
    const TCheckFinding& finding = findings[first];
    size_t end = first + 1;
    while (end < findings.size() && findings[end].Severity == finding.Severity && findings[end].Text == finding.Text)
      ++end;
    std::string place = finding.Place;
    if (end - first > 1)
      place += " to " + findings[end - 1].Place + " (" + std::to_string(end - first) + " findings)";
    std::printf("%s %s: %s\n", SeverityText(finding.Severity), AnsiToUtf8(place).c_str(),
                AnsiToUtf8(finding.Text).c_str());
    first = end;
  }
}

}  // namespace

int EdbCheck(const TCommandLine& line) {
  const std::string& fileName = line.Positional[0];
  if (!std::filesystem::is_regular_file(fileName)) throw Exception("no database file " + fileName);
  std::optional<std::string> password = GivenPassword(line);
  TContainerCheckResult container = CheckContainer(fileName, password.value_or(""));
  if (container.PasswordRefused && !password) {
    password = PromptPassword("Password: ");
    if (!password)
      throw Exception("the database file is encrypted: give its password in EDB_PASSWORD or --password-file");
    container = CheckContainer(fileName, *password);
  }
  if (container.PasswordRefused) throw Exception("the password does not open " + fileName);

  TTableCheckResult tables;
  if (container.Opened) tables = CheckDatabaseTables(fileName, password.value_or(""));
  int64_t counts[3] = {};
  for (const std::vector<TCheckFinding>* findings : {&container.Findings, &tables.Findings}) {
    for (const TCheckFinding& finding : *findings) ++counts[finding.Severity];
    PrintFindings(*findings);
  }
  const int64_t damaged = counts[csDamage], leaks = counts[csLeak], warnings = counts[csWarning];
  std::printf(
      "checked %lld pages, %d files, %d tables, %lld records: %lld damage findings, %lld unused-space "
      "findings, %lld warnings\n",
      static_cast<long long>(container.PagesChecked), container.FilesChecked, tables.TablesChecked,
      static_cast<long long>(tables.RecordsChecked), static_cast<long long>(damaged), static_cast<long long>(leaks),
      static_cast<long long>(warnings));
  if (damaged > 0) {
    std::printf("the file is damaged\n");
  } else if (warnings > 0) {
    std::printf("no damage; the warnings name values to look at\n");
  } else if (leaks > 0) {
    std::printf("no damage; the unused space loses no data\n");
  } else {
    std::printf("no damage found\n");
  }
  return damaged > 0 ? 1 : 0;
}
