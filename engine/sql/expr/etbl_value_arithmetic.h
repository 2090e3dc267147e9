// Arithmetic on values shared by the operators, CONCAT and the aggregates:
// adding (numbers, texts, dates) and dividing.
#pragma once

#include "engine/sql/expr/etbl_data_value.h"

// sum += value, both converted to their common type: texts are joined,
// numbers added (16- and 32-bit sums wrap), a date, time or date-time moves
// by value days and keeps its type. sum is not NULL; a NULL value is
// skipped. Other types raise native error 2091 naming opName.
void AddValue(TETblDataValue& sum, const TETblDataValue& value, const char* opName);
// left / right, both numeric and not NULL: two Integer or AutoInc values as
// integers truncating toward zero, all others as Float. Division by zero raises EDivByZero.
TETblDataValue DivideValues(const TETblDataValue& left, const TETblDataValue& right);
