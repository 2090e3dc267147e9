// What the benchmarks do to the customer data, the same on the engine's side
// and on SQLite's: which generator seed makes the customers, which customers
// a clean-up deletes, and how an edited observation grows.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kBenchSeed = 1;

// Every third customer, by record ID (IDs count from 1).
inline bool IsDeletedCustomer(uint32_t id) { return id % 3 == 0; }

// An observation after an edit: longer than before, so that it needs new
// blocks and frees its old ones.
std::string LongerObservation(const std::string& before, uint32_t id);
