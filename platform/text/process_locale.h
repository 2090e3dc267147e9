// The locale of the process: which ICU locale the environment names, and a
// generation number that lets the text caches (collators, format settings)
// notice that the locale was switched and rebuild themselves.
#pragma once

#include <cstdint>
#include <string>

// The ICU locale id named by LC_ALL, then the given category variable (such
// as "LC_COLLATE"; may be null), then LANG: the first one set and not empty
// wins. The codeset and modifier are dropped ("pt_BR.UTF-8" gives "pt_BR");
// "C", "POSIX" or no variable at all give "" (the root locale).
std::string ProcessLocaleId(const char* categoryVariable);

// Makes the collators and the process-wide format settings be built again for
// the current environment at their next use (used after setenv, by tests).
// Not to be called while other threads compare or format text.
void ResetLocaleCache();

// Moves on with every ResetLocaleCache; a cache built under another
// generation is out of date.
uint32_t LocaleGeneration();
