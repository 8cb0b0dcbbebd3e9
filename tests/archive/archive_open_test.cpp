// The archive object and the format: every version, stored or compressed,
// each key mode, the five ways of opening, reading back every file of a
// small tree; the caller's image as the modes promise; code pages.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "archive/archive.h"
#include "archive/key_values.h"
#include "archive/lookup.h"
#include "archive/stream.h"
#include "platform/charcode.h"
#include "platform/instruments.h"
#include "tests/archive/archive_fixture.h"

namespace arc::test {
namespace {

// Five files that cover edge cases: one with no bytes, one two folders deep, a three-byte one, a
// 110 KiB one that needs many reads, and a small one in a subfolder that shares a parent with the
// deep one.
std::vector<ArchiveEntry> small_tree() {
    std::vector<ArchiveEntry> entries;
    entries.push_back(file_entry("empty.txt", {}));
    entries.push_back(file_entry("a/b/deep.bin", pattern_bytes(300, 1)));
    entries.push_back(file_entry("lower.txt", {'l', 'o', 'w'}));
    entries.push_back(file_entry("big.bin", pattern_bytes(110 * 1024, 2)));
    entries.push_back(file_entry("a/x.png", pattern_bytes(77, 3)));
    return entries;
}

// Test-name part for each key mode; no_key_string is shown as "default_key".
const char* key_mode_name(KeyMode mode) {
    switch (mode) {
        case KeyMode::no_key_string:
            return "default_key";
        case KeyMode::key_string:
            return "key_string";
        case KeyMode::fallback:
            return "fallback_key";
    }
    return "?";
}

using TableCase = std::tuple<int, bool, KeyMode, OpenWay>;

// Parameters are version, compress, key mode and open way, in that order.
class ArchiveTable : public ::testing::TestWithParam<TableCase> {};

// Writes the tree, counts live blocks once the writer is done, opens it one way, and checks
// several things. The key matches the writer's. Every entry reads back in 1000-byte pieces, so
// big.bin's 112640 bytes take 113 non-empty reads and empty.txt's first read returns 0. The
// caller's image matches what its mode promises. After closing, every way has left the image
// exactly as written and freed everything it allocated.
TEST_P(ArchiveTable, ReadsEveryFileBackAndLeavesTheImageAsItWas) {
    const auto [version, compress, key_mode, way] = GetParam();
    WriterOptions options;
    options.version = version;
    options.compress = compress;
    options.key_mode = key_mode;
    options.key_string = "kelmora-key";
    const std::vector<ArchiveEntry> entries = small_tree();
    const WrittenArchive written = write_archive(entries, options);
    // Taken after write_archive so the writer's own blocks are not counted; the inner scope below
    // ends, and the archive is closed, before the count is compared.
    const std::size_t blocks = platform::test::live_allocations();
    // The fallback key must open whatever key string the caller gives.
    const char* key_string = key_mode == KeyMode::no_key_string ? nullptr
                             : key_mode == KeyMode::key_string  ? "kelmora-key"
                                                                : "anything";
    {
        OpenedArchive opened(written.bytes, way, key_string);
        ASSERT_EQ(opened.result(), 0);
        // V5Flag is expected to be 1 for every version below 6 and 0 for version 6.
        EXPECT_EQ(opened.archive()->V5Flag, version < 6 ? 1 : 0);
        // Only the first 12 bytes of Key are compared against the key the writer used.
        EXPECT_EQ(std::memcmp(opened.archive()->Key, written.key.data(), 12), 0);
        for (const ArchiveEntry& entry : entries) {
            const auto bytes = read_entry(*opened.archive(), entry.path, 1000);
            ASSERT_TRUE(bytes.has_value()) << entry.path;
            EXPECT_EQ(*bytes, entry.contents) << entry.path;
        }
        // Only versions 2 and up write compressed entries, so the writer's field map is checked
        // for big.bin only then.
        if (version >= 2 && compress) {
            EXPECT_TRUE(written.fields.entry("big.bin").compressed);
        }
        // In place, the open rewrites the caller's image: before version 5 all of it is made
        // plain. From version 5 on, the header stays as written while the walked bytes (big.bin's
        // stored bytes and the table block) are plain.
        if (way == OpenWay::memory_in_place) {
            const std::vector<std::uint8_t> image = opened.image();
            if (version < 5) {
                EXPECT_EQ(image, written.plain);  // every byte plain, header included
            } else {
                EXPECT_EQ(std::memcmp(image.data(), written.bytes.data(), written.fields.header_size), 0);
                const EntryFields& big = written.fields.entry("big.bin");
                EXPECT_EQ(std::memcmp(image.data() + big.stored, written.plain.data() + big.stored, big.stored_size),
                          0);
                EXPECT_EQ(
                    std::memcmp(image.data() + written.fields.table_block,
                                written.plain.data() + written.fields.table_block, written.fields.table_block_size),
                    0);
            }
        } else {
            // The file ways and both other memory ways never touch the caller's image.
            EXPECT_EQ(opened.image(), written.bytes);
        }
        // Closing restores an in-place image, so after this every way must match the written bytes
        // again.
        opened.close();
        EXPECT_EQ(opened.image(), written.bytes);
    }
    EXPECT_EQ(platform::test::live_allocations(), blocks);
}

// 7 versions with stored files, plus versions 2 to 6 compressed, gives 12 combinations; times 3
// key modes and 5 ways, that is 180 cases.
std::vector<TableCase> table_cases() {
    std::vector<TableCase> cases;
    for (int version = 0; version <= 6; ++version)
        for (bool compress : {false, true}) {
            if (compress && version < 2) continue;  // versions 0 and 1 store every file as it is
            for (KeyMode mode : {KeyMode::no_key_string, KeyMode::key_string, KeyMode::fallback})
                for (OpenWay way : all_open_ways) cases.emplace_back(version, compress, mode, way);
        }
    return cases;
}

// Names come out like "v3_lz_key_string_memory_copy" or "v0_stored_default_key_file".
INSTANTIATE_TEST_SUITE_P(VersionsModesWays, ArchiveTable, ::testing::ValuesIn(table_cases()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             return "v" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_lz_" : "_stored_") +
                                    key_mode_name(std::get<2>(info.param)) + "_" +
                                    open_way_name(std::get<3>(info.param));
                         });

// ---- Names in code pages ---------------------------------------------------

struct NameCase {
    const char* label;
    // Archive version handed to the writer.
    int version;
    // Code page the writer encodes names in.
    int code_page;
    // When set, written into the header's code page field in place of code_page.
    std::optional<std::uint64_t> stored_code_page;
    // CharCodeFormat the opened archive must report.
    int expected_format;
    const char* stored_name;  // UTF-8
    // Differs from stored_name, if at all, only in ASCII letter case.
    const char* asked_name;   // UTF-8; must find the same entry
};

class CodePageNames : public ::testing::TestWithParam<NameCase> {};

// The entry is stored under dir/ next to another file. It is looked up by asked_name, encoded
// through archive_path in the code page the archive reports, and must yield its three bytes.
TEST_P(CodePageNames, FindsTheEntryByItsNameInTheArchiveCodePage) {
    const NameCase& c = GetParam();
    WriterOptions options;
    options.version = c.version;
    options.code_page = c.code_page;
    options.stored_code_page = c.stored_code_page;
    const std::vector<std::uint8_t> contents = {1, 2, 3};
    const WrittenArchive written = write_archive(
        {file_entry(std::string("dir/") + c.stored_name, contents), file_entry("other.bin", {9})}, options);
    OpenedArchive opened(written.bytes, OpenWay::memory_read_only);
    ASSERT_EQ(opened.result(), 0);
    EXPECT_EQ(opened.archive()->CharCodeFormat, c.expected_format);
    const auto bytes = read_entry(*opened.archive(), std::string("dir/") + c.asked_name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, contents);
}

// The last four cases store no code page field (version 3), or store 850, 32765, or a 64-bit value
// with its upper half set. Each still expects the archive to report 932 and find the name.
const NameCase name_cases[] = {
    // ソ and 表 end in the byte 0x5C, ャ ends in 0x61: neither splits nor folds.
    {"cp932_trail_5c", 6, 932, std::nullopt, 932, "ソ表.png", "ソ表.PNG"},
    {"cp932_trail_61", 4, 932, std::nullopt, 932, "ャb.txt", "ャB.TXT"},
    {"cp932_full_width_letter", 6, 932, std::nullopt, 932, "ａ.txt", "ａ.txt"},
    {"utf8", 4, 65001, std::nullopt, 65001, "résumé.txt", "RéSUMé.txt"},
    {"utf16le", 6, 1200, std::nullopt, 1200, "データ.bin", "データ.BIN"},
    {"utf16be", 5, 1201, std::nullopt, 1201, "ab.bin", "AB.bin"},
    {"utf32le", 6, 32766, std::nullopt, 32766, "x.bin", "X.BIN"},
    {"cp1252", 4, 1252, std::nullopt, 1252, "café.txt", "CAFé.TXT"},
    {"v3_reads_932", 3, 932, std::nullopt, 932, "ソ.txt", "ソ.TXT"},
    {"cp850_reads_932", 4, 932, 850, 932, "ソ.txt", "ソ.txt"},
    {"ascii_reads_932", 6, 932, 32765, 932, "x.txt", "x.txt"},
    {"v6_upper_half_reads_932", 6, 932, 0x00000001000004B0ull, 932, "x.txt", "X.txt"},
};

// Each case's label is its test name.
INSTANTIATE_TEST_SUITE_P(Names, CodePageNames, ::testing::ValuesIn(name_cases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// In code page 1252, é and É are distinct entries. Each name must read its own byte, so the lookup
// folds no letters beyond A to Z.
TEST(CodePageNames, FoldsOnlyAToZ) {
    WriterOptions options;
    options.version = 6;
    options.code_page = 1252;
    const WrittenArchive written = write_archive({file_entry("é", {1}), file_entry("É", {2})}, options);
    OpenedArchive opened(written.bytes, OpenWay::memory_copy);
    ASSERT_EQ(opened.result(), 0);
    EXPECT_EQ(read_entry(*opened.archive(), "é"), std::vector<std::uint8_t>{1});
    EXPECT_EQ(read_entry(*opened.archive(), "É"), std::vector<std::uint8_t>{2});
}

// ---- Keys and open failures --------------------------------------------------

TEST(ArchiveOpen, DefaultKeyArchiveDoesNotOpenWithAKeyString) {
    // Default options give an archive with the default key.
    const WrittenArchive written = write_archive(small_tree());
    for (OpenWay way : all_open_ways) {
        // A key string where none was used is refused in all five ways, and the image is
        // untouched, even in place.
        OpenedArchive opened(written.bytes, way, "some key");
        EXPECT_EQ(opened.result(), -1) << open_way_name(way);
        EXPECT_EQ(opened.image(), written.bytes) << open_way_name(way);
    }
}

// Written with a 12-byte key string and opened with that string plus more. The open succeeds, so
// bytes after the twelfth do not count.
TEST(ArchiveOpen, KeyStringsCountOnlyTheirFirstTwelveBytes) {
    WriterOptions options;
    options.key_mode = KeyMode::key_string;
    options.key_string = "123456789012";
    const WrittenArchive written = write_archive(small_tree(), options);
    OpenedArchive opened(written.bytes, OpenWay::memory_read_only, "123456789012 and more");
    EXPECT_EQ(opened.result(), 0);
}

// A record that already holds an archive refuses a second open with -1. It leaves the second image
// untouched and can still read its first archive.
TEST(ArchiveOpen, OpenRecordIsRefusedAndKeepsItsArchive) {
    WriterOptions options;
    options.key_mode = KeyMode::key_string;
    options.key_string = "first";
    const WrittenArchive first = write_archive(small_tree(), options);
    const WrittenArchive second = write_archive({file_entry("other.txt", {7})});
    OpenedArchive opened(first.bytes, OpenWay::memory_copy, "first");
    ASSERT_EQ(opened.result(), 0);
    std::vector<std::uint8_t> image = second.bytes;
    EXPECT_EQ(
        ARC_OpenArchiveFromMem(opened.archive(), image.data(), static_cast<int>(image.size()), 0, 0, nullptr, nullptr),
        -1);
    EXPECT_EQ(image, second.bytes);
    EXPECT_EQ(read_entry(*opened.archive(), "lower.txt"), (std::vector<std::uint8_t>{'l', 'o', 'w'}));
}

// After a failed open, the record holds no handle and no table. It opens another archive after a
// fresh Initialize. Closing twice returns 0 both times, and nothing stays allocated.
TEST(ArchiveOpen, NotAnArchiveFailsAndTheRecordOpensAnotherAfterInitialize) {
    TempFolder folder;
    const std::filesystem::path junk = folder.path() / "junk.dat";
    write_file(junk, std::vector<std::uint8_t>(100, 0x33));
    const std::size_t blocks = platform::test::live_allocations();
    ARCHIVE archive;
    ARC_Initialize(&archive);
    EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, junk.u16string().c_str(), nullptr), -1);
    EXPECT_EQ(archive.FileHandle, 0u);
    EXPECT_EQ(archive.Table, nullptr);
    ARC_Initialize(&archive);
    const std::filesystem::path good = folder.path() / "good.dat";
    write_file(good, write_archive(small_tree()).bytes);
    EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, good.u16string().c_str(), nullptr), 0);
    EXPECT_EQ(ARC_CloseArchive(&archive), 0);
    EXPECT_EQ(ARC_CloseArchive(&archive), 0);
    EXPECT_EQ(ARC_Terminate(&archive), 0);
    EXPECT_EQ(platform::test::live_allocations(), blocks);
}

