// Find inside archives and over loose files, and the name comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/find.h"
#include "archive/stream_table.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

// One listed result. The defaulted == lets whole result vectors be compared with EXPECT_EQ.
struct Found {
    std::u16string name;
    int directory;
    std::uint64_t size;
    bool operator==(const Found&) const = default;
};

// Copies each UTF-16 unit into a char, so only ASCII names print readably in failure messages.
void PrintTo(const Found& f, std::ostream* os) {
    *os << std::string(f.name.begin(), f.name.end()) << "/" << f.directory << "/" << f.size;
}

// Everything a search lists; empty when FindFirst fails.
std::vector<Found> list(const char16_t* pattern, int* first_result = nullptr) {
    std::vector<Found> found;
    tagFILEINFOW info{};
    DWORD_PTR handle = ARC_DIR_FindFirst(pattern, &info);
    // Reports -1 for a failed FindFirst and 0 otherwise, even though the list is empty either way.
    if (first_result != nullptr) *first_result = handle == find_failed ? -1 : 0;
    if (handle == find_failed) return found;
    // do-while because FindFirst has already filled info with the first match.
    do {
        found.push_back({info.Name, info.DirFlag, info.Size});
    } while (ARC_DIR_FindNext(handle, &info) == 0);
    // Once the search is exhausted, a further FindNext must keep returning -1.
    EXPECT_EQ(ARC_DIR_FindNext(handle, &info), -1);  // again and again
    // Closing is what gives the archive's use back, as the UseCounter checks show.
    EXPECT_EQ(ARC_DIR_FindClose(handle), 0);
    return found;
}

// Puts image.dat with five root records and one in "sub", plus a loose image/loose.png on disk
// that the archive must shadow.
class DirFind : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
        ArchiveEntry sub;
        sub.path = "sub";
        sub.directory = true;
        put_archive("image.dat",
                    {entry("a.png", bytes_of("aa")), entry("B.PNG", bytes_of("bbb")), entry("c.txt", bytes_of("c")),
                     entry("a.b.png", bytes_of("ab")), sub, entry("sub/d.png", bytes_of("dddd"))});
        put_file("image/loose.png", bytes_of("loose"));
    }
    // The archive table entry at BackUseArchiveIndex; these tests treat it as image.dat.
    ARCHIVE_TABLE_ENTRY& image() { return *ArchiveDirData.Archive[ArchiveDirData.BackUseArchiveIndex]; }
};

// Six root results: the five records in table order, then "." (a.b.png is fourth). sub lists its
// one file, then "." and "..".
TEST_F(DirFind, StarListsRecordsInTableOrderThenDots) {
    std::vector<Found> root = list(u"image/*");
    ASSERT_EQ(root.size(), 6u);
    EXPECT_EQ(root[0], (Found{u"a.png", 0, 2}));
    EXPECT_EQ(root[1], (Found{u"B.PNG", 0, 3}));
    EXPECT_EQ(root[4].name, u"sub");
    EXPECT_EQ(root[4].directory, 1);
    EXPECT_EQ(root[5], (Found{u".", 1, 0}));  // the root has no ".."
    EXPECT_EQ(list(u"image/sub/*"), (std::vector<Found>{{u"d.png", 0, 4}, {u".", 1, 0}, {u"..", 1, 0}}));
    EXPECT_EQ(image().UseCounter, 0);  // each search gave its use back
}

TEST_F(DirFind, PatternsMatchWholeNamesIgnoringTheCaseOfAToZ) {
    // "." is no match for *.png, nor A.B.PNG (the star stops at the first dot).
    EXPECT_EQ(list(u"image/*.png"), (std::vector<Found>{{u"a.png", 0, 2}, {u"B.PNG", 0, 3}}));
    // Case is ignored in the archive part of the path as well as in the file name.
    EXPECT_EQ(list(u"IMAGE/B.png"), (std::vector<Found>{{u"B.PNG", 0, 3}}));
    EXPECT_EQ(list(u"image/?.TXT"), (std::vector<Found>{{u"c.txt", 0, 1}}));
    int result = 0;
    list(u"image/a", &result);  // a prefix of names is not a match
    EXPECT_EQ(result, -1);
    // A pattern longer than the name fails just as a shorter one does.
    list(u"image/a.pngx", &result);
    EXPECT_EQ(result, -1);
}

