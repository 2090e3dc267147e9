// The tick count runs in milliseconds of the monotonic clock.
#include "platform/sys/clock.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Clock, MillisecondsOfTheMonotonicClock) {
  auto Millis = [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
  // Reading the same clock before and after the call brackets the tick count. All three readings
  // are cut to whole milliseconds, so the bounds need no slack.
  const uint64_t before = Millis();
  const uint64_t ticks = GetTickCount();
  const uint64_t after = Millis();
  EXPECT_GE(ticks, before);
  EXPECT_LE(ticks, after);
  EXPECT_GE(GetTickCount(), ticks);
}
