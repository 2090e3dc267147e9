// The SELECT texts through which the register window narrows its query: all
// customers, the customers whose name begins with a letter, and the
// customers whose chosen column contains a text. The typed text is always
// taken as text: its apostrophes are doubled inside the string literal, so
// it can never change the shape of the query; LIKE's wildcards in it act as
// wildcards.
#pragma once

#include <string>
#include <vector>

std::string AllCustomersSql();
std::string LetterSql(char letter);
// The columns the search accepts, compared exactly and with regard to case.
const std::vector<std::string>& SearchColumns();
// The search text for the column and the typed text (ANSI); empty when the
// column is none of SearchColumns().
std::string ColumnSearchSql(const std::string& column, const std::string& text);
