/*
 * Checks that Unix seconds convert to file times and that file times convert to a local calendar
 * date through _FileTimeToLocalDateData, with the zone pinned to UTC so that expected hours are
 * fixed.
 */
#include "platform/file_time.h"

#include <stdlib.h>

#include <ctime>

#include <gtest/gtest.h>

namespace {

class FileTime : public testing::Test {
protected:
    // Runs before each test, so the zone changed by UsesTheLocalZone never carries into another
    // test.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(FileTime, ConvertsToTheCalendarDate) {
    // 2026-12-14 10:30:45 UTC.
    const std::uint64_t time = platform::file_time_from_unix(1797244245, 0);
    tagDATEDATA date{};
    EXPECT_EQ(_FileTimeToLocalDateData(time, &date), 0);
    EXPECT_EQ(date.Year, 2026);
    EXPECT_EQ(date.Mon, 12);
    EXPECT_EQ(date.Day, 14);
    EXPECT_EQ(date.Hour, 10);
    EXPECT_EQ(date.Min, 30);
    EXPECT_EQ(date.Sec, 45);
}

TEST_F(FileTime, EpochsLineUp) {
    tagDATEDATA date{};
    EXPECT_EQ(_FileTimeToLocalDateData(0, &date), 0);
    EXPECT_EQ(date.Year, 1601);
    EXPECT_EQ(date.Mon, 1);
    EXPECT_EQ(date.Day, 1);
    EXPECT_EQ(platform::file_time_from_unix(0, 0), 116444736000000000u);
    // A Unix time earlier than the file-time epoch gives zero rather than wrapping around.
    EXPECT_EQ(platform::file_time_from_unix(-20000000000, 0), 0u);
}

TEST_F(FileTime, UsesTheLocalZone) {
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    tagDATEDATA date{};
    EXPECT_EQ(_FileTimeToLocalDateData(platform::file_time_from_unix(1797244245, 0), &date), 0);
    // JST-9 is nine hours ahead of UTC, so the hour that reads 10 under UTC reads 19 here.
    EXPECT_EQ(date.Hour, 19);
}

TEST_F(FileTime, TheLargestFileTimeStillGivesADate) {
    tagDATEDATA date{};
    // Even the largest 64-bit file time converts without failing.
    EXPECT_EQ(_FileTimeToLocalDateData(UINT64_MAX, &date), 0);
    EXPECT_GT(date.Year, 30000);
}

}  // namespace
