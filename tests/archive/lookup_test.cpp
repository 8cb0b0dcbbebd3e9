// Path lookup inside an archive: search keys, the current directory, and the
// file record of a path.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/lookup.h"
#include "platform/charcode.h"
#include "tests/archive/archive_fixture.h"

namespace arc::test {
namespace {

// Writes an archive in which each file holds one distinguishing byte. It has nested files,
// "A/MISSING" as a file where a path expects a directory, two records named "dup", an empty
// directory and a 1023-byte name. The archive is opened from memory read-only, and a result of 0
// means it opened.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        written_ = write_archive({file_entry("x.png", {1}), file_entry("A/B/X.PNG", {2}), file_entry("A/MISSING", {3}),
                                  file_entry("A/X.PNG", {4}), file_entry("dup", {5}), file_entry("dup", {6}),
                                  directory_entry("empty_dir"), file_entry(std::string(1023, 'n'), {7})},
                                 options());
        opened_ = std::make_unique<OpenedArchive>(written_.bytes, OpenWay::memory_read_only);
        ASSERT_EQ(opened_->result(), 0);
    }
    // The point where subclasses change the writer options. ShiftJisLookup uses it to write
    // version 5.
    virtual WriterOptions options() { return {}; }

    ARCHIVE* archive() { return opened_->archive(); }
    // The start of the directory table. CurrentDirectory equals this pointer whenever the archive
    // is at its root.
    unsigned char* root() { return archive()->DirectoryTable; }

    // The first content byte of the record found for `path`, or -1.
    int found(const std::string& path) {
        // Looks the path up and then reads the entry's single stored byte at the data area's
        // offset plus the record's DataOffset, straight from the written bytes. It unscrambles
        // that byte with the key index key_position gives for the original size. For example,
        // "x.png" yields 1.
        const ARCHIVE_FILEHEAD* record = ARC_GetFileHeader(archive(), path.c_str());
        if (!record) return -1;
        const std::uint64_t at = arc::data_area_offset(*archive()) + record->DataOffset;
        std::uint8_t byte = written_.bytes[at];
        ARC_KeyConv(&byte, 1, arc::key_position(record->OriginalSize, 0), archive()->Key);
        return byte;
    }

    WrittenArchive written_;
    std::unique_ptr<OpenedArchive> opened_;
};

TEST_F(Lookup, FindsRecordsByPathAndKeepsTheCurrentDirectory) {
    const struct {
        const char* path;
        int byte;
    } cases[] = {
        {"x.png", 1},
        {"X.PNG", 1},
        {"X.png", 1},
        {"A/B/X.PNG", 2},
        {"a\\b\\x.png", 2},
        {"A/X.PNG", 4},
        {"A/MISSING/X.PNG", -1},
        {"A/X.PNG/Y", -1},
        {"A", -1},
        {"A/B", -1},
        {"A/B/", -1},
        {".", -1},
        {"..", -1},
        {"\\X.PNG", 1},
        {"/X.PNG", 1},
        {"A//X.PNG", 1},
        {"dup", 5},
        {"empty_dir", -1},
        {"", -1},
        {"none", -1},
        {"A/B/X.PNG/", 2},
    };
    // Per the table, lookups ignore case and accept either separator, and a leading separator
    // restarts at the root. The empty component in "A//X.PNG" also lands on the root's x.png.
    // Directories, missing names, ".", ".." and "" give -1, a trailing separator after a file
    // still finds it, and "dup" gives the first record. No lookup may move CurrentDirectory.
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.path), c.byte) << c.path;
        EXPECT_EQ(archive()->CurrentDirectory, root()) << c.path;
    }
    // With A current, relative paths resolve from A while a leading separator still reaches the
    // root. Lookups still leave the current directory where it was.
    ASSERT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "A", true, nullptr), 0);
    unsigned char* a = archive()->CurrentDirectory;
    EXPECT_EQ(found("X.PNG"), 4);
    EXPECT_EQ(found("\\X.PNG"), 1);
    EXPECT_EQ(found("B/X.PNG"), 2);
    EXPECT_EQ(archive()->CurrentDirectory, a);
}

