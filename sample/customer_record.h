// Storing a generated customer in the customer table: the record with its
// values and record ID, then its memo texts. Used by edb sample, the tests and
// the benchmarks, so that all of them store customers the same way.
#pragma once

#include <cstdint>

#include "sample/customer_generator.h"

class TEasyDataManager;

// Appends the customer as the table's last record; the caller flushes.
void AppendCustomer(TEasyDataManager& table, const TCustomer& customer, uint32_t id);
