// The bytes this process has handed to write calls so far (the kernel's
// count in /proc/self/io), to see how much a single operation writes.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline int64_t BytesWrittenByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}
