// The machine's memory status.
#pragma once

#include <cstdint>

// Physical memory available to new allocations, in bytes.
uint64_t AvailablePhysicalMemory();
