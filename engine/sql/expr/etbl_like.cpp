// LIKE matching. The walk tries, for every "%", each later start of the rest
// of the text; the outcome of matching the pattern after a "%" from each text
// position is remembered, so that patterns with many "%" cost at most the
// number of "%" times the text length times the pattern length instead of
// growing exponentially. The shapes a search box makes of 8-bit text ("X",
// "X%", "%X%", with "_" anywhere in X) are matched by a plain scan over a
// table of the characters each pattern position accepts, made once per
// pattern and thread: a search runs the same pattern over every row.
#include "engine/sql/expr/etbl_like.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/ansi.h"

namespace {

bool IsAsciiAlnum(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char16_t AsciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

// Two different ASCII letters or digits never collate equal (only a letter
// and its other case do, without case), so they need no collator.
bool SameChar(char a, char b, bool caseInsensitive) {
  if (a == b) return true;
  if (IsAsciiAlnum(static_cast<unsigned char>(a)) && IsAsciiAlnum(static_cast<unsigned char>(b)))
    return caseInsensitive && AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
  const std::string_view x(&a, 1), y(&b, 1);
  return (caseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y)) == 0;
}

bool SameChar(char16_t a, char16_t b, bool caseInsensitive) {
  if (a == b) return true;
  if (IsAsciiAlnum(a) && IsAsciiAlnum(b)) return caseInsensitive && AsciiLower(a) == AsciiLower(b);
  const std::u16string_view x(&a, 1), y(&b, 1);
  return (caseInsensitive ? WideCompareText(x, y) : WideCompareStr(x, y)) == 0;
}

template <class TChar>
class TLikeMatcher {
public:
  TLikeMatcher(std::basic_string_view<TChar> text, std::basic_string_view<TChar> pattern, bool caseInsensitive)
      : FText(text), FPattern(pattern), FCaseInsensitive(caseInsensitive),
        FSlot(pattern.size() + 1, -1) {
    int32_t slots = 0;
    for (size_t p = 1; p <= pattern.size(); ++p)
      if (pattern[p - 1] == static_cast<TChar>('%')) FSlot[p] = slots++;
    FKnown.assign(static_cast<size_t>(slots) * (text.size() + 1), kUnknown);
  }

  bool Matches(size_t p, size_t t) {
    if (FSlot[p] < 0) return Walk(p, t);
    int8_t& known = FKnown[static_cast<size_t>(FSlot[p]) * (FText.size() + 1) + t];
    if (known == kUnknown) known = Walk(p, t) ? kYes : kNo;
    return known == kYes;
  }

private:
  static constexpr int8_t kUnknown = -1, kNo = 0, kYes = 1;

  bool Walk(size_t p, size_t t) {
    const TChar percent = static_cast<TChar>('%');
    if (p + 1 == FPattern.size() && FPattern[p] == percent) return true;
    if (t == FText.size()) return p == FPattern.size();
    if (p == FPattern.size()) return false;
    if (FPattern[p] == percent) {
      for (size_t start = t; start < FText.size(); ++start)
        if (Matches(p + 1, start)) return true;
      return false;
    }
    if (FPattern[p] != static_cast<TChar>('_') && !SameChar(FPattern[p], FText[t], FCaseInsensitive)) return false;
    return Matches(p + 1, t + 1);
  }

  std::basic_string_view<TChar> FText;
  std::basic_string_view<TChar> FPattern;
  bool FCaseInsensitive;
  std::vector<int32_t> FSlot;   // per pattern position after a "%": its row of FKnown
  std::vector<int8_t> FKnown;
};

}  // namespace

// A pattern without "%" inside: its fixed part, as the set of bytes each
// position accepts, and whether a "%" stands before and after it.
struct TSimplePattern {
  bool Compiled = false;
  std::string Pattern;
  bool CaseInsensitive = false;
  bool Simple = false;
  bool AnyBefore = false, AnyAfter = false;
  std::vector<std::bitset<256>> Accepts;

  void Compile(std::string_view pattern, bool caseInsensitive) {
    Compiled = true;
    Pattern.assign(pattern);
    CaseInsensitive = caseInsensitive;
    AnyBefore = pattern.size() > 1 && pattern.front() == '%';
    AnyAfter = !pattern.empty() && pattern.back() == '%';
    const std::string_view fixed =
        pattern.substr(AnyBefore ? 1 : 0, pattern.size() - (AnyBefore ? 1 : 0) - (AnyAfter ? 1 : 0));
    // "%" alone is any text; a "%" before needs a fixed part after it.
    Simple = fixed.find('%') == std::string_view::npos && !(AnyBefore && (fixed.empty() || !AnyAfter));
    Accepts.clear();
    if (!Simple) return;
    for (char c : fixed) {
      std::bitset<256>& accepts = Accepts.emplace_back();
      for (int b = 0; b < 256; ++b)
        accepts[static_cast<size_t>(b)] = c == '_' || SameChar(c, static_cast<char>(b), caseInsensitive);
    }
  }

  bool FixedAt(std::string_view text, size_t start) const {
    for (size_t i = 0; i < Accepts.size(); ++i)
      if (!Accepts[i][static_cast<unsigned char>(text[start + i])]) return false;
    return true;
  }

  bool Matches(std::string_view text) const {
    const size_t n = Accepts.size();
    if (text.size() < n || (!AnyAfter && !AnyBefore && text.size() != n)) return false;
    if (!AnyBefore) return FixedAt(text, 0);
    for (size_t start = 0; start + n <= text.size(); ++start)
      if (FixedAt(text, start)) return true;
    return false;
  }
};

bool LikeMatch(std::string_view text, std::string_view pattern, bool caseInsensitive) {
  thread_local TSimplePattern last;
  if (!last.Compiled || pattern != last.Pattern || caseInsensitive != last.CaseInsensitive)
    last.Compile(pattern, caseInsensitive);
  if (last.Simple) return last.Matches(text);
  return TLikeMatcher<char>(text, pattern, caseInsensitive).Matches(0, 0);
}

bool LikeMatch(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive) {
  return TLikeMatcher<char16_t>(text, pattern, caseInsensitive).Matches(0, 0);
}
