// Damaged and hostile archives: every truncation of a small archive, and one
// patched field at a time. Each must fail cleanly in every way of opening:
// -1, nothing held, no sanitizer report, the caller's image unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive.h"
#include "archive/stream.h"
#include "platform/instruments.h"
#include "tests/archive/archive_fixture.h"

namespace arc::test {
namespace {

// The nested path gives the archive the directories "a" and "a/b" that the cycle, parent and
// file-count patches address. "empty" adds a zero-length entry.
std::vector<ArchiveEntry> small_tree() {
    ArchiveEntry stored = file_entry("x.png", pattern_bytes(25, 3));
    // x.png is kept uncompressed even though small_archive sets options.compress, so the record
    // patches aimed at it hit a stored entry. lz.bin is the entry the LZ header cases edit, and
    // that test asserts it is compressed.
    stored.compress = false;
    return {file_entry("a/b/deep.txt", pattern_bytes(40, 1)), file_entry("empty", {}),
            file_entry("lz.bin", pattern_bytes(600, 2)), stored};
}

// Only the version 6 truncation test asks for data_first; every other caller gets tables_first.
WrittenArchive small_archive(int version, AreaOrder order = AreaOrder::tables_first) {
    WriterOptions options;
    options.version = version;
    options.compress = true;
    options.order = order;
    options.gap = 3;
    // expect_clean_outcome calls small_tree again to get the paths it reads, so both calls must
    // build the same list.
    return write_archive(small_tree(), options);
}

// Opens `bytes` every way; an open that succeeds (possible only when the cut
// or patch leaves a well-formed archive) must read every entry or refuse it.
void expect_clean_outcome(const std::vector<std::uint8_t>& bytes, bool must_fail, const std::string& label) {
    // Each way of opening gets its own allocation baseline and its own OpenedArchive, so a leak is
    // reported against the way that caused it.
    for (OpenWay way : all_open_ways) {
        // The count is taken before the inner scope and again after it, once OpenedArchive's
        // destructor has run. Equal counts show that the open, the reads and close released every
        // block.
        const std::size_t blocks = platform::test::live_allocations();
        {
            OpenedArchive opened(bytes, way);
            // Every caller in this file passes true. The branch below still reads all entries when
            // an open wrongly succeeds, so that path is exercised under the sanitizers too.
            if (must_fail) {
                EXPECT_EQ(opened.result(), -1) << label << " " << open_way_name(way);
            }
            if (opened.result() == 0) {
                // read_entry's result is ignored: what matters here is only that reading ends
                // without a report or a leak.
                for (const ArchiveEntry& entry : small_tree()) read_entry(*opened.archive(), entry.path);
            } else if (way != OpenWay::memory_in_place) {
                EXPECT_EQ(opened.image(), bytes) << label << " " << open_way_name(way);
            }
            opened.close();
            // After close, every way, the in-place one included, must leave the caller's bytes
            // exactly as they were given.
            EXPECT_EQ(opened.image(), bytes) << label << " " << open_way_name(way);
        }
        EXPECT_EQ(platform::test::live_allocations(), blocks) << label << " " << open_way_name(way);
    }
}

// The sizes run from 0 through size - 1, so every proper prefix is tried, the empty one included,
// and the whole archive never is. A 900-byte archive gives 900 opens per way.
TEST(Damage, EveryTruncationOfAVersion4ArchiveFailsCleanly) {
    const WrittenArchive written = small_archive(4);
    for (std::size_t size = 0; size < written.bytes.size(); ++size)
        expect_clean_outcome({written.bytes.begin(), written.bytes.begin() + static_cast<long>(size)}, true,
                             "v4 cut at " + std::to_string(size));
}

// data_first puts the tables after the file data, so short cuts remove tables rather than file
// contents.
TEST(Damage, EveryTruncationOfAVersion6ArchiveWithTablesLastFailsCleanly) {
    const WrittenArchive written = small_archive(6, AreaOrder::data_first);
    for (std::size_t size = 0; size < written.bytes.size(); ++size)
        expect_clean_outcome({written.bytes.begin(), written.bytes.begin() + static_cast<long>(size)}, true,
                             "v6 cut at " + std::to_string(size));
}

// patch edits the unscrambled image at offsets taken from the FieldMap. The test scrambles the
// result afterwards.
struct PatchCase {
    const char* label;
    std::function<void(std::vector<std::uint8_t>& plain, const FieldMap& fields)> patch;
};

// Offset and count fields are 8 bytes from version 6 on and 4 bytes before. For example, version 5
// gives 4.
int wide(const FieldMap& fields) { return fields.version >= 6 ? 8 : 4; }

// Writes value into the named field of the file or directory record for path, at the version's
// width.
void patch_record(std::vector<std::uint8_t>& plain, const FieldMap& fields, const std::string& path, const char* field,
                  std::uint64_t value) {
    patch(plain, fields.record_field(path, field), value, wide(fields));
}

void patch_directory(std::vector<std::uint8_t>& plain, const FieldMap& fields, std::uint64_t record, const char* field,
                     std::uint64_t value) {
    // Here the record is chosen by its offset rather than by a path.
    patch(plain, fields.directory_field(record, field), value, wide(fields));
}

// Each case changes exactly one field of a well-formed archive. Every case runs once per version
// listed in the instantiation below.
const PatchCase patch_cases[] = {
    {"version_7", [](auto& plain, const auto& fields) { patch(plain, fields.version_field, 7, 2); }},
    {"magic", [](auto& plain, const auto&) { patch(plain, 0, 0x5845, 2); }},
    {"table_block_past_the_end",
     [](auto& plain, const auto& fields) {
         // The start lands 8 bytes before the end of the image, so the block begins inside the
         // file but its recorded size runs past the end.
         patch(plain, fields.table_block_offset_field, plain.size() - 8, wide(fields));
     }},
    {"table_block_size_huge",
     [](auto& plain, const auto& fields) { patch(plain, fields.table_block_size_field, 0xFFFFFFFF, 4); }},
    {"table_block_offset_wraps",
     [](auto& plain, const auto& fields) {
         // An offset near the top of its range, so adding the block size wraps. At version 6 it is
         // 2^64 - 5; before that it is 2^32 - 4.
         patch(plain, fields.table_block_offset_field, fields.version >= 6 ? ~0ull - 4 : 0xFFFFFFFC, wide(fields));
     }},
    {"directory_table_past_the_block",
     [](auto& plain, const auto& fields) {
         // Leaves only 2 bytes between the directory table's start and the end of the block.
         patch(plain, fields.directory_table_offset_field, fields.table_block_size - 2, wide(fields));
     }},
    {"file_table_past_the_block",
     [](auto& plain, const auto& fields) {
         // One byte past the end of the block.
         patch(plain, fields.file_table_offset_field, fields.table_block_size + 1, wide(fields));
     }},
    {"file_count_all_ones",
     [](auto& plain, const auto& fields) {
         // All ones at the field's width: 8 bytes at version 6 and 4 bytes earlier.
         patch_directory(plain, fields, fields.directory_table, "FileCount", fields.version >= 6 ? ~0ull : 0xFFFFFFFF);
     }},
    {"file_count_one_too_many",
     [](auto& plain, const auto& fields) {
         // Counts the file records that fit between file_table and the end of the table block,
         // then adds one. With 100 bytes left and 20-byte records, 5 fit and the count becomes 6.
         patch_directory(
             plain, fields, fields.entry("a/b").directory_record, "FileCount",
             (fields.table_block + fields.table_block_size - fields.file_table) / fields.file_record_size + 1);
     }},
    {"first_file_offset_out_of_the_block",
     [](auto& plain, const auto& fields) {
         // Equal to the block size, one past the last byte the offset may name.
         patch_directory(plain, fields, fields.directory_table, "FirstFileOffset", fields.table_block_size);
     }},
    {"name_offset_out_of_the_block",
     [](auto& plain, const auto& fields) {
         // Two bytes short of the end of the block, so the name cannot fit.
         patch_record(plain, fields, "x.png", "NameOffset", fields.table_block_size - 2);
     }},
    {"name_words_beyond_the_block",
     [](auto& plain, const auto& fields) { patch(plain, fields.entry("x.png").name_entry, 0xFFFF, 2); }},
    {"name_words_zero", [](auto& plain, const auto& fields) { patch(plain, fields.entry("x.png").name_entry, 0, 2); }},
    {"stored_range_out_of_the_file",
     [](auto& plain, const auto& fields) { patch_record(plain, fields, "x.png", "DataOffset", plain.size()); }},
    {"original_size_past_the_end",
     [](auto& plain, const auto& fields) { patch_record(plain, fields, "x.png", "OriginalSize", plain.size()); }},
    {"stored_size_past_the_end",
     [](auto& plain, const auto& fields) { patch_record(plain, fields, "lz.bin", "StoredSize", plain.size()); }},
    {"data_offset_wraps",
     [](auto& plain, const auto& fields) {
         // An offset near the top of its range, so adding the stored size wraps: 2^64 - 3 at
         // version 6, 2^32 - 2 before.
         patch_record(plain, fields, "x.png", "DataOffset", fields.version >= 6 ? ~0ull - 2 : 0xFFFFFFFE);
     }},
    {"data_area_past_the_end",
     [](auto& plain, const auto& fields) {
         // One past the end of the image.
         patch(plain, fields.data_area_offset_field, plain.size() + 1, wide(fields));
     }},
    {"files_over_the_table_block",
     [](auto& plain, const auto& fields) {
         // Moves the data area onto the start of the table block, so file data and tables overlap.
         patch(plain, fields.data_area_offset_field, fields.table_block, wide(fields));
     }},
    {"directory_cycle_to_the_root",
     [](auto& plain, const auto& fields) { patch_record(plain, fields, "a/b", "DataOffset", 0); }},
    {"directory_cycle_to_its_parent",
     [](auto& plain, const auto& fields) {
         // Points a/b's contents at its own parent "a", which makes a two-step cycle.
         patch_record(plain, fields, "a/b", "DataOffset", fields.entry("a").directory_record - fields.directory_table);
     }},
    {"directory_offset_out_of_the_table",
     [](auto& plain, const auto& fields) { patch_record(plain, fields, "a", "DataOffset", fields.table_block_size); }},
    {"parent_offset_elsewhere",
     [](auto& plain, const auto& fields) {
         // Sets a/b's parent to a/b itself.
         patch_directory(plain, fields, fields.entry("a/b").directory_record, "ParentOffset",
                         fields.entry("a/b").directory_record - fields.directory_table);
     }},
    {"root_parent_not_all_ones",
     [](auto& plain, const auto& fields) {
         // As the case name says, the root's parent must be all ones; 0 breaks that rule.
         patch_directory(plain, fields, fields.directory_table, "ParentOffset", 0);
     }},
};

// Lets gtest print the label; the struct holds a std::function and cannot be printed byte by byte.
void PrintTo(const PatchCase& c, std::ostream* out) { *out << c.label; }

class PatchedField : public ::testing::TestWithParam<std::tuple<int, PatchCase>> {};

TEST_P(PatchedField, FailsCleanlyInEveryWayOfOpening) {
    const int version = std::get<0>(GetParam());
    const PatchCase& c = std::get<1>(GetParam());
    // Each test writes a fresh archive, so one case's patch never carries into another.
    const WrittenArchive written = small_archive(version);
    // The patch is made on a copy, so written.plain itself stays as the writer left it.
    std::vector<std::uint8_t> plain = written.plain;
    c.patch(plain, written.fields);
    // The patched plain image is turned back into archive bytes with the writer's key and field
    // map before it is opened.
    expect_clean_outcome(scramble(plain, written.fields, written.key), true, c.label);
}

// Four versions times 24 cases gives 96 tests.
INSTANTIATE_TEST_SUITE_P(Fields, PatchedField,
                         ::testing::Combine(::testing::Values(2, 4, 5, 6), ::testing::ValuesIn(patch_cases)),
                         [](const auto& info) {
                             // Names such as "magic_v4": the case label, then the version.
                             return std::string(std::get<1>(info.param).label) + "_v" +
                                    std::to_string(std::get<0>(info.param));
                         });

// ---- LZ streams whose header lies: the entry fails to open, the rest reads --

struct LzCase {
    const char* label;
    // The patched bytes start at stored + offset, the start of the entry's stored data.
    int offset;  // in the LZ header
    // Width in bytes of the value written.
    int size;
    // Derived from the entry's own fields, so each case is relative to that entry's real sizes.
    std::function<std::uint64_t(const EntryFields&)> value;
};

// The cases imply this header layout: a 4-byte decoded size at 0, a 4-byte stream size at 4 and a
// 1-byte field at 8.
const LzCase lz_cases[] = {
    {"decoded_size_above_original", 0, 4, [](const EntryFields& e) { return e.original_size + 1; }},
    {"decoded_size_below_original", 0, 4, [](const EntryFields& e) { return e.original_size - 1; }},
    {"stream_size_above_stored", 4, 4, [](const EntryFields& e) { return e.stored_size + 1; }},
    {"stream_size_below_header", 4, 4, [](const EntryFields&) { return 8; }},
    {"stream_size_cut_short", 4, 4, [](const EntryFields& e) { return e.stored_size - 5; }},
    {"escape_byte_changed", 8, 1, [](const EntryFields&) { return 0x61; }},
};

void PrintTo(const LzCase& c, std::ostream* out) { *out << c.label; }

class LyingLzHeader : public ::testing::TestWithParam<std::tuple<int, LzCase>> {};

// Damage confined to one entry's LZ header must leave the archive openable. Only that entry's
// stream fails, and other entries still read.
TEST_P(LyingLzHeader, FailsTheEntryOnly) {
    const int version = std::get<0>(GetParam());
    const LzCase& c = std::get<1>(GetParam());
    const WrittenArchive written = small_archive(version);
    const EntryFields& lz = written.fields.entry("lz.bin");
    // A stored lz.bin would have no LZ header, so the test stops here rather than patch file
    // bytes.
    ASSERT_TRUE(lz.compressed);
    std::vector<std::uint8_t> plain = written.plain;
    patch(plain, lz.stored + static_cast<std::uint64_t>(c.offset), c.value(lz), c.size);
    const std::vector<std::uint8_t> bytes = scramble(plain, written.fields, written.key);
    for (OpenWay way : all_open_ways) {
        const std::size_t blocks = platform::test::live_allocations();
        {
            OpenedArchive opened(bytes, way);
            // ASSERT returns from the whole test, so a failure here skips the remaining ways of
            // opening.
            ASSERT_EQ(opened.result(), 0) << open_way_name(way);
            ARCHIVE_STREAM stream;
            const std::string inner = archive_path(*opened.archive(), "lz.bin");
            EXPECT_EQ(ARC_STREAM_Initialize(&stream, opened.archive(), inner.c_str(), 0), -1) << open_way_name(way);
            // x.png is read after the failed stream initialize, which shows the failure left the
            // archive usable.
            EXPECT_EQ(read_entry(*opened.archive(), "x.png"), pattern_bytes(25, 3)) << open_way_name(way);
            opened.close();
            // Closing after a failed stream must also leave the image unchanged.
            EXPECT_EQ(opened.image(), bytes) << open_way_name(way);
        }
        EXPECT_EQ(platform::test::live_allocations(), blocks) << open_way_name(way);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, LyingLzHeader,
                         ::testing::Combine(::testing::Values(4, 6), ::testing::ValuesIn(lz_cases)),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param).label) + "_v" +
                                    std::to_string(std::get<0>(info.param));
                         });

// Checks negative, zero and small positive sizes: each must return -1 and leave the buffer
// untouched. A null buffer with a positive size must also be refused.
TEST(Damage, NegativeOrTinyMemorySizesAreRefusedUntouched) {
    const WrittenArchive written = small_archive(6);
    std::vector<std::uint8_t> image = written.bytes;
    for (int size : {-1, -1000, 0, 3, 47}) {
        ARCHIVE archive;
        // A fresh ARCHIVE for each size, so no state from a refused open carries over.
        ARC_Initialize(&archive);
        EXPECT_EQ(ARC_OpenArchiveFromMem(&archive, image.data(), size, 0, 0, nullptr, nullptr), -1) << size;
        EXPECT_EQ(image, written.bytes) << size;
    }
    ARCHIVE archive;
    ARC_Initialize(&archive);
    EXPECT_EQ(ARC_OpenArchiveFromMem(&archive, nullptr, 100, 0, 0, nullptr, nullptr), -1);
}

}  // namespace
}  // namespace arc::test
