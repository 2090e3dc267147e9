// The record-count text.
#include "app/record_count_text.h"

#include "platform/text/format_settings.h"

// Leaves grouping, separator and the zero case entirely to FormatFloat's pattern.
std::string RecordCountText(int count) { return FormatFloat("#,###,###.###", count); }
