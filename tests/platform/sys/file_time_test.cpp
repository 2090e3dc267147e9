// Stored time stamps: FILETIME, DOS date-time and the local <-> UTC shift.
#include "platform/sys/file_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerHour = 3600 * kTicksPerSecond;

// FILETIMEs of known moments (as UTC, or as local wall-clock readings).
constexpr uint64_t k1970 = 116444736000000000;             // 1 January 1970, 00:00
constexpr uint64_t k1980 = 119600064000000000;             // 1 January 1980, 00:00
constexpr uint64_t kLeapDay2024 = 133536879580000000;      // 29 February 2024, 13:45:58
constexpr uint64_t kLastDos = 159992927980000000;          // 31 December 2107, 23:59:58
constexpr uint64_t kMidJanuary2024 = 133497936000000000;   // 15 January 2024, 12:00
constexpr uint64_t kMidJuly2024 = 133655184000000000;      // 15 July 2024, 12:00

// Pins the process time zone (a POSIX TZ rule, needing no zone database)
// for the life of the object.
class TPinnedTimeZone {
public:
  explicit TPinnedTimeZone(const char* rule) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~TPinnedTimeZone() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::optional<std::string> FOld;
};

const char* const kBrasilia = "BRT3";                        // UTC-3 all year
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";  // UTC+1, summer UTC+2

}  // namespace

TEST(FileTime, UnixTime) {
  EXPECT_EQ(UnixTimeToFileTime(0), k1970);
  EXPECT_EQ(FileTimeToUnixTime(k1970), 0);
  EXPECT_EQ(UnixTimeToFileTime(1709214358), kLeapDay2024);
  EXPECT_EQ(FileTimeToUnixTime(kLeapDay2024 + kTicksPerSecond - 1), 1709214358);
  EXPECT_EQ(UnixTimeToFileTime(-11644473600), 0u);  // 1 January 1601
  EXPECT_EQ(UnixTimeToFileTime(-11644473601), 0u);  // before it: no wrap-around
  EXPECT_EQ(FileTimeToUnixTime(0), -11644473600);
}

TEST(FileTime, DosDateTime) {
  struct Case {
    uint32_t dos;
    uint64_t fileTime;
  };
  const Case cases[] = {
      {0x00210000, k1980},
      {0x585D6DBD, kLeapDay2024},
      {0xFF9FBF7D, kLastDos},
  };
  for (const Case& c : cases) {
    uint64_t fileTime = 0;
    EXPECT_TRUE(DosDateTimeToFileTime(c.dos, fileTime)) << std::hex << c.dos;
    EXPECT_EQ(fileTime, c.fileTime) << std::hex << c.dos;
    uint32_t dos = 0;
    EXPECT_TRUE(FileTimeToDosDateTime(c.fileTime, dos)) << c.fileTime;
    EXPECT_EQ(dos, c.dos) << c.fileTime;
  }
  // An odd second and its fraction round down to the even second.
  uint32_t dos = 0;
  EXPECT_TRUE(FileTimeToDosDateTime(kLeapDay2024 + 2 * kTicksPerSecond - 1, dos));
  EXPECT_EQ(dos, 0x585D6DBDu);
}

TEST(FileTime, InvalidDosDateTimes) {
  const uint32_t date2024 = 0x585D0000, time1345 = 0x6DBD;
  const uint32_t invalid[] = {
      (44u << 9 | 2 << 5 | 0) << 16 | time1345,   // day 0
      (44u << 9 | 0 << 5 | 1) << 16 | time1345,   // month 0
      (44u << 9 | 13 << 5 | 1) << 16 | time1345,  // month 13
      (44u << 9 | 2 << 5 | 30) << 16 | time1345,  // 30 February
      (43u << 9 | 2 << 5 | 29) << 16 | time1345,  // 29 February 2023
      date2024 | 24 << 11,                         // hour 24
      date2024 | 60 << 5,                          // minute 60
      date2024 | 30,                               // second 60
  };
  for (uint32_t dos : invalid) {
    uint64_t fileTime = 0;
    EXPECT_FALSE(DosDateTimeToFileTime(dos, fileTime)) << std::hex << dos;
  }
  // Outside the DOS years.
  uint32_t dos = 0;
  EXPECT_FALSE(FileTimeToDosDateTime(k1980 - 1, dos));
  EXPECT_FALSE(FileTimeToDosDateTime(kLastDos + 2 * kTicksPerSecond, dos));
  EXPECT_FALSE(FileTimeToDosDateTime(~uint64_t{0}, dos));
}

TEST(FileTime, LocalAndUtc) {
  struct Case {
    const char* zone;
    uint64_t utc;
    int64_t offsetHours;
  };
  const Case cases[] = {
      {kBrasilia, kMidJanuary2024, -3},
      {kBrasilia, kMidJuly2024, -3},
      {kCentralEurope, kMidJanuary2024, 1},
      {kCentralEurope, kMidJuly2024, 2},  // summer time at that moment
  };
  const uint64_t fraction = 1234567;  // below a second, kept as it is
  for (const Case& c : cases) {
    TPinnedTimeZone zone(c.zone);
    const uint64_t local = c.utc + fraction + c.offsetHours * static_cast<int64_t>(kTicksPerHour);
    EXPECT_EQ(FileTimeToLocalFileTime(c.utc + fraction), local) << c.zone << " " << c.utc;
    EXPECT_EQ(LocalFileTimeToFileTime(local), c.utc + fraction) << c.zone << " " << c.utc;
  }
  TPinnedTimeZone zone(kBrasilia);
  EXPECT_EQ(FileTimeToLocalFileTime(0), 0u);  // no wrap-around before 1601
}

TEST(FileTime, Now) {
  // The current time comes from the local clock with two-second resolution
  // but is stored as UTC, whatever the zone.
  for (const char* rule : {kBrasilia, kCentralEurope}) {
    TPinnedTimeZone zone(rule);
    const uint64_t before = UnixTimeToFileTime(time(nullptr));
    const uint64_t now = NowFileTimeUtc();
    const uint64_t after = UnixTimeToFileTime(time(nullptr));
    EXPECT_EQ(now % (2 * kTicksPerSecond), 0u) << rule;
    EXPECT_GE(now + 2 * kTicksPerSecond, before) << rule;
    EXPECT_LE(now, after) << rule;

    uint64_t localNow = 0;
    ASSERT_TRUE(DosDateTimeToFileTime(NowDosDateTime(), localNow)) << rule;
    const uint64_t nowAgain = LocalFileTimeToFileTime(localNow);  // the clock may pass a two-second step
    EXPECT_TRUE(nowAgain == now || nowAgain == now + 2 * kTicksPerSecond) << rule;
  }
}
