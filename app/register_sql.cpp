// The register's SELECT texts.
#include "app/register_sql.h"

#include <algorithm>

namespace {

// A single-quoted SQL string literal holding the text as it is.
std::string Literal(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    // An apostrophe goes in twice, so O'Neil becomes 'O''Neil' and does not end the literal early.
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

}  // namespace

std::string AllCustomersSql() { return "select * from SOLVARIS"; }

std::string LetterSql(char letter) {
  return "Select * from Solvaris Where Nome Like " + Literal(std::string(1, letter) + "%");
}

const std::vector<std::string>& SearchColumns() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> columns = {"NOME",     "CPF",      "RG",       "BANCO",  "PAI",   "MAE",
                                                   "TELEFONE", "ENDERECO", "CIDADE",   "ESTADO", "CEP",   "MATRICULA",
                                                   "ORGAO",    "MATSIAPE", "MATINSTIT", "NB",    "EMAIL"};
  return columns;
}

std::string ColumnSearchSql(const std::string& column, const std::string& text) {
  const std::vector<std::string>& columns = SearchColumns();
  // The column name enters the SQL outside any literal, where doubling apostrophes would not help,
  // so it must match a list entry exactly; "nome" is refused.
  if (std::find(columns.begin(), columns.end(), column) == columns.end()) return {};
  return "Select * from Solvaris Where " + column + " Like " + Literal("%" + text + "%");
}
