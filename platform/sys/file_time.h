// Time stamps as the database file stores them: FILETIME (100-ns intervals
// since 1 January 1601, UTC) and DOS date-time (local, two-second resolution).
#pragma once

#include <cstdint>

// The current local time as a DOS date-time (date in the high word, time in
// the low word; seconds halved); 1 January 1980 when the clock is earlier.
uint32_t NowDosDateTime();

// DOS date-time (local) <-> FILETIME (local); false on an invalid DOS value or
// a time outside the DOS years 1980..2107. Odd seconds round down.
bool DosDateTimeToFileTime(uint32_t dosDateTime, uint64_t& fileTime);
bool FileTimeToDosDateTime(uint64_t fileTime, uint32_t& dosDateTime);

// Local FILETIME <-> UTC FILETIME with the process time zone's offset at that
// moment.
uint64_t LocalFileTimeToFileTime(uint64_t localFileTime);
uint64_t FileTimeToLocalFileTime(uint64_t utcFileTime);

// The current time as a UTC FILETIME taken from the local clock with two-second
// resolution: now -> DOS date-time -> FILETIME -> UTC.
uint64_t NowFileTimeUtc();

// Unix seconds (UTC) <-> FILETIME (UTC); a time before 1601 gives 0.
uint64_t UnixTimeToFileTime(int64_t unixSeconds);
int64_t FileTimeToUnixTime(uint64_t fileTime);
