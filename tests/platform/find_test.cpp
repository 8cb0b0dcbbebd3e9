/*
 * Tests the search calls ReadOnlyFileAccessFindFirst, FindNext and FindClose on Z: patterns over
 * temporary folders. A table of patterns run against one fixed folder pins whole-name matching
 * with folded case, `*` and `?`, and byte-ordered results. Further tests cover the fields of an
 * entry and the skipping of fifos. They also cover names whose bytes are not UTF-8 or hold a
 * backslash byte, and refused patterns and handles. The last test shows that a null entry still
 * consumes a match and that a failed allocation leaks nothing.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

using support::narrow;
using support::TempFolder;

// Gathers every matching name in the order the search gives them; a first call that fails (-1)
// yields an empty list, which is what the no_match and missing_subfolder rows expect.
std::vector<std::string> list(const std::u16string& pattern) {
    std::vector<std::string> names;
    tagFILEINFOW info{};
    const DWORD_PTR handle = ReadOnlyFileAccessFindFirst(pattern.c_str(), &info);
    if (handle == static_cast<DWORD_PTR>(-1)) return names;
    // The do-while keeps the entry that FindFirst already filled before FindNext is ever called.
    do {
        names.push_back(narrow(info.Name));
    } while (ReadOnlyFileAccessFindNext(handle, &info) == 0);
    // A search that has run out must keep failing rather than start over.
    EXPECT_EQ(ReadOnlyFileAccessFindNext(handle, &info), -1);  // and again
    EXPECT_EQ(ReadOnlyFileAccessFindClose(handle), 0);
    return names;
}

struct FindCase {
    const char* name;
    const char* pattern;  // below the folder, "\"-separated
    // The expected names, in the order the search returns them.
    std::vector<std::string> names;
};

// Test names and failure messages show the row's name.
void PrintTo(const FindCase& row, std::ostream* out) { *out << row.name; }

// The folder holds B.png, a.PNG, a.b.png, ab, abc, sub/ and "x y.txt".
const std::vector<FindCase> find_cases = {
    {"star_lists_all_in_byte_order", "*", {".", "..", "B.png", "a.PNG", "a.b.png", "ab", "abc", "sub", "x y.txt"}},
    {"extension_folded", "*.png", {"B.png", "a.PNG", "a.b.png"}},
    {"upper_pattern", "*.PNG", {"B.png", "a.PNG", "a.b.png"}},
    {"star_backtracks", "A*.PNG", {"a.PNG", "a.b.png"}},
    {"question_mark_is_one", "a?", {"ab"}},
    {"whole_name_only", "AB", {"ab"}},
    {"star_may_be_empty", "a*b", {"ab"}},
    {"no_match", "*.wav", {}},
    {"in_subfolder", "SUB\\*", {".", "..", "inner.txt"}},
    {"missing_subfolder", "NONE\\*", {}},
    {"space_in_name", "x ?.TXT", {"x y.txt"}},
};

class PlainFind : public testing::TestWithParam<FindCase> {};

TEST_P(PlainFind, ListsWholeNameMatches) {
    TempFolder folder;
    // Writing "sub/inner.txt" also makes the folder sub, which is why `*` lists "sub".
    for (const char* file : {"B.png", "a.PNG", "a.b.png", "ab", "abc", "x y.txt", "sub/inner.txt"}) {
        folder.write(file, "data");
    }
    EXPECT_EQ(list(folder.z_path(GetParam().pattern)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PlainFind, testing::ValuesIn(find_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainFindEntry, DescribesFilesAndFolders) {
    TempFolder folder;
    folder.write("file.bin", "12345");
    folder.make_folder("folder");
    tagFILEINFOW info{};
    const DWORD_PTR handle = ReadOnlyFileAccessFindFirst(folder.z_path("FILE.*").c_str(), &info);
    ASSERT_NE(handle, static_cast<DWORD_PTR>(-1));
    EXPECT_EQ(narrow(info.Name), "file.bin");
    // DirFlag is 0 for a file and 1 for a folder; Size is the byte count of "12345", and a folder
    // reports 0.
    EXPECT_EQ(info.DirFlag, 0);
    EXPECT_EQ(info.Size, 5u);
    // The file is stamped when the test runs, so its times are checked only loosely.
    EXPECT_GE(info.LastWriteTime.Year, 2000);
    EXPECT_GE(info.CreationTime.Year, 2000);
    ReadOnlyFileAccessFindClose(handle);

    const DWORD_PTR folder_handle = ReadOnlyFileAccessFindFirst(folder.z_path("fold*").c_str(), &info);
    ASSERT_NE(folder_handle, static_cast<DWORD_PTR>(-1));
    EXPECT_EQ(info.DirFlag, 1);
    EXPECT_EQ(info.Size, 0u);
    ReadOnlyFileAccessFindClose(folder_handle);
}

TEST(PlainFindEntry, FifosAreNotListed) {
    TempFolder folder;
    // A fifo does not match as an entry; "." and ".." do not match `*.dat` either, so the list is
    // empty.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.dat").c_str(), 0600), 0);
    EXPECT_EQ(list(folder.z_path("*.dat")), std::vector<std::string>{});
}

// Names in Shift_JIS bytes, as unzip leaves them: listed, and searched in,
// with each byte that is not UTF-8 as U+DC80 + (byte - 0x80).
TEST(PlainFindEntry, NamesThatAreNotUtf8AreListedWithTheirBytesEscaped) {
    TempFolder folder;
    folder.write("\x8c\x76.txt", "1");
    folder.write("\x83\x68/inner.txt", "2");
    tagFILEINFOW info{};
    const DWORD_PTR handle = ReadOnlyFileAccessFindFirst(folder.z_path("*.TXT").c_str(), &info);
    ASSERT_NE(handle, static_cast<DWORD_PTR>(-1));
    // The byte 0x8C becomes U+DC80 + 0x0C = U+DC8C, while 0x76 is valid UTF-8 and stays "v".
    EXPECT_EQ(std::u16string(info.Name), u"\xDC8Cv.txt");
    EXPECT_EQ(ReadOnlyFileAccessFindNext(handle, &info), -1);
    ReadOnlyFileAccessFindClose(handle);

    // The escaped name found above, used as a path component, finds the folder again.
    EXPECT_EQ(list(folder.z_path() + u"\\\xDC83h\\*"), (std::vector<std::string>{".", "..", "inner.txt"}));
}

// A 0x5C byte of a listed name (ソ in CP932, or "\" in a UTF-8 name) is
// part of the name: it is listed as U+DC5C, and the name as listed names the
// entry again in a path.
TEST(PlainFindEntry, ABackslashByteInAListedNameIsPartOfIt) {
    TempFolder folder;
    folder.write("\x83\x5c/inner.txt", "1");
    folder.write("a\\z.txt", "2");
    std::vector<std::u16string> names;
    tagFILEINFOW info{};
    const DWORD_PTR handle = ReadOnlyFileAccessFindFirst(folder.z_path("*").c_str(), &info);
    ASSERT_NE(handle, static_cast<DWORD_PTR>(-1));
    do {
        names.emplace_back(info.Name);
    } while (ReadOnlyFileAccessFindNext(handle, &info) == 0);
    ReadOnlyFileAccessFindClose(handle);
    // Order follows the bytes on disk: "a" (0x61) sorts before the name that begins with 0x83.
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"a\xDC5Cz.txt", u"\xDC83\xDC5C"}));

    EXPECT_EQ(list(folder.z_path() + u"\\" + names[3] + u"\\*"), (std::vector<std::string>{".", "..", "inner.txt"}));
    // A pattern with no wildcard lists just the one entry, and narrowing shows its raw backslash
    // byte.
    EXPECT_EQ(list(folder.z_path() + u"\\" + names[2]), std::vector<std::string>{"a\\z.txt"});
}

TEST(PlainFindEntry, RefusedPatternsAndHandles) {
    // Another drive, a drive-relative Z: path, a UNC path and a pattern that ends in a separator
    // all fail with -1, before the null entry is touched.
    for (const char16_t* pattern : {u"D:\\*", u"Z:*", u"\\\\SERVER\\*", u"Z:\\tmp\\"}) {
        EXPECT_EQ(ReadOnlyFileAccessFindFirst(pattern, nullptr), static_cast<DWORD_PTR>(-1)) << narrow(pattern);
    }
    // Neither 0 nor a value that was never issued is accepted as a search handle.
    EXPECT_EQ(ReadOnlyFileAccessFindNext(0, nullptr), -1);
    EXPECT_EQ(ReadOnlyFileAccessFindClose(12345), -1);
}

TEST(PlainFindEntry, NullEntryStillConsumesAndNothingLeaks) {
    TempFolder folder;
    folder.write("a", "1");
    folder.write("b", "2");
    const std::size_t live = platform::test::live_allocations();
    // A null entry is allowed here, and the first match is still taken.
    const DWORD_PTR handle = ReadOnlyFileAccessFindFirst(folder.z_path("?").c_str(), nullptr);
    ASSERT_NE(handle, static_cast<DWORD_PTR>(-1));
    // "?" lists ".", "a" and "b"; the null entry consumed ".".
    tagFILEINFOW info{};
    EXPECT_EQ(ReadOnlyFileAccessFindNext(handle, &info), 0);
    EXPECT_EQ(narrow(info.Name), "a");
    // A null entry also consumes the next match, "b".
    EXPECT_EQ(ReadOnlyFileAccessFindNext(handle, nullptr), 0);
    EXPECT_EQ(ReadOnlyFileAccessFindNext(handle, &info), -1);
    // A failed FindNext leaves the caller's entry unchanged.
    EXPECT_EQ(narrow(info.Name), "a");
    EXPECT_EQ(ReadOnlyFileAccessFindClose(handle), 0);
    EXPECT_EQ(platform::test::live_allocations(), live);

    // With the first allocation failing, FindFirst fails and frees whatever it took.
    platform::test::fail_nth_allocation(1);
    EXPECT_EQ(ReadOnlyFileAccessFindFirst(folder.z_path("?").c_str(), nullptr), static_cast<DWORD_PTR>(-1));
    EXPECT_EQ(platform::test::live_allocations(), live);
}

}  // namespace
