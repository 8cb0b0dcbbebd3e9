// The directory layer's stream operations over files inside archives and
// loose files alike, the current directory, and LoadFile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "archive/dir.h"
#include "archive/stream_table.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

const std::vector<std::uint8_t> ten = bytes_of("0123456789");

// The same ten bytes inside an archive (stored or compressed) and loose.
class DirStream : public DirFolder, public testing::WithParamInterface<const char16_t*> {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
        put_archive("packed.dat", {entry("ten.bin", ten), entry("zip.bin", ten, true)});
        put_file("loose/ten.bin", ten);
        handle_ = ARC_DIR_Open(GetParam(), 0, 1, 0);
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override { EXPECT_EQ(ARC_DIR_Close(handle_), 0); }
    bool loose() const { return std::u16string(GetParam()).find(u"loose") == 0; }
    std::uintptr_t handle_ = 0;
};

TEST_P(DirStream, ReadCountsWholeItems) {
    std::vector<std::uint8_t> buffer(12, '#');
    EXPECT_EQ(ARC_DIR_Read(buffer.data(), 4, 3, handle_), 2u);
    if (loose()) {
        // The plain read leaves the partial item unread.
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "01234567####");
        EXPECT_EQ(ARC_DIR_Tell(handle_), 8);
        EXPECT_EQ(ARC_DIR_Read(buffer.data(), 4, 1, handle_), 0u);
        EXPECT_EQ(ARC_DIR_Tell(handle_), 8);
    } else {
        // Inside an archive the partial item is copied and passed, uncounted.
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123456789##");
        EXPECT_EQ(ARC_DIR_Tell(handle_), 10);
        EXPECT_EQ(ARC_DIR_Read(buffer.data(), 4, 1, handle_), 0u);
    }
    EXPECT_EQ(ARC_DIR_Eof(handle_), -1);
}

TEST_P(DirStream, SeekTellEofAndIdle) {
    EXPECT_EQ(ARC_DIR_IdleCheck(handle_), 1);
    EXPECT_EQ(ARC_DIR_Seek(handle_, -3, 2), 0);
    EXPECT_EQ(ARC_DIR_Tell(handle_), 7);
    char byte = 0;
    EXPECT_EQ(ARC_DIR_Read(&byte, 1, 1, handle_), 1u);
    EXPECT_EQ(byte, '7');
    EXPECT_EQ(ARC_DIR_Seek(handle_, 0, 2), 0);
    EXPECT_EQ(ARC_DIR_Read(&byte, 1, 1, handle_), 0u);
    EXPECT_EQ(ARC_DIR_Eof(handle_), -1);
    EXPECT_EQ(ARC_DIR_Seek(handle_, 1, 0), 0);
    EXPECT_EQ(ARC_DIR_Eof(handle_), 0);
    EXPECT_EQ(ARC_DIR_Read(&byte, 0, 5, handle_), 0u);  // item size 0
    EXPECT_EQ(ARC_DIR_Tell(handle_), 1);
    // Origin 3: from the start inside an archive, refused by the plain file.
    EXPECT_EQ(ARC_DIR_Seek(handle_, 4, 3), loose() ? -1 : 0);
    EXPECT_EQ(ARC_DIR_Tell(handle_), loose() ? 1 : 4);
}

TEST_P(DirStream, HugeItemCountNeverWrapsToASmallerRequest) {
    std::vector<std::uint8_t> buffer(16, '#');
    // 3 * 0x55555556 wraps to 2 in 32 bits.
    EXPECT_EQ(ARC_DIR_Read(buffer.data(), 3, 0x55555556u, handle_), 3u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 9), "012345678");
}

INSTANTIATE_TEST_SUITE_P(Files, DirStream, testing::Values(u"packed/ten.bin", u"packed/zip.bin", u"loose/ten.bin"),
                         [](const testing::TestParamInfo<const char16_t*>& info) {
                             return std::string(info.index == 0 ? "stored" : info.index == 1 ? "compressed" : "loose");
                         });

class DirLoadFile : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
    }
};

TEST_F(DirLoadFile, ReadsWholeOrReportsTheSize) {
    std::vector<std::uint8_t> hundred = pattern_bytes(100);
    put_file("f/hundred.bin", hundred);
    put_file("f/empty.bin", {});
    put_archive("a.dat", {entry("hundred.bin", hundred, true)});
    for (const char16_t* path : {u"f/hundred.bin", u"a/hundred.bin"}) {
        std::vector<std::uint8_t> buffer(100, 0);
        EXPECT_EQ(ARC_DIR_LoadFile(path, buffer.data(), 0), 100);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0));
        EXPECT_EQ(ARC_DIR_LoadFile(path, buffer.data(), 99), 100);
        EXPECT_EQ(ARC_DIR_LoadFile(path, buffer.data(), -5), 100);
        EXPECT_EQ(ARC_DIR_LoadFile(path, buffer.data(), 100), 100);
        EXPECT_EQ(buffer, hundred);
    }
    char byte;
    EXPECT_EQ(ARC_DIR_LoadFile(u"f/missing.bin", &byte, 1), 0);
    EXPECT_EQ(ARC_DIR_LoadFile(u"f/empty.bin", &byte, 1), 0);
    EXPECT_EQ(ArchiveDirData.FileNum, 0);
}

