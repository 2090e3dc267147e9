// The customer data every comparison starts from: the same generated
// customers written into a new engine database and a new SQLite file, and
// the CPFs of customers spread over them for key searches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void WriteCustomerFiles(const std::string& engineFile, const std::string& sqliteFile, int64_t customers);

// The CPF of every (customers / count)-th customer, at most count of them.
std::vector<std::string> SpreadCpfs(int64_t customers, int count);