// A missing file fails both the plain file open and the whole-file open.
TEST(ArchiveOpen, MissingFileFails) {
    ARCHIVE archive;
    ARC_Initialize(&archive);
    EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, u"/nonexistent/kelmora/none.dat", nullptr), -1);
    EXPECT_EQ(ARC_OpenArchiveFromFileUseMem(&archive, u"/nonexistent/kelmora/none.dat", nullptr, 0), -1);
}

// A memory image's path is only its label, which no open ever follows: one
// longer than FilePath holds is cut to its first 1535 units, one that fits
// is kept whole, whichever way the image is opened.
TEST(ArchiveOpen, LabelOfAMemoryImageIsCutTo1535Units) {
    const WrittenArchive written = write_archive(small_tree());
    const OpenWay memory_ways[] = {OpenWay::memory_copy, OpenWay::memory_read_only, OpenWay::memory_in_place};
    // 1535 units fit and are kept whole; 1536 and 2000 are cut. The label cycles through the
    // alphabet, so a cut in the wrong place would show as a different string.
    for (std::size_t units : {1535, 1536, 2000}) {
        std::u16string label(units, u'a');
        for (std::size_t i = 0; i < units; ++i) label[i] = static_cast<char16_t>(u'a' + i % 26);
        for (OpenWay way : memory_ways) {
            SCOPED_TRACE(std::to_string(units) + " units, " + open_way_name(way));
            std::vector<std::uint8_t> image = written.bytes;
            ARCHIVE archive;
            ARC_Initialize(&archive);
            ASSERT_EQ(ARC_OpenArchiveFromMem(&archive, image.data(), static_cast<int>(image.size()),
                                             way == OpenWay::memory_copy, way == OpenWay::memory_read_only, nullptr,
                                             label.c_str()),
                      0);
            // FilePath is read up to its zero unit, so this checks both the cut and its
            // terminator.
            EXPECT_EQ(std::u16string(archive.FilePath), label.substr(0, 1535));
            EXPECT_EQ(read_entry(archive, "lower.txt"), (std::vector<std::uint8_t>{'l', 'o', 'w'}));
            ARC_CloseArchive(&archive);
            EXPECT_EQ(image, written.bytes);
        }
    }
}

