// Millisecond tick count of a monotonic clock, for measuring intervals.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary fixed point; never goes backwards. 64 bits,
// so differences never wrap.
uint64_t GetTickCount();
