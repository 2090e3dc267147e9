// The machine's available physical memory.
#include "platform/sys/memory.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <fstream>
#include <string>

uint64_t AvailablePhysicalMemory() {
  // The kernel's estimate of memory available without swapping counts the
  // page cache it can drop; free memory alone would make a machine with a
  // warm cache look nearly full. Kernels without the estimate get the free
  // and buffer memory.
  static const std::string kKey = "MemAvailable:";
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line))
    if (line.compare(0, kKey.size(), kKey) == 0) return std::strtoull(line.c_str() + kKey.size(), nullptr, 10) * 1024;

  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}