// A file is opened by its path, so a path longer than FilePath holds is
// refused, never cut to name another file: the archive behind it opens by a
// shorter path (a link to it).
TEST(ArchiveOpen, FilePathOver1535UnitsIsRefusedNotCut) {
    TempFolder folder;
    std::filesystem::path deep = folder.path();
    while (deep.u16string().size() < 1600) deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::filesystem::path file = deep / "a.dat";
    ASSERT_TRUE(write_file(file, write_archive(small_tree()).bytes));
    const std::filesystem::path link = folder.path() / "a.dat";
    std::filesystem::create_symlink(file, link);
    const std::u16string long_path = file.u16string();
    ASSERT_GT(long_path.size(), 1535u);

    ARCHIVE archive;
    ARC_Initialize(&archive);
    // The internal open names the reason as bad_path; both public opens only say -1.
    EXPECT_EQ(open_archive_file(archive, long_path.c_str(), nullptr), OpenResult::bad_path);
    EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, long_path.c_str(), nullptr), -1);
    EXPECT_EQ(ARC_OpenArchiveFromFileUseMem(&archive, long_path.c_str(), nullptr, 0), -1);
    // The link reaches the same file by a short path and opens both ways, so the refusal comes
    // from the length alone.
    EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, link.u16string().c_str(), nullptr), 0);
    ARC_CloseArchive(&archive);
    EXPECT_EQ(ARC_OpenArchiveFromFileUseMem(&archive, link.u16string().c_str(), nullptr, 0), 0);
    ARC_CloseArchive(&archive);
}

