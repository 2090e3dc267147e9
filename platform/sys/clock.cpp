// Millisecond tick count over the system's monotonic clock.
#include "platform/sys/clock.h"

#include <ctime>

uint64_t GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}
