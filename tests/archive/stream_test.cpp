// The archive file stream: reads, the end flag, seeks, pieces at any
// position, two streams at once, asynchronous reads, short files.
#include <gtest/gtest.h>

#include <climits>

#include "archive/stream.h"
#include "tests/archive/archive_fixture.h"
#include "tests/archive/descriptors.h"

namespace arc::test {
namespace {

// The 100 bytes stored as hundred.bin; the tests compare what they read against this vector, or
// against parts of it.
const std::vector<std::uint8_t> hundred = pattern_bytes(100, 9);

// Each test gets a freshly written archive holding hundred.bin, an empty empty.bin and a
// compressed 5000-byte lz.bin, opened the way the parameter names. stream_ is shared by the
// helpers, and open_ records whether it has been initialized so TearDown terminates it only then.
class Stream : public ::testing::TestWithParam<std::tuple<int, OpenWay>> {
protected:
    void SetUp() override {
        WriterOptions options;
        options.version = std::get<0>(GetParam());
        options.gap = 5;
        ArchiveEntry compressed = file_entry("lz.bin", pattern_bytes(5000, 4));
        compressed.compress = true;
        written_ =
            write_archive({file_entry("hundred.bin", hundred), file_entry("empty.bin", {}), compressed}, options);
        opened_ = std::make_unique<OpenedArchive>(written_.bytes, std::get<1>(GetParam()));
        // An assertion failing in SetUp ends the test before its body runs, so no test body ever
        // sees an archive that failed to open.
        ASSERT_EQ(opened_->result(), 0);
    }
    void TearDown() override {
        // A test that terminates stream_ itself must clear open_, or the stream would be
        // terminated twice here.
        if (open_) ARC_STREAM_Terminate(&stream_);
    }
    void open(const char* path) {
        const std::string inner = archive_path(*opened_->archive(), path);
        ASSERT_EQ(ARC_STREAM_Initialize(&stream_, opened_->archive(), inner.c_str(), 0), 0);
        open_ = true;
    }
    std::uint32_t read(std::uint32_t size) {
        // buffer_ is refilled with zeros to exactly size bytes before each read, so it never keeps
        // bytes from an earlier call; the return value is the count actually delivered.
        buffer_.assign(size, 0);
        return ARC_STREAM_Read(&stream_, buffer_.data(), size);
    }