// An archive whose bytes are `written`'s with one plain field patched.
std::vector<std::uint8_t> patched(const WrittenArchive& written, std::uint64_t offset, std::uint64_t value, int size) {
    std::vector<std::uint8_t> plain = written.plain;
    patch(plain, offset, value, size);
    return scramble(plain, written.fields, written.key);
}

// Every failure of an open from a file says why, and the public open says
// -1 for each.
TEST(ArchiveOpen, AFailedOpenFromAFileSaysWhy) {
    // Each case below is written to its own file. It is opened through open_archive_file, which
    // gives the reason, and through ARC_OpenArchiveFromFile, which must give 0 only for opened.
    const WrittenArchive written = write_archive(small_tree());
    const FieldMap& fields = written.fields;
    const auto prefix = [&](std::uint64_t size) {
        return std::vector<std::uint8_t>(written.bytes.begin(), written.bytes.begin() + static_cast<long>(size));
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        OpenResult result;
    };
    // Magic problems (too short, wrong key, version 7) read as not_an_archive. A header cut one
    // byte short, a table block cut one byte short, or a root FileCount of 1000 running past the
    // block read as damaged.
    const Case cases[] = {
        {"whole", written.bytes, OpenResult::opened},
        {"shorter_than_the_magic", prefix(3), OpenResult::not_an_archive},
        {"no_key_reads_the_magic", std::vector<std::uint8_t>(100, 0x33), OpenResult::not_an_archive},
        {"version_7", patched(written, fields.version_field, 7, 2), OpenResult::not_an_archive},
        {"header_cut", prefix(fields.header_size - 1), OpenResult::damaged},
        {"table_block_cut", prefix(fields.table_block + fields.table_block_size - 1), OpenResult::damaged},
        {"root_run_past_the_block",
         patched(written, fields.directory_field(fields.directory_table, "FileCount"), 1000, 8), OpenResult::damaged},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder.path() / (std::string(c.name) + ".dat");
        ASSERT_TRUE(write_file(file, c.bytes));
        ARCHIVE archive;
        ARC_Initialize(&archive);
        EXPECT_EQ(open_archive_file(archive, file.u16string().c_str(), nullptr), c.result);
        // Closed before the public open, because an open record would answer already_open.
        ARC_CloseArchive(&archive);
        EXPECT_EQ(ARC_OpenArchiveFromFile(&archive, file.u16string().c_str(), nullptr),
                  c.result == OpenResult::opened ? 0 : -1);
        ARC_CloseArchive(&archive);
    }

    const std::u16string whole = (folder.path() / "whole.dat").u16string();
    ARCHIVE archive;
    ARC_Initialize(&archive);
    // A null path is bad_path. A missing file and a folder are both cannot_open.
    EXPECT_EQ(open_archive_file(archive, nullptr, nullptr), OpenResult::bad_path);
    EXPECT_EQ(open_archive_file(archive, (folder.path() / "none.dat").u16string().c_str(), nullptr),
              OpenResult::cannot_open);
    EXPECT_EQ(open_archive_file(archive, folder.path().u16string().c_str(), nullptr), OpenResult::cannot_open);
    platform::test::fail_nth_allocation(2);  // the first is the plain file's own record
    // A failed allocation is reported as no_memory rather than as a damaged archive.
    EXPECT_EQ(open_archive_file(archive, whole.c_str(), nullptr), OpenResult::no_memory);
    platform::test::fail_nth_allocation(0);
    ASSERT_EQ(open_archive_file(archive, whole.c_str(), nullptr), OpenResult::opened);
    // Opening again while open is refused as already_open and leaves the archive readable.
    EXPECT_EQ(open_archive_file(archive, whole.c_str(), nullptr), OpenResult::already_open);
    EXPECT_EQ(read_entry(archive, "lower.txt"), (std::vector<std::uint8_t>{'l', 'o', 'w'}));
    ARC_CloseArchive(&archive);
}

