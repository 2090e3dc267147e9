// Millisecond tick count of a monotonic clock, for measuring intervals.
#pragma once

#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary fixed point; never goes backwards. 64 bits,
// so differences never wrap.
uint64_t GetTickCount();

// A source of tick counts: GetTickCount, or a clock a test moves by hand.
using TClock = std::function<uint64_t()>;