    WrittenArchive written_;
    std::unique_ptr<OpenedArchive> opened_;
    ARCHIVE_STREAM stream_{};
    bool open_ = false;
    std::vector<std::uint8_t> buffer_;
};

TEST_P(Stream, EmptyEntryReadsNothingAndRaisesTheEndFlag) {
    open("empty.bin");
    EXPECT_EQ(ARC_STREAM_Size(&stream_), 0);
    EXPECT_EQ(read(10), 0u);
    // The read found nothing to deliver, so the end flag is already up even though no byte was
    // ever read.
    EXPECT_EQ(ARC_STREAM_Eof(&stream_), -1);
    EXPECT_EQ(ARC_STREAM_Tell(&stream_), 0);
}

TEST_P(Stream, ReadingToTheEndRaisesTheFlagOnlyOnTheNextRead) {
    open("hundred.bin");
    EXPECT_EQ(read(60), 60u);
    EXPECT_EQ(read(40), 40u);
    // buffer_ holds only the second read, so it must equal bytes 60 to 99 of hundred.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer_.begin(), buffer_.end()),
              std::vector<std::uint8_t>(hundred.begin() + 60, hundred.end()));
    EXPECT_EQ(ARC_STREAM_Eof(&stream_), 0);
    EXPECT_EQ(read(1), 0u);
    // A second empty read changes nothing; a seek by zero from the current position lowers the
    // flag again.
    EXPECT_EQ(ARC_STREAM_Eof(&stream_), -1);
    EXPECT_EQ(read(1), 0u);
    EXPECT_EQ(ARC_STREAM_Seek(&stream_, 0, 1), 0);
    EXPECT_EQ(ARC_STREAM_Eof(&stream_), 0);
}

TEST_P(Stream, AReadBeyondTheEndGivesWhatRemains) {
    open("hundred.bin");
    // Origin 0 counts from the start, so the stream sits at 90 and only 10 of the 1000 requested
    // bytes remain.
    ARC_STREAM_Seek(&stream_, 90, 0);
    EXPECT_EQ(read(1000), 10u);
    EXPECT_EQ(ARC_STREAM_Tell(&stream_), 100);
}

// Origin 1 counts from the current position and origin 2 from the end; origins 3 and -1 act like
// origin 0 here. Any target outside 0 to 100 is clamped, so {98, 10, 1} gives 108, which becomes
// 100. The INT64 extremes must saturate rather than wrap around. Every seek returns 0, including
// those that clamp.
TEST_P(Stream, SeeksSaturateAndClamp) {
    open("hundred.bin");
    const struct {
        std::int64_t start;
        std::int64_t offset;
        int origin;
        std::int64_t expected;
    } cases[] = {
        {50, -1, 0, 0},        {50, 101, 0, 100},       {50, 0, 2, 100},       {50, -3, 2, 97},
        {98, 10, 1, 100},      {50, 7, 3, 7},           {50, 7, -1, 7},        {50, INT64_MAX, 1, 100},
        {50, INT64_MIN, 1, 0}, {50, INT64_MAX, 2, 100}, {50, INT64_MIN, 2, 0}, {50, 0, 1, 50},
    };
    for (const auto& c : cases) {
        // Each case first seeks absolutely to its start, so no case depends on where the previous
        // one left the stream.
        ARC_STREAM_Seek(&stream_, c.start, 0);
        EXPECT_EQ(ARC_STREAM_Seek(&stream_, c.offset, c.origin), 0);
        EXPECT_EQ(ARC_STREAM_Tell(&stream_), c.expected) << c.offset << " from " << c.origin;
    }
}

TEST_P(Stream, PiecesFromAnyPositionMatchTheWhole) {
    for (const char* path : {"hundred.bin", "lz.bin"}) {
        open(path);
        const std::vector<std::uint8_t> whole = std::string(path) == "lz.bin" ? pattern_bytes(5000, 4) : hundred;
        // The expected count is the smaller of size and the bytes left. For example, start 95 with
        // size 12 gives 5 for hundred.bin but 12 for the 5000-byte lz.bin.
        for (std::int64_t start : {0, 1, 7, 11, 12, 13, 50, 95}) {
            for (std::uint32_t size : {1u, 5u, 12u, 13u, 40u}) {
                ARC_STREAM_Seek(&stream_, start, 0);
                const std::uint32_t got = read(size);
                const std::size_t expected =
                    std::min<std::size_t>(size, whole.size() - static_cast<std::size_t>(start));
                ASSERT_EQ(got, expected);
                EXPECT_TRUE(std::equal(buffer_.begin(), buffer_.begin() + got, whole.begin() + start))
                    << path << " " << start << " " << size;
            }
        }
        // The loop reuses stream_ for the second path, so it is terminated here and open_ is
        // cleared to keep TearDown from terminating it again.
        ARC_STREAM_Terminate(&stream_);
        open_ = false;
    }
    // The in-place way may unscramble the caller's image, so the image is compared only for the
    // other ways.
    if (std::get<1>(GetParam()) != OpenWay::memory_in_place) {
        EXPECT_EQ(opened_->image(), written_.bytes);  // reads never write the caller's image
    }
}

TEST_P(Stream, TwoStreamsReadAlternately) {
    ARCHIVE_STREAM first, second;
    const std::string a = archive_path(*opened_->archive(), "hundred.bin");
    const std::string b = archive_path(*opened_->archive(), "lz.bin");
    ASSERT_EQ(ARC_STREAM_Initialize(&first, opened_->archive(), a.c_str(), 0), 0);
    ASSERT_EQ(ARC_STREAM_Initialize(&second, opened_->archive(), b.c_str(), 0), 0);
    std::vector<std::uint8_t> x, y;
    std::uint8_t piece[7];
    // Twenty rounds of 7 bytes ask for 140 from each stream. hundred.bin runs out at 100, so x
    // must equal it exactly, while y is checked as the first 140 bytes of lz.bin. Interleaving the
    // reads shows that neither stream disturbs the other's position.
    for (int i = 0; i < 20; ++i) {
        std::uint32_t n = ARC_STREAM_Read(&first, piece, sizeof piece);
        x.insert(x.end(), piece, piece + n);
        n = ARC_STREAM_Read(&second, piece, sizeof piece);
        y.insert(y.end(), piece, piece + n);
    }
    EXPECT_EQ(x, hundred);
    EXPECT_TRUE(std::equal(y.begin(), y.end(), pattern_bytes(5000, 4).begin()));
    ARC_STREAM_Terminate(&first);
    ARC_STREAM_Terminate(&second);
}

TEST_P(Stream, MissingPathFailsAndHoldsNothing) {
    const std::string inner = archive_path(*opened_->archive(), "nothing.bin");
    const std::size_t descriptors = open_descriptors();
    // A missing entry must fail with -1 and leave the descriptor count unchanged; DecodedData
    // stays null because stream_ starts zeroed.
    EXPECT_EQ(ARC_STREAM_Initialize(&stream_, opened_->archive(), inner.c_str(), 0), -1);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(stream_.DecodedData, nullptr);
}

INSTANTIATE_TEST_SUITE_P(VersionsWays, Stream,
                         ::testing::Combine(::testing::Values(1, 4, 6), ::testing::ValuesIn(all_open_ways)),
                         [](const auto& info) {
                             // Test names read like v4_ followed by the open way's name.
                             return "v" + std::to_string(std::get<0>(info.param)) + "_" +
                                    open_way_name(std::get<1>(info.param));
                         });

TEST(StreamOnDisk, AsynchronousReadLeavesTheBytesScrambledUntilTheIdleCheck) {
    const WrittenArchive written = write_archive({file_entry("hundred.bin", hundred)});
    OpenedArchive opened(written.bytes, OpenWay::file);
    ASSERT_EQ(opened.result(), 0);
    ARCHIVE_STREAM stream;
    const std::string inner = archive_path(*opened.archive(), "hundred.bin");
    // The last argument 1 asks for an asynchronous stream. Read reports all 100 bytes at once, but
    // the buffer first holds the entry's bytes exactly as stored in the file at entry.stored. Only
    // after IdleCheck returns 1 do they equal hundred, and a second IdleCheck still returns 1.
    ASSERT_EQ(ARC_STREAM_Initialize(&stream, opened.archive(), inner.c_str(), 1), 0);
    std::vector<std::uint8_t> buffer(200);
    EXPECT_EQ(ARC_STREAM_Read(&stream, buffer.data(), 200), 100u);
    const EntryFields& entry = written.fields.entry("hundred.bin");
    EXPECT_TRUE(
        std::equal(buffer.begin(), buffer.begin() + 100, written.bytes.begin() + static_cast<long>(entry.stored)));
    EXPECT_EQ(ARC_STREAM_IdleCheck(&stream), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, hundred.begin()));
    EXPECT_EQ(ARC_STREAM_IdleCheck(&stream), 1);
    ARC_STREAM_Terminate(&stream);
}