// With both copy and read-only asked for, copy wins. The record owns a writable copy with the
// read-only flag cleared, keeps the caller's image only as SourceMemImage, and leaves it
// unchanged. Terminate frees the copy.
TEST(ArchiveOpen, CopyAndReadOnlyTogetherMakeAWritableCopy) {
    const WrittenArchive written = write_archive(small_tree());
    std::vector<std::uint8_t> image = written.bytes;
    const std::size_t blocks = platform::test::live_allocations();
    ARCHIVE archive;
    ARC_Initialize(&archive);
    ASSERT_EQ(ARC_OpenArchiveFromMem(&archive, image.data(), static_cast<int>(image.size()), 1, 1, nullptr, nullptr),
              0);
    EXPECT_EQ(archive.MemImageCopyFlag, 1);
    EXPECT_EQ(archive.MemImageReadOnlyFlag, 0);
    EXPECT_EQ(archive.SourceMemImage, image.data());
    EXPECT_NE(archive.MemImage, image.data());
    EXPECT_EQ(image, written.bytes);
    ARC_Terminate(&archive);
    EXPECT_EQ(platform::test::live_allocations(), blocks);
}

// With the last argument 1, the whole-file open returns with ASyncOpenFlag set. The first read
// finishes the load and clears the flag, after which the archive reports idle.
TEST(ArchiveOpen, AsyncWholeFileOpenIsFinishedByTheFirstUse) {
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "a.dat";
    write_file(file, write_archive(small_tree(), {.version = 5}).bytes);
    ARCHIVE archive;
    ARC_Initialize(&archive);
    ASSERT_EQ(ARC_OpenArchiveFromFileUseMem(&archive, file.u16string().c_str(), nullptr, 1), 0);
    EXPECT_EQ(archive.ASyncOpenFlag, 1);
    EXPECT_EQ(read_entry(archive, "lower.txt"), (std::vector<std::uint8_t>{'l', 'o', 'w'}));
    EXPECT_EQ(archive.ASyncOpenFlag, 0);
    EXPECT_EQ(ARC_CheckIdle(&archive), 1);
    ARC_CloseArchive(&archive);
}