TEST_F(DirFind, TheArchiveDecidesAloneOverLooseFiles) {
    int result = 0;
    // loose.png exists on disk, but the archive has no such record. The search fails rather than
    // falling back to the disk.
    list(u"image/loose.png", &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(image().UseCounter, 0);
    put_file("other/x.png", bytes_of("x"));
    put_file("other/y.txt", bytes_of("y"));
    // With no other.dat, the search runs over loose files, and *.png picks x.png but not y.txt.
    std::vector<Found> loose = list(u"other/*.png");
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].name, u"x.png");
}

TEST_F(DirFind, MissingDirectoryFailsAndLeavesTheCurrentDirectory) {
    int result = 0;
    list(u"image/sub/missing/*", &result);
    EXPECT_EQ(result, -1);
    // A failed descent must not leave the archive's CurrentDirectory moved away from the root
    // table.
    EXPECT_EQ(image().Archive.CurrentDirectory, image().Archive.DirectoryTable);
    EXPECT_EQ(image().UseCounter, 0);
}

TEST_F(DirFind, NullEntryStillConsumesAndTheSearchHoldsAUse) {
    // With a null entry, FindFirst still consumes the first match, a.png, so the next FindNext
    // returns B.PNG.
    DWORD_PTR handle = ARC_DIR_FindFirst(u"image/*.png", nullptr);
    ASSERT_NE(handle, find_failed);
    EXPECT_EQ(image().UseCounter, 1);
    tagFILEINFOW info{};
    EXPECT_EQ(ARC_DIR_FindNext(handle, &info), 0);
    EXPECT_EQ(std::u16string(info.Name), u"B.PNG");
    // A null entry at the end still reports -1.
    EXPECT_EQ(ARC_DIR_FindNext(handle, nullptr), -1);
    EXPECT_EQ(ARC_DIR_FindClose(handle), 0);
    EXPECT_EQ(image().UseCounter, 0);
}

TEST_F(DirFind, DoubleByteNamesNeverSplitOnTheirTrailByte) {
    // 表 is 0x95 0x5C in code page 932: its trail byte is the code of "\".
    ArchiveEntry folder_entry;
    folder_entry.path = "\xE8\xA1\xA8";
    folder_entry.directory = true;
    put_archive("sj.dat", {folder_entry, entry("\xE8\xA1\xA8/x.png", bytes_of("x"))});
    // The folder is reached through a UTF-16 pattern. The listing of sj shows it as a directory,
    // followed by ".".
    EXPECT_EQ(list(u"sj/\u8868/*.png"), (std::vector<Found>{{u"x.png", 0, 1}}));
    EXPECT_EQ(list(u"sj/*"), (std::vector<Found>{{u"\u8868", 1, 0}, {u".", 1, 0}}));
}

struct NameCase {
    const char* name;
    const char* pattern;
    int result;
};

// 0 is a match and -1 is not. ABAB against *B and AAB against *AB both fail, so the star does not
// backtrack. Under code page 932 a two-byte character fills one "?", and its second byte is never
// matched as "\".
const NameCase name_cases[] = {
    {"AB", "AB", 0},       {"ABC", "AB", -1},  {"AB", "ABC", -1},       {".", "*.PNG", -1},   {"A.B.PNG", "*.PNG", -1},
    {"X.PNG", "*.PNG", 0}, {"AXB", "A*B", 0},  {"AB", "A*B", 0},        {"ABC", "*", 0},      {"", "*", 0},
    {"", "", 0},           {"ABC", "", -1},    {"ABC", "A?C", 0},       {"AC", "A?C", -1},    {"ABC", "A**", 0},
    {"A?B", "*?B", 0},     {"AXB", "*?B", -1}, {"\x95\x5C", "*\\", -1}, {"\x95\x5C", "?", 0}, {"A\x95\x5C", "A?", 0},
    {"ABAB", "*B", -1},    {"AAB", "*AB", -1},
};

TEST(FileNameCmp, TableOfCases) {
    ARCHIVE archive{};
    // Code page 932 makes the comparison read a lead byte and its trail byte as one character, as
    // the two-byte cases need.
    archive.CharCodeFormat = 932;
    for (const NameCase& c : name_cases)
        EXPECT_EQ(ARC_DIR_FileNameCmp(&archive, c.name, c.pattern), c.result) << c.name << " ~ " << c.pattern;
}

}  // namespace
}  // namespace arc::test
