/*
 * Converts Windows FILETIME ticks (100 ns since 1601) into a local calendar date, and POSIX
 * seconds plus nanoseconds into such ticks.
 */
#include "platform/file_time.h"

#include <ctime>
#include <limits>

namespace {

// FILETIME counts 100 ns from 1601-01-01; POSIX seconds from 1970-01-01.
constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::int64_t seconds_1601_to_1970 = 11'644'473'600;

}  // namespace

int _FileTimeToLocalDateData(std::uint64_t file_time, tagDATEDATA* date) {
    *date = tagDATEDATA{};
    // Sub-second ticks are dropped, then the count is shifted to the POSIX epoch: 11'644'473'600 ×
    // 10'000'000 ticks give 0.
    const std::int64_t seconds = static_cast<std::int64_t>(file_time / ticks_per_second) - seconds_1601_to_1970;
    // A time time_t cannot hold returns -1 with date left zeroed.
    if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max()) {
        return -1;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return -1;
    date->Year = local.tm_year + 1900;
    date->Mon = local.tm_mon + 1;
    date->Day = local.tm_mday;
    date->Hour = local.tm_hour;
    date->Min = local.tm_min;
    date->Sec = local.tm_sec;
    return 0;
}

namespace platform {

std::uint64_t file_time_from_unix(std::int64_t seconds, std::int64_t nanoseconds) {
    // Times before 1601 cannot be unsigned ticks, so they become 0.
    if (seconds < -seconds_1601_to_1970) return 0;
    const auto since_1601 = static_cast<std::uint64_t>(seconds + seconds_1601_to_1970);
    // Nanoseconds are truncated to whole ticks: 250 ns adds 2.
    return since_1601 * ticks_per_second + static_cast<std::uint64_t>(nanoseconds / 100);
}

}  // namespace platform
