// A deterministic generator of plausible Brazilian customers for the customer
// table: one customer after another from a seed, the same seed giving the
// same customers on every machine. Used by edb sample, the tests and the
// benchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/access/customer_table.h"

// A day number (day 1 = 1 January of year 1).
struct TDayNumber {
  int32_t Value;
};
// One value: null, Windows-1252 text (text and memo columns), a date, or an
// amount (money columns).
using TCustomerValue = std::variant<std::monostate, std::string, TDayNumber, double>;
// One customer: a value per column, in the order of CustomerColumns().
using TCustomer = std::vector<TCustomerValue>;

// True for 11 digits whose two check digits are right.
bool IsValidCpf(std::string_view cpf);

class TCustomerGenerator {
public:
  explicit TCustomerGenerator(uint64_t seed) : FRandom(seed) {}
  TCustomer Next();

private:
  uint64_t Below(uint64_t n) { return FRandom() % n; }
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
  std::string Digits(int count);
  std::string Cpf();
  int32_t DayBetween(int32_t first, int32_t last) { return first + static_cast<int32_t>(Below(last - first + 1)); }
  double Amount(double low, double high);
  std::string Phone(const char* ddd, bool mobile);

  std::mt19937_64 FRandom;  // its sequence is fixed by the standard
};