// Fails each of the first four allocations of every way in turn. An open that still succeeds is
// closed. One that fails must free what it took. In both cases the caller's image must come out
// unchanged.
TEST(ArchiveOpen, FailedAllocationsFailTheOpenCleanly) {
    const WrittenArchive written = write_archive(small_tree(), {.version = 6, .compress = true});
    for (OpenWay way : all_open_ways) {
        for (std::size_t n = 1; n <= 4; ++n) {
            std::vector<std::uint8_t> image = written.bytes;
            TempFolder folder;
            const std::filesystem::path file = folder.path() / "a.dat";
            write_file(file, image);
            ARCHIVE archive;
            ARC_Initialize(&archive);
            // Counted after Initialize and the file write, so only the open's own blocks are
            // compared.
            const std::size_t before = platform::test::live_allocations();
            platform::test::fail_nth_allocation(n);
            int result = -1;
            if (way == OpenWay::file)
                result = ARC_OpenArchiveFromFile(&archive, file.u16string().c_str(), nullptr);
            else if (way == OpenWay::whole_file)
                result = ARC_OpenArchiveFromFileUseMem(&archive, file.u16string().c_str(), nullptr, 0);
            else
                result = ARC_OpenArchiveFromMem(&archive, image.data(), static_cast<int>(image.size()),
                                                way == OpenWay::memory_copy, way == OpenWay::memory_read_only, nullptr,
                                                nullptr);
            platform::test::fail_nth_allocation(0);
            if (result == 0) {
                ARC_CloseArchive(&archive);
            } else {
                EXPECT_EQ(platform::test::live_allocations(), before) << open_way_name(way) << " " << n;
            }
            // Checked after any close, because an in-place open changes the image until it is
            // closed.
            EXPECT_EQ(image, written.bytes) << open_way_name(way) << " " << n;
        }
    }
}

// ---- The in-place walks ------------------------------------------------------

TEST(DirectoryKeyConv, TwiceLeavesTheImageAsItWasAndSkipsEmptyFiles) {
    // Opened in place, so the files' stored bytes are plain once the open is done.
    const WrittenArchive written = write_archive(small_tree(), {.version = 6, .compress = true});
    OpenedArchive opened(written.bytes, OpenWay::memory_in_place);
    ASSERT_EQ(opened.result(), 0);
    ARCHIVE* archive = opened.archive();
    const std::vector<std::uint8_t> plain_files = opened.image();
    auto* root = reinterpret_cast<ARCHIVE_DIRECTORY*>(archive->DirectoryTable);
    // One walk over the root turns big.bin's stored bytes back into the written, scrambled bytes.
    EXPECT_EQ(ARC_DirectoryKeyConv(archive, root), 0);
    const EntryFields& big = written.fields.entry("big.bin");
    EXPECT_EQ(std::memcmp(opened.image().data() + big.stored, written.bytes.data() + big.stored, big.stored_size), 0);
    // A second walk turns them plain again, so each walk toggles the bytes. The V5 walk called on
    // this version 6 root then leaves the image as it is.
    EXPECT_EQ(ARC_DirectoryKeyConv(archive, root), 0);
    EXPECT_EQ(opened.image(), plain_files);
    EXPECT_EQ(ARC_DirectoryKeyConvV5(archive, reinterpret_cast<ARCHIVE_DIRECTORY_VER5*>(root)), 0);
    EXPECT_EQ(opened.image(), plain_files);
}

