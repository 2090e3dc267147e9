// Available physical memory is a plausible part of the machine's memory.
#include "platform/sys/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(Memory, AvailableWithinPhysicalMemory) {
  const uint64_t total = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t available = AvailablePhysicalMemory();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);
}
