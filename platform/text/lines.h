// A text cut into its lines: line feeds end lines, a carriage return before
// one belongs to the break; a last line without a break counts.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> SplitLines(const std::string& text);
