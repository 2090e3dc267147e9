// The record-count text of the register: the count with the number pattern
// "#,###,###.###", digits grouped by threes with the locale's thousands
// separator (2.345.678 with Brazilian settings) and, as the pattern has no
// mandatory digit, an empty text for zero.
#pragma once

#include <string>

std::string RecordCountText(int count);
