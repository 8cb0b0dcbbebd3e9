// File times: the archive format's FILETIME (100-nanosecond intervals since
// 1601-01-01 00:00 UTC) turned into a local calendar date.
//
// Contract: pure apart from reading the process's time zone (TZ, through the
// C library); any thread. Fails only for a time that the C library cannot
// express, leaving every field 0.
#pragma once

#include <cstdint>

// A calendar date and time of day; all fields 0 stands for "no date".
struct tagDATEDATA {
    int Year;  // e.g. 2026
    int Mon;   // 1 to 12
    int Day;   // 1 to 31
    int Hour;  // 0 to 23
    int Min;   // 0 to 59
    int Sec;   // 0 to 60 (a leap second)
};

// The UTC file_time as a local date in date. 0, or -1 (date all 0) when the
// time lies outside what the C library can express.
int _FileTimeToLocalDateData(std::uint64_t file_time, tagDATEDATA* date);

namespace platform {

// The FILETIME of a POSIX time (seconds and nanoseconds since 1970 UTC),
// clamped to 0 for times before 1601.
std::uint64_t file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace platform