TEST_F(Lookup, ChangesDirectoryByPath) {
    // ".." at the root fails, "." stays put, and a failed "../X" with restore set leaves A
    // current. ".." from B returns to A, and "/" goes back to the root.
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "..", true, nullptr), -1);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), ".", true, nullptr), 0);
    EXPECT_EQ(archive()->CurrentDirectory, root());
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "A/", true, nullptr), 0);
    unsigned char* a = archive()->CurrentDirectory;
    EXPECT_NE(a, root());
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "../X", true, nullptr), -1);
    EXPECT_EQ(archive()->CurrentDirectory, a);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "B", true, nullptr), 0);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "..", true, nullptr), 0);
    EXPECT_EQ(archive()->CurrentDirectory, a);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "/", true, nullptr), 0);
    EXPECT_EQ(archive()->CurrentDirectory, root());
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "X.PNG", true, nullptr), -1);  // a file, not a directory
}

TEST_F(Lookup, RestoreFlagDecidesWhereAFailedWalkLeavesTheCurrentDirectory) {
    // ARC_ChangeCurrentDir restores the root after a failed walk. The Base call with restore false
    // stays where the walk stopped and copies the missing component into `failed`, upper-cased and
    // zero-padded. A UTF-16LE "a/b" is accepted, and two ".." steps return to the root.
    EXPECT_EQ(ARC_ChangeCurrentDir(archive(), KIT_CHARCODEFORMAT_UTF8, "A/NOPE/B"), -1);
    EXPECT_EQ(archive()->CurrentDirectory, root());
    ARCHIVE_SEARCHDATA failed;
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "A/NOPE/B", false, &failed), -1);
    EXPECT_NE(archive()->CurrentDirectory, root());
    EXPECT_EQ(std::memcmp(failed.SearchName, "NOPE\0\0\0\0", 8), 0);
    EXPECT_EQ(ARC_ChangeCurrentDir(archive(), KIT_CHARCODEFORMAT_UTF8, "/"), 0);
    EXPECT_EQ(ARC_ChangeCurrentDir(archive(), KIT_CHARCODEFORMAT_UTF16LE, reinterpret_cast<const char*>(u"a/b")), 0);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "..", true, nullptr), 0);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), "..", true, nullptr), 0);
    EXPECT_EQ(archive()->CurrentDirectory, root());
}

TEST_F(Lookup, ComponentsUpTo1023BytesWork1024AreRefused) {
    // A component of 1023 bytes is found and one of 1024 is refused, including in the middle of a
    // path. ARC_ConvSearchData returns -1 without writing the length, and the directory changes
    // refuse the name too.
    EXPECT_EQ(found(std::string(1023, 'N')), 7);
    EXPECT_EQ(found(std::string(1024, 'N')), -1);
    EXPECT_EQ(found("A/" + std::string(5000, 'N') + "/X.PNG"), -1);
    ARCHIVE_SEARCHDATA search;
    int length = -1;
    const std::string long_name(1024, 'n');
    EXPECT_EQ(ARC_ConvSearchData(archive(), &search, long_name.c_str(), &length), -1);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryFast(archive(), &search), -1);
    EXPECT_EQ(ARC_ChangeCurrentDirectoryBase(archive(), long_name.c_str(), true, nullptr), -1);
}

TEST_F(Lookup, SearchKeysArePaddedWordsWithAByteSum) {
    const struct {
        const char* path;
        int length;
        int words;
        int sum;
        const char* name;  // padded, 8 bytes shown
    } cases[] = {
        {"abc", 3, 1, 0x41 + 0x42 + 0x43, "ABC\0\0\0\0\0"},
        {"ABCD", 4, 2, 0x41 + 0x42 + 0x43 + 0x44, "ABCD\0\0\0\0"},
        {"abcde/x", 5, 2, 0x41 + 0x42 + 0x43 + 0x44 + 0x45, "ABCDE\0\0\0"},
        {"", 0, 1, 0, "\0\0\0\0\0\0\0\0"},
        {"/x", 0, 1, 0, "\0\0\0\0\0\0\0\0"},
    };
    // Each buffer is filled with 0x77 first, so the padding must be written and not left over. The
    // name is upper-cased and stops at a separator. NameWords is length/4+1, so 3 bytes give 1
    // word and 4 bytes give 2, which leaves at least one zero byte. NameSum adds the upper-cased
    // bytes.
    for (const auto& c : cases) {
        ARCHIVE_SEARCHDATA search;
        std::memset(&search, 0x77, sizeof search);
        int length = -1;
        EXPECT_EQ(ARC_ConvSearchData(archive(), &search, c.path, &length), 0);
        EXPECT_EQ(length, c.length) << c.path;
        EXPECT_EQ(search.NameWords, c.words) << c.path;
        EXPECT_EQ(search.NameSum, c.sum) << c.path;
        EXPECT_EQ(std::memcmp(search.SearchName, c.name, 4 * static_cast<std::size_t>(c.words)), 0) << c.path;
    }
}