TEST(DirectoryKeyConv, ReachesOnlyTheSubtreeAskedFor) {
    const WrittenArchive written = write_archive(small_tree(), {.version = 5});
    OpenedArchive opened(written.bytes, OpenWay::memory_copy);
    ASSERT_EQ(opened.result(), 0);
    ARCHIVE* archive = opened.archive();
    const EntryFields& b = written.fields.entry("a/b");
    // The a/b directory record is found in Table at its offset from the start of the table block,
    // as recorded by the writer.
    auto* directory =
        reinterpret_cast<ARCHIVE_DIRECTORY_VER5*>(archive->Table + (b.directory_record - written.fields.table_block));
    const EntryFields& deep = written.fields.entry("a/b/deep.bin");
    const EntryFields& x = written.fields.entry("a/x.png");
    std::vector<std::uint8_t> before(archive->MemImage, archive->MemImage + archive->MemImageSize);
    // Walking a/b converts deep.bin beneath it. a/x.png sits outside that subtree and keeps its
    // bytes.
    EXPECT_EQ(ARC_DirectoryKeyConvV5(archive, directory), 0);
    EXPECT_EQ(std::memcmp(archive->MemImage + deep.stored, written.bytes.data() + deep.stored, deep.stored_size), 0);
    EXPECT_EQ(std::memcmp(archive->MemImage + x.stored, before.data() + x.stored, x.stored_size), 0);
    EXPECT_EQ(ARC_DirectoryKeyConvV5(archive, directory), 0);
}

// An archive opened from a file, or from a read-only image, has no writable image, so the walk
// returns -1 and changes nothing.
TEST(DirectoryKeyConv, RefusesArchivesNotWritableInMemory) {
    const WrittenArchive written = write_archive(small_tree());
    OpenedArchive from_file(written.bytes, OpenWay::file);
    ASSERT_EQ(from_file.result(), 0);
    auto* root = reinterpret_cast<ARCHIVE_DIRECTORY*>(from_file.archive()->DirectoryTable);
    EXPECT_EQ(ARC_DirectoryKeyConv(from_file.archive(), root), -1);
    OpenedArchive read_only(written.bytes, OpenWay::memory_read_only);
    ASSERT_EQ(read_only.result(), 0);
    EXPECT_EQ(ARC_DirectoryKeyConv(read_only.archive(),
                                   reinterpret_cast<ARCHIVE_DIRECTORY*>(read_only.archive()->DirectoryTable)),
              -1);
    EXPECT_EQ(read_only.image(), written.bytes);
}

// Before version 5 the open already made the whole image plain. The V5 walk returns 0 and changes
// no byte.
TEST(DirectoryKeyConv, OldVersionsAreLeftToTheWholeImagePass) {
    const WrittenArchive written = write_archive(small_tree(), {.version = 4});
    OpenedArchive opened(written.bytes, OpenWay::memory_in_place);
    ASSERT_EQ(opened.result(), 0);
    const std::vector<std::uint8_t> before = opened.image();
    auto* root = reinterpret_cast<ARCHIVE_DIRECTORY_VER5*>(opened.archive()->DirectoryTable);
    EXPECT_EQ(ARC_DirectoryKeyConvV5(opened.archive(), root), 0);
    EXPECT_EQ(opened.image(), before);
}

// ---- Queries -----------------------------------------------------------------

TEST(FileInfo, ReportsWhereTheStoredBytesLieAndTheOriginalSize) {
    const WrittenArchive written = write_archive(small_tree(), {.version = 6, .compress = true});
    OpenedArchive opened(written.bytes, OpenWay::memory_in_place);
    ASSERT_EQ(opened.result(), 0);
    int position = -5, size = -5;
    // For a compressed entry, position is where its stored bytes start in the image and size is
    // its original 110 KiB.
    EXPECT_EQ(ARC_GetFileInfo(opened.archive(), KIT_CHARCODEFORMAT_UTF8, "big.bin", &position, &size), 0);
    EXPECT_EQ(position, static_cast<int>(written.fields.entry("big.bin").stored));
    EXPECT_EQ(size, 110 * 1024);
    // Found by an ASCII name in other letter case; null outputs are accepted.
    EXPECT_EQ(ARC_GetFileInfo(opened.archive(), KIT_CHARCODEFORMAT_ASCII, "A/X.PNG", nullptr, nullptr), 0);
    // A name that is not there gives -1 and leaves position as the last call set it.
    EXPECT_EQ(ARC_GetFileInfo(opened.archive(), KIT_CHARCODEFORMAT_ASCII, "none", &position, &size), -1);
    EXPECT_EQ(position, static_cast<int>(written.fields.entry("big.bin").stored));
    // The in-place image is the caller's own block; an archive opened from a file has no image and
    // gives null.
    EXPECT_EQ(ARC_GetFileImage(opened.archive()), opened.image_data());
    OpenedArchive from_file(written.bytes, OpenWay::file);
    EXPECT_EQ(ARC_GetFileImage(from_file.archive()), nullptr);
}

}  // namespace
}  // namespace arc::test