TEST(StreamOnDisk, AFileCutShortAfterTheOpenGivesFewerBytesNotStaleOnes) {
    TempFolder folder;
    const WrittenArchive written = write_archive({file_entry("hundred.bin", hundred)});
    const std::filesystem::path file = folder.path() / "cut.dat";
    write_file(file, written.bytes);
    ARCHIVE archive;
    ARC_Initialize(&archive);
    ASSERT_EQ(ARC_OpenArchiveFromFile(&archive, file.u16string().c_str(), nullptr), 0);
    ARCHIVE_STREAM stream;
    const std::string inner = archive_path(archive, "hundred.bin");
    ASSERT_EQ(ARC_STREAM_Initialize(&stream, &archive, inner.c_str(), 0), 0);
    const std::uint64_t stored = written.fields.entry("hundred.bin").stored;
    // The file is cut to keep only the first 30 of the entry's stored bytes, after both the
    // archive and the stream were opened.
    std::filesystem::resize_file(file, stored + 30);
    std::vector<std::uint8_t> buffer(100, 0xEE);
    EXPECT_EQ(ARC_STREAM_Read(&stream, buffer.data(), 100), 30u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 30, hundred.begin()));
    EXPECT_EQ(ARC_STREAM_Tell(&stream), 30);
    // The 0xEE filler shows that nothing was written past the 30 bytes delivered, so no stale or
    // made-up byte reaches the caller.
    EXPECT_EQ(buffer[30], 0xEE);
    // Its bytes gone, the stream is at its end.
    EXPECT_EQ(ARC_STREAM_Eof(&stream), -1);
    EXPECT_EQ(ARC_STREAM_Read(&stream, buffer.data(), 100), 0u);
    EXPECT_EQ(ARC_STREAM_Tell(&stream), 30);
    ARC_STREAM_Terminate(&stream);
    ARC_CloseArchive(&archive);
}

