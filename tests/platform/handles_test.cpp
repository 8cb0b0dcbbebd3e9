// A handle kept past its close must fail, also once its slot serves the next
// open or search: it never reaches another file.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

class StaleHandle : public testing::Test {
protected:
    void SetUp() override {
        folder.write("first.txt", "first");
        folder.write("second.txt", "second");
    }
    DWORD_PTR open(const std::string& relative) {
        return ReadOnlyFileAccessOpen(folder.z_path(relative).c_str(), 0, 1, 0);
    }
    TempFolder folder;
};

TEST_F(StaleHandle, ClosedFileHandleFailsAfterItsSlotIsReused) {
    const DWORD_PTR stale = open("first.txt");
    ASSERT_NE(stale, 0u);
    ASSERT_EQ(ReadOnlyFileAccessClose(stale), 0);
    const DWORD_PTR live = open("second.txt");
    ASSERT_NE(live, 0u);
    EXPECT_NE(live, stale);

    char bytes[6] = {};
    EXPECT_EQ(ReadOnlyFileAccessRead(bytes, 1, 6, stale), 0u);
    EXPECT_EQ(ReadOnlyFileAccessSeek(stale, 2, 0), -1);
    EXPECT_EQ(ReadOnlyFileAccessTell(stale), -1);
    EXPECT_EQ(ReadOnlyFileAccessEof(stale), -1);
    EXPECT_EQ(ReadOnlyFileAccessIdleCheck(stale), -1);
    EXPECT_EQ(ReadOnlyFileAccessClose(stale), -1);

    // The live file was not moved, read or closed through the stale value.
    EXPECT_EQ(ReadOnlyFileAccessTell(live), 0);
    ASSERT_EQ(ReadOnlyFileAccessRead(bytes, 1, 6, live), 6u);
    EXPECT_EQ(std::string(bytes, 6), "second");
    EXPECT_EQ(ReadOnlyFileAccessClose(live), 0);
}

TEST_F(StaleHandle, ClosedSearchHandleFailsAfterItsSlotIsReused) {
    const DWORD_PTR stale = ReadOnlyFileAccessFindFirst(folder.z_path("first.*").c_str(), nullptr);
    ASSERT_NE(stale, static_cast<DWORD_PTR>(-1));
    ASSERT_EQ(ReadOnlyFileAccessFindClose(stale), 0);
    const DWORD_PTR live = ReadOnlyFileAccessFindFirst(folder.z_path("*.txt").c_str(), nullptr);
    ASSERT_NE(live, static_cast<DWORD_PTR>(-1));
    EXPECT_NE(live, stale);

    tagFILEINFOW info{};
    EXPECT_EQ(ReadOnlyFileAccessFindNext(stale, &info), -1);
    EXPECT_EQ(ReadOnlyFileAccessFindClose(stale), -1);
    // The live search still has its second match.
    ASSERT_EQ(ReadOnlyFileAccessFindNext(live, &info), 0);
    EXPECT_EQ(std::u16string(info.Name), u"second.txt");
    EXPECT_EQ(ReadOnlyFileAccessFindClose(live), 0);
}

TEST_F(StaleHandle, FileAndSearchHandlesNeverStandForEachOther) {
    const DWORD_PTR file = open("first.txt");
    const DWORD_PTR search = ReadOnlyFileAccessFindFirst(folder.z_path("*.txt").c_str(), nullptr);
    ASSERT_NE(file, 0u);
    ASSERT_NE(search, static_cast<DWORD_PTR>(-1));
    EXPECT_EQ(ReadOnlyFileAccessFindNext(file, nullptr), -1);
    EXPECT_EQ(ReadOnlyFileAccessTell(search), -1);
    // Nor does a neighbouring value, whose kind bit alone differs.
    EXPECT_EQ(ReadOnlyFileAccessFindNext(file + 1, nullptr), -1);
    EXPECT_EQ(ReadOnlyFileAccessTell(search - 1), -1);
    EXPECT_EQ(ReadOnlyFileAccessFindClose(search), 0);
    EXPECT_EQ(ReadOnlyFileAccessClose(file), 0);
}

}  // namespace