namespace arc::test {
namespace {

// Packing se/, with its trailing separator, writes se.dat beside the folder. The file opens from
// disk. A name asked in other case finds se0.wav, a nested file reads back, and the empty folder
// becomes a directory the archive can change into.
TEST(PackFolder, WritesTheTreeAsFolderDotDatThatOpensFromDisk) {
    TempFolder folder;
    const std::filesystem::path se = folder.path() / "se";
    std::filesystem::create_directories(se / "sub");
    std::filesystem::create_directories(se / "empty");
    write_file(se / "se0.wav", pattern_bytes(3000, 5));
    write_file(se / "sub" / "se0_loop.txt", {'L', 'O', 'O', 'P'});
    std::string why;
    ASSERT_TRUE(pack_folder(se / "", {.version = 6, .compress = true}, why)) << why;
    const std::filesystem::path archive_file = folder.path() / "se.dat";
    ASSERT_TRUE(std::filesystem::is_regular_file(archive_file));
    ARCHIVE archive;
    ARC_Initialize(&archive);
    ASSERT_EQ(ARC_OpenArchiveFromFile(&archive, archive_file.u16string().c_str(), nullptr), 0);
    EXPECT_EQ(read_entry(archive, "SE0.WAV"), pattern_bytes(3000, 5));
    EXPECT_EQ(read_entry(archive, "sub/se0_loop.txt"), (std::vector<std::uint8_t>{'L', 'O', 'O', 'P'}));
    EXPECT_EQ(ARC_ChangeCurrentDir(&archive, KIT_CHARCODEFORMAT_UTF8, "empty"), 0);
    ARC_CloseArchive(&archive);
}

// The packer passes these words on: without them it could only say which
// folder it did not pack.
struct PackRefusal {
    // Test name.
    const char* name;
    // Builds the situation at se before the pack; it may leave se missing.
    void (*prepare)(const std::filesystem::path& se);
    // The exact words expected. It is a function because one message contains the archive's path.
    std::string (*why)(const std::filesystem::path& se);
};

// In order: nothing at se; a plain file where the folder should be; a name the default code page
// cannot hold; and a folder named se.dat blocking the archive file.
const PackRefusal pack_refusals[] = {
    {"NoSuchFolder", [](const std::filesystem::path&) {},
     [](const std::filesystem::path&) { return std::string("no such folder"); }},
    {"APlainFileInItsPlace", [](const std::filesystem::path& se) { write_file(se, {1}); },
     [](const std::filesystem::path&) { return std::string("not a folder"); }},
    {"ANameTheCodePageCannotHold",
     [](const std::filesystem::path& se) {
         std::filesystem::create_directories(se);
         write_file(se / "\u00e9t\u00e9.wav", {1});
     },
     [](const std::filesystem::path&) {
         return std::string("archive writer: name not in code page: \u00e9t\u00e9.wav");
     }},
    {"AnArchiveThatCannotBeWritten",
     [](const std::filesystem::path& se) {
         std::filesystem::create_directories(se);
         std::filesystem::create_directories(se.parent_path() / "se.dat");
     },
     [](const std::filesystem::path& se) { return "cannot write " + (se.parent_path() / "se.dat").string(); }},
};

class PackFolderRefusal : public ::testing::TestWithParam<PackRefusal> {};

// Packing with default options fails, and its message must match the expected words exactly.
TEST_P(PackFolderRefusal, SaysWhy) {
    TempFolder folder;
    const std::filesystem::path se = folder.path() / "se";
    GetParam().prepare(se);
    std::string why;
    EXPECT_FALSE(pack_folder(se, {}, why));
    EXPECT_EQ(why, GetParam().why(se));
}

// Each refusal's name is its test name.
INSTANTIATE_TEST_SUITE_P(Cases, PackFolderRefusal, ::testing::ValuesIn(pack_refusals),
                         [](const ::testing::TestParamInfo<PackRefusal>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace arc::test
