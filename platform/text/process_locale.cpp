// The locale of the process, read from the environment as the C library
// would, and the generation counter of the caches built for it.
#include "platform/text/process_locale.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint32_t> gGeneration{0};

std::string EnvironmentValue(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  return value ? value : "";
}

}  // namespace

std::string ProcessLocaleId(const char* categoryVariable) {
  std::string name;
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
    name = EnvironmentValue(variable);
    if (!name.empty()) break;
  }
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "";
  return name;
}

void ResetLocaleCache() { gGeneration.fetch_add(1, std::memory_order_acq_rel); }

uint32_t LocaleGeneration() { return gGeneration.load(std::memory_order_acquire); }