TEST_F(DirLoadFile, AReadThatFailsIsNoLoad) {
    std::vector<std::uint8_t> big = pattern_bytes(5000);
    WrittenArchive written = put_archive("a.dat", {entry("first.bin", bytes_of("1")), entry("big.bin", big)});
    ASSERT_EQ(load(u"a/first.bin"), bytes_of("1"));  // the archive is open, its tables in memory
    // The archive file loses the end of big.bin's stored bytes on disk.
    std::filesystem::resize_file(folder() / "a.dat", written.fields.entry("big.bin").stored + 100);
    std::vector<std::uint8_t> buffer(5000);
    EXPECT_EQ(ARC_DIR_LoadFile(u"a/big.bin", buffer.data(), 5000), 0);
    EXPECT_EQ(ARC_DIR_LoadFile(u"a/big.bin", buffer.data(), 0), 5000);  // the size query stays
}

TEST_F(DirLoadFile, CurrentDirectoryOperations) {
    char16_t small[4];
    std::fill(std::begin(small), std::end(small), u'#');
    EXPECT_EQ(ARC_DIR_GetDirS(small, sizeof small), 0);
    EXPECT_EQ(std::u16string(small), u"Z:\\");

    char16_t before[1024];
    ARC_DIR_GetDirS(before, sizeof before);
    EXPECT_EQ(std::u16string(before), current());
    EXPECT_EQ(ARC_DIR_ChDir(u"no_such_directory"), 0);
    char16_t after[1024];
    ARC_DIR_GetDirS(after, sizeof after);
    EXPECT_EQ(std::u16string(after), current());

    std::filesystem::create_directories(folder() / "Sub");
    EXPECT_EQ(ARC_DIR_ChDir(u"SUB"), 0);  // upper-cased names reach the disk's case
    EXPECT_EQ(std::filesystem::current_path(), folder() / "Sub");
    EXPECT_EQ(ARC_DIR_ChDir(before), 0);
    EXPECT_EQ(std::filesystem::current_path(), folder());
}

TEST_F(DirLoadFile, GetDirWritesNoMoreThan1024Units) {
    std::u16string deep = u"D:\\" + std::u16string(1020, u'w');
    const platform::test::ReportedCurrentDirectory reported(deep.c_str());
    char16_t buffer[1100];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(ARC_DIR_GetDir(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), deep);
    EXPECT_EQ(buffer[1024], u'#');
}

// An archive cut to half its size while an entry of it is open: once a Read
// finds the entry's bytes gone, the stream is at its end, so a loop that
// reads until the end flag ends, and Tell says how many bytes were read. A
// stored entry cut in its middle gives the bytes before the cut; a
// compressed one past the cut (opened after it: one opened before is held
// decoded) gives none.
struct CutCase {
    const char* name;
    const char16_t* path;
    bool open_before_the_cut;
    bool compressed;
};

class DirCutWhileOpen : public DirFolder, public testing::WithParamInterface<CutCase> {};

TEST_P(DirCutWhileOpen, AReadLoopReachesTheEnd) {
    const CutCase& c = GetParam();
    SetArchiveExtension("dat");
    const std::vector<std::uint8_t> contents = pattern_bytes(20000, 3);
    const WrittenArchive written =
        put_archive("packed.dat", {entry("first.bin", bytes_of("first")), entry("stored.bin", contents),
                                   entry("zip.bin", std::vector<std::uint8_t>(20000, 'z'), true)});
    const EntryFields& stored = written.fields.entry("stored.bin");
    const EntryFields& zip = written.fields.entry("zip.bin");
    const std::uint64_t half = written.bytes.size() / 2;
    // The cut lies inside the stored entry and before the compressed one.
    ASSERT_GT(half, stored.stored);
    ASSERT_LT(half, stored.stored + stored.stored_size);
    ASSERT_LT(half, zip.stored);

    ASSERT_EQ(load(u"packed/first.bin"), bytes_of("first"));  // the archive is open, its tables read
    std::uintptr_t handle = c.open_before_the_cut ? ARC_DIR_Open(c.path, 0, 1, 0) : 0;
    std::filesystem::resize_file(folder() / "packed.dat", half);
    if (!c.open_before_the_cut) handle = ARC_DIR_Open(c.path, 0, 1, 0);
    ASSERT_NE(handle, 0u);

    const std::uint64_t expected = c.compressed ? 0 : half - stored.stored;
    std::vector<std::uint8_t> got;
    std::uint8_t piece[1000];
    int reads = 0;
    while (ARC_DIR_Eof(handle) == 0 && reads < 100) {
        const std::uint32_t n = ARC_DIR_Read(piece, 1, sizeof piece, handle);
        got.insert(got.end(), piece, piece + n);
        ++reads;
    }
    EXPECT_EQ(ARC_DIR_Eof(handle), -1) << "still not at the end after " << reads << " reads";
    EXPECT_EQ(ARC_DIR_Tell(handle), static_cast<std::int64_t>(expected));
    ASSERT_EQ(got.size(), expected);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), contents.begin())) << "the bytes before the cut";
    EXPECT_EQ(ARC_DIR_Read(piece, 1, sizeof piece, handle), 0u);
    EXPECT_EQ(ARC_DIR_Close(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, DirCutWhileOpen,
                         testing::Values(CutCase{"StoredOpenBeforeTheCut", u"packed/stored.bin", true, false},
                                         CutCase{"StoredOpenAfterTheCut", u"packed/stored.bin", false, false},
                                         CutCase{"CompressedOpenAfterTheCut", u"packed/zip.bin", false, true}),
                         [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arc::test
