// The register's database on a fresh machine: a database file holding an
// empty customer table, made when the local database file is missing, so
// that the first start opens a working, empty register. An existing file is
// never touched.
#pragma once

#include <string>

// Makes the database file (and its folder) with the empty customer table
// when the file does not exist; true when it was made. A file that cannot be
// completed is removed again.
bool CreateCustomerDatabase(const std::string& fileName);
