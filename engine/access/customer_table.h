// The customer table of the register: its name and its 63 columns with their
// kinds, widths and order. The one definition the register uses to create
// the table of a new database and the sample customers are generated for.
#pragma once

#include <vector>

#include "platform/db/field_defs.h"

inline constexpr char kCustomerTableName[] = "SOLVARIS";

// The 63 columns of the customer table, in order.
const std::vector<TFieldDef>& CustomerColumns();