// The archive cut short after it was opened, before an entry is opened:
// the entry is still there and opens, and reads as a file cut short: a
// stored one gives the bytes the file still holds, a compressed one, which
// cannot be decoded in part, nothing. Never a failed open, which would read
// as an entry the archive lacks.
TEST(StreamOnDisk, AnEntryCutBeforeItsOpenOpensAndReadsAsCutShort) {
    // delivered is both what Read must return and where Tell must stand afterwards; short_by is
    // taken off the stored end of the entry.
    struct Case {
        const char* name;
        const char* path;
        std::uint64_t short_by;  // bytes of the entry's stored end that the file no longer holds
        std::uint32_t delivered;
    };
    const Case cases[] = {
        {"stored, whole", "hundred.bin", 0, 100},          {"stored, one byte short", "hundred.bin", 1, 99},
        {"stored, all of it gone", "hundred.bin", 100, 0}, {"compressed, whole", "lz.bin", 0, 5000},
        {"compressed, one byte short", "lz.bin", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ArchiveEntry compressed = file_entry("lz.bin", pattern_bytes(5000, 4));
        compressed.compress = true;
        const WrittenArchive written = write_archive({file_entry("hundred.bin", hundred), compressed});
        const std::filesystem::path file = folder.path() / "cut.dat";
        write_file(file, written.bytes);
        ARCHIVE archive;
        ARC_Initialize(&archive);
        ASSERT_EQ(ARC_OpenArchiveFromFile(&archive, file.u16string().c_str(), nullptr), 0);
        const EntryFields& entry = written.fields.entry(c.path);
        // The cut falls after the archive is opened but before the stream is. For example,
        // short_by 1 on hundred.bin leaves 99 of its 100 stored bytes in the file.
        std::filesystem::resize_file(file, entry.stored + entry.stored_size - c.short_by);
        ARCHIVE_STREAM stream;
        ASSERT_EQ(ARC_STREAM_Initialize(&stream, &archive, archive_path(archive, c.path).c_str(), 0), 0);
        std::vector<std::uint8_t> buffer(6000, 0xEE);
        EXPECT_EQ(ARC_STREAM_Read(&stream, buffer.data(), 6000), c.delivered);
        EXPECT_EQ(ARC_STREAM_Tell(&stream), c.delivered);
        // delivered is at most 5000, so this index always falls inside the 6000-byte buffer.
        EXPECT_EQ(buffer[c.delivered], 0xEE) << "no byte past those delivered is written";
        // Read whole, the end flag waits for the next Read; cut short, the
        // stream is at its end at once.
        EXPECT_EQ(ARC_STREAM_Eof(&stream), c.short_by == 0 ? 0 : -1);
        // A further read gives nothing and leaves Tell where it was, whether or not the entry was
        // cut.
        EXPECT_EQ(ARC_STREAM_Read(&stream, buffer.data(), 6000), 0u);
        EXPECT_EQ(ARC_STREAM_Eof(&stream), -1);
        EXPECT_EQ(ARC_STREAM_Tell(&stream), c.delivered);
        ARC_STREAM_Terminate(&stream);
        ARC_CloseArchive(&archive);
    }
}

// Streams read through the archive's own handle: one opened after another
// archive was renamed over the opened one reads the opened file, and no
// stream holds a descriptor of its own.
TEST(StreamOnDisk, StreamsReadTheOpenedFileThroughItsHandleAlone) {
    TempFolder folder;
    const std::vector<std::uint8_t> other = pattern_bytes(100, 10);
    ArchiveEntry compressed = file_entry("lz.bin", pattern_bytes(5000, 4));
    compressed.compress = true;
    const std::filesystem::path file = folder.path() / "a.dat";
    write_file(file, write_archive({file_entry("hundred.bin", hundred), compressed}).bytes);
    ArchiveEntry planted_compressed = file_entry("lz.bin", pattern_bytes(5000, 5));
    planted_compressed.compress = true;
    const std::filesystem::path planted = folder.path() / "planted.dat";
    // The planted archive has the same entry names but different contents, so a read through the
    // path instead of the open handle would show up as wrong bytes.
    write_file(planted, write_archive({file_entry("hundred.bin", other), planted_compressed}).bytes);
    ARCHIVE archive;
    ARC_Initialize(&archive);
    ASSERT_EQ(ARC_OpenArchiveFromFile(&archive, file.u16string().c_str(), nullptr), 0);
    // The rename replaces what the path names, while the archive's already-open handle still
    // refers to the original file.
    std::filesystem::rename(planted, file);

    // The count is taken with the archive open, so streams that open no descriptor of their own
    // keep it equal.
    const std::size_t descriptors = open_descriptors();
    ARCHIVE_STREAM first, second;
    ASSERT_EQ(ARC_STREAM_Initialize(&first, &archive, archive_path(archive, "hundred.bin").c_str(), 0), 0);
    ASSERT_EQ(ARC_STREAM_Initialize(&second, &archive, archive_path(archive, "lz.bin").c_str(), 0), 0);
    EXPECT_EQ(open_descriptors(), descriptors);
    std::vector<std::uint8_t> bytes(5000);
    ASSERT_EQ(ARC_STREAM_Read(&first, bytes.data(), 100), 100u);
    EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), bytes.begin()));
    ASSERT_EQ(ARC_STREAM_Read(&second, bytes.data(), 5000), 5000u);
    EXPECT_EQ(bytes, pattern_bytes(5000, 4));
    ARC_STREAM_Terminate(&first);
    ARC_STREAM_Terminate(&second);
    ARC_CloseArchive(&archive);
    // Closing the archive releases its one descriptor, so the count falls one below the baseline
    // taken while it was open.
    EXPECT_EQ(open_descriptors(), descriptors - 1);
}

}  // namespace
}  // namespace arc::test
