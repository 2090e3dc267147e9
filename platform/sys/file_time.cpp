// Time stamps as the database file stores them: FILETIME and DOS date-time,
// with the conversions between local time and UTC.
#include "platform/sys/file_time.h"

#include <ctime>

#include "platform/sys/calendar.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr int64_t kSecondsPerDay = 86400;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t kUnixEpochSeconds = 11644473600;
// DOS dates cover the years 1980 to 2107.
constexpr int kDosFirstYear = 1980;
constexpr int kDosLastYear = 2107;
constexpr uint32_t kDosFirstDay = (1 << 5 | 1) << 16;  // 1 January 1980, 00:00

// Day number of 1 January 1601, the first day of FILETIME.
int32_t FileTimeEpochDay() {
  static const int32_t day = EncodeDayNumber(1601, 1, 1);
  return day;
}

// The broken-down fields of a count of seconds since 1970, read without any
// time zone.
std::tm CivilFields(int64_t seconds) {
  std::tm fields{};
  time_t t = static_cast<time_t>(seconds);
  gmtime_r(&t, &fields);
  return fields;
}

}  // namespace

uint32_t NowDosDateTime() {
  uint32_t dosDateTime = 0;
  if (!FileTimeToDosDateTime(FileTimeToLocalFileTime(UnixTimeToFileTime(time(nullptr))), dosDateTime))
    dosDateTime = kDosFirstDay;  // a clock before 1980 (a machine without a real-time clock)
  return dosDateTime;
}

bool DosDateTimeToFileTime(uint32_t dosDateTime, uint64_t& fileTime) {
  uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
  int year = kDosFirstYear + static_cast<int>(date >> 9), month = date >> 5 & 0xF, day = date & 0x1F;
  int hour = time >> 11, minute = time >> 5 & 0x3F, second = (time & 0x1F) * 2;
  if (!IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return false;
  int64_t days = EncodeDayNumber(year, month, day) - FileTimeEpochDay();
  fileTime = static_cast<uint64_t>(days * kSecondsPerDay + (hour * 60 + minute) * 60 + second) * kTicksPerSecond;
  return true;
}

bool FileTimeToDosDateTime(uint64_t fileTime, uint32_t& dosDateTime) {
  uint64_t seconds = fileTime / kTicksPerSecond;
  int64_t dayNumber = FileTimeEpochDay() + static_cast<int64_t>(seconds / kSecondsPerDay);
  if (dayNumber > EncodeDayNumber(kDosLastYear, 12, 31)) return false;
  int year, month, day;
  DecodeDayNumber(static_cast<int32_t>(dayNumber), year, month, day);
  if (year < kDosFirstYear) return false;
  uint32_t secondOfDay = static_cast<uint32_t>(seconds % kSecondsPerDay);
  uint32_t date = (year - kDosFirstYear) << 9 | month << 5 | day;
  uint32_t time = secondOfDay / 3600 << 11 | secondOfDay / 60 % 60 << 5 | secondOfDay % 60 / 2;
  dosDateTime = date << 16 | time;
  return true;
}

uint64_t LocalFileTimeToFileTime(uint64_t localFileTime) {
  // mktime reads the local fields and applies the zone's offset (daylight
  // saving included) that holds at that local time.
  std::tm fields = CivilFields(FileTimeToUnixTime(localFileTime));
  fields.tm_isdst = -1;
  int64_t utcSeconds = mktime(&fields);
  return UnixTimeToFileTime(utcSeconds) + localFileTime % kTicksPerSecond;
}

uint64_t FileTimeToLocalFileTime(uint64_t utcFileTime) {
  time_t utcSeconds = static_cast<time_t>(FileTimeToUnixTime(utcFileTime));
  std::tm local{};
  localtime_r(&utcSeconds, &local);
  int64_t offset = local.tm_gmtoff * static_cast<int64_t>(kTicksPerSecond);
  if (offset < 0 && utcFileTime < static_cast<uint64_t>(-offset)) return 0;  // before 1601 locally
  return utcFileTime + offset;
}

// The local reading rounded down to the DOS two seconds goes back to UTC by
// the zone offset in force now (at a daylight-saving change, the offset the
// clock was just showing). This spares mktime, which looks up the zone file
// on every call: the container stamps every inner-file write.
uint64_t NowFileTimeUtc() {
  const uint64_t utc = UnixTimeToFileTime(time(nullptr));
  const uint64_t local = FileTimeToLocalFileTime(utc);
  uint32_t dosDateTime = 0;
  uint64_t localNow = 0;
  if (FileTimeToDosDateTime(local, dosDateTime) && DosDateTimeToFileTime(dosDateTime, localNow))
    return utc - (local - localNow);
  DosDateTimeToFileTime(kDosFirstDay, localNow);  // a clock outside the DOS years
  return LocalFileTimeToFileTime(localNow);
}

uint64_t UnixTimeToFileTime(int64_t unixSeconds) {
  if (unixSeconds < -kUnixEpochSeconds) return 0;  // before 1601
  return static_cast<uint64_t>(unixSeconds + kUnixEpochSeconds) * kTicksPerSecond;
}

int64_t FileTimeToUnixTime(uint64_t fileTime) {
  return static_cast<int64_t>(fileTime / kTicksPerSecond) - kUnixEpochSeconds;
}