class ShiftJisLookup : public Lookup {
protected:
    // Writes the same entries as a version-5 archive, which the V5 lookup functions read.
    WriterOptions options() override {
        WriterOptions options;
        options.version = 5;
        return options;
    }
};

TEST_F(ShiftJisLookup, TrailBytesNeitherSplitNorFold) {
    // In CP932 ソ is 83 5C and ャ is 83 61.
    const ARCHIVE_FILEHEAD_VER5* none = ARC_GetFileHeaderV5(archive(), "\x83\x5C");
    EXPECT_EQ(none, nullptr);
    ARCHIVE_SEARCHDATA search;
    int length = 0;
    // 0x83 is a lead byte, so the 5C after it is not taken as a separator and the 61 is not
    // upper-cased. The trailing "x" still becomes "X", and the length counts all 5 bytes.
    EXPECT_EQ(ARC_ConvSearchData(archive(), &search, "\x83\x5C\x83\x61x", &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(search.SearchName, "\x83\x5C\x83\x61X\0\0\0", 8), 0);
    EXPECT_EQ(ARC_GetFileHeader(archive(), "x.png"), nullptr);  // the version-6 lookup on a version-5 archive
    EXPECT_NE(ARC_GetFileHeaderV5(archive(), "a/b/x.png"), nullptr);
}

// A large directory searched more than once is looked up through an index;
// it must find what the plain scan finds, the first of two equal names
// included, in every layout.
class LargeDirectory : public ::testing::TestWithParam<int> {};

// 150 names alternate between "Name" and "name". The lookups use upper case, so the index must
// match without regard to case. Three passes ask for each name more than once. Near misses such as
// name150.bin and "name1.bi", and the directory "big/sub", must give -1.
TEST_P(LargeDirectory, FindsWhatTheScanFinds) {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 150; ++i) {
        const std::string name = (i % 2 ? "big/name" : "big/Name") + std::to_string(i) + ".bin";
        entries.push_back(file_entry(name, {static_cast<std::uint8_t>(i)}));
    }
    entries.push_back(file_entry("big/twin", {200}));
    entries.push_back(file_entry("big/twin", {201}));
    entries.push_back(directory_entry("big/sub"));
    entries.push_back(file_entry("big/sub/deep", {202}));
    WriterOptions options;
    options.version = GetParam();
    const WrittenArchive written = write_archive(entries, options);
    OpenedArchive opened(written.bytes, OpenWay::memory_read_only);
    ASSERT_EQ(opened.result(), 0);
    ARCHIVE* archive = opened.archive();
    // Gives the entry's byte only when read_entry returns exactly one byte, and -1 otherwise.
    const auto byte_of = [&](const std::string& path) -> int {
        const auto bytes = read_entry(*archive, path);
        return bytes && bytes->size() == 1 ? (*bytes)[0] : -1;
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 150; ++i) {
            EXPECT_EQ(byte_of("BIG/NAME" + std::to_string(i) + ".BIN"), i) << i;
        }
        EXPECT_EQ(byte_of("big/twin"), 200);
        EXPECT_EQ(byte_of("big/sub/deep"), 202);
        EXPECT_EQ(byte_of("big/sub"), -1);
        EXPECT_EQ(byte_of("big/name150.bin"), -1);
        EXPECT_EQ(byte_of("big/name1.bi"), -1);
    }
}

// Runs the large-directory check for archive versions 1, 5 and 6.
INSTANTIATE_TEST_SUITE_P(Versions, LargeDirectory, ::testing::Values(1, 5, 6));

}  // namespace
}  // namespace arc::test
