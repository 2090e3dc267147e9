// The LIKE pattern match: "%" matches any run of characters, "_" exactly one
// character, every other character itself; there is no escape character.
// Before a further pattern character, "%" needs at least one character of
// text left ('A%%' does not match "A"); a trailing "%" also matches nothing.
#pragma once

#include <string_view>

// 8-bit text, characters compared with the locale's ANSI comparison.
bool LikeMatch(std::string_view text, std::string_view pattern, bool caseInsensitive);
// UTF-16 text, characters compared with the locale's wide comparison.
bool LikeMatch(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive);
