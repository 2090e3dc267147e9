// Pins the process locale for one test: sets LC_ALL and rebuilds the cached
// collators and format settings, and puts both back when it goes away.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/text/process_locale.h"

class TPinnedLocale {
public:
  explicit TPinnedLocale(const std::string& locale) {
    if (const char* old = std::getenv("LC_ALL")) FOld = old;
    setenv("LC_ALL", locale.c_str(), 1);
    ResetLocaleCache();
  }
  ~TPinnedLocale() {
    if (FOld) setenv("LC_ALL", FOld->c_str(), 1);
    else unsetenv("LC_ALL");
    ResetLocaleCache();
  }
  TPinnedLocale(const TPinnedLocale&) = delete;
  TPinnedLocale& operator=(const TPinnedLocale&) = delete;

private:
  std::optional<std::string> FOld;
};
