// The register's SELECT texts and its record-count text.
#include <gtest/gtest.h>

#include "app/record_count_text.h"
#include "app/register_sql.h"
#include "tests/support/pinned_locale.h"

namespace {

// Pins the exact text of the register's SELECT statements, and the grouping of the record count
// under two locales.
TEST(RegisterSql, Texts) {
  EXPECT_EQ(AllCustomersSql(), "select * from SOLVARIS");
  EXPECT_EQ(LetterSql('E'), "Select * from Solvaris Where Nome Like 'E%'");
  // A quote in the search text is doubled, so D'AVILA becomes D''AVILA and stays inside the SQL
  // literal, while % and _ pass through unchanged. The column has to match a known name in its
  // exact case: nome, an empty name and SETOR give an empty statement.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"NOME", "MARIA", "Select * from Solvaris Where NOME Like '%MARIA%'"},
      {"NOME", "D'AVILA", "Select * from Solvaris Where NOME Like '%D''AVILA%'"},
      {"CPF", "' OR ''='", "Select * from Solvaris Where CPF Like '%'' OR ''''=''%'"},
      {"BANCO", "", "Select * from Solvaris Where BANCO Like '%%'"},
      {"EMAIL", "_@%", "Select * from Solvaris Where EMAIL Like '%_@%%'"},
      {"nome", "MARIA", ""},
      {"", "MARIA", ""},
      {"SETOR", "X", ""},
  };
  for (const auto& [column, text, sql] : cases) EXPECT_EQ(ColumnSearchSql(column, text), sql) << column << " " << text;
  EXPECT_EQ(SearchColumns().size(), 17u);
}

TEST(RecordCountText, GroupsByThreesAndShowsZeroAsNothing) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"pt_BR.UTF-8", 0, ""},      {"pt_BR.UTF-8", 7, "7"},           {"pt_BR.UTF-8", 5678, "5.678"},
      {"pt_BR.UTF-8", 2345678, "2.345.678"}, {"en_US.UTF-8", 2345678, "2,345,678"}, {"en_US.UTF-8", 999, "999"},
  };
  for (const auto& [locale, count, text] : cases) {
    // Must be in place before RecordCountText runs, and lasts for one pass of the loop: 2345678
    // becomes 2.345.678 under pt_BR and 2,345,678 under en_US.
    TPinnedLocale pinned(locale);
    EXPECT_EQ(RecordCountText(count), text) << locale << " " << count;
  }
}

}  // namespace
