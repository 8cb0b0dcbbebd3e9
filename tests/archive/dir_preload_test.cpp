// Pre-load and memory images: holds on table entries, releases, and how the
// walk meets the entries they make.
#include <gtest/gtest.h>

#include <vector>

#include "archive/dir.h"
#include "archive/preload.h"
#include "archive/stream_table.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

// Each test starts with image.dat, holding x.png and sub/y.png, in its own folder, with the
// extension set to "dat". written_ keeps the writer's bytes so memory-image tests can copy them
// and compare afterwards.
class DirPreload : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
        written_ = put_archive("image.dat", {entry("x.png", bytes_of("x")), entry("sub/y.png", bytes_of("y"))});
    }
    // The entry of the archive file image.dat, found by its full path.
    ARCHIVE_TABLE_ENTRY* preloaded() {
        // The lookup uses the full path, the upper-cased Z:\...\IMAGE.DAT. -1 means the table has
        // no such entry; any other value indexes ArchiveDirData.Archive.
        int slot = ARC_DIR_GetArchive(full("IMAGE.DAT").c_str(), nullptr);
        return slot == -1 ? nullptr : ArchiveDirData.Archive[slot];
    }
    WrittenArchive written_;
};

// Trace: a missing file gives -1 and adds no entry. Two pre-loads spelled in different case share
// one memory-image entry with UseCounter 2. Each release takes one hold, and the entry leaves the
// table as soon as the second is gone.
TEST_F(DirPreload, PreLoadHoldsUntilEveryHoldIsReleased) {
    EXPECT_EQ(ArchivePreLoad("missing.dat", 0), -1);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(ArchiveCheckIdle("image.dat"), 0);  // never opened

    EXPECT_EQ(ArchivePreLoad("image.dat", 0), 0);
    EXPECT_EQ(ArchivePreLoad("IMAGE.DAT", 0), 0);  // the same entry, whatever the case
    ASSERT_NE(preloaded(), nullptr);
    EXPECT_EQ(preloaded()->Archive.MemImageFlag, 1);
    EXPECT_EQ(preloaded()->UseCounter, 2);
    EXPECT_EQ(ArchiveRelease("image.dat"), 0);
    ASSERT_NE(preloaded(), nullptr);
    EXPECT_EQ(ArchiveRelease("image.dat"), 0);
    EXPECT_EQ(preloaded(), nullptr);
    EXPECT_EQ(ArchiveRelease("image.dat"), 0);  // names nothing now
}

// An asynchronous pre-load puts the entry in the table at once. The first ArchiveCheckIdle reports
// 1 and clears ASyncOpenFlag.
TEST_F(DirPreload, AsynchronousPreLoadIsFinishedByTheFirstCheck) {
    EXPECT_EQ(ArchivePreLoad("image.dat", 1), 0);
    ASSERT_NE(preloaded(), nullptr);
    EXPECT_EQ(ArchiveCheckIdle("image.dat"), 1);
    EXPECT_EQ(preloaded()->Archive.ASyncOpenFlag, 0);
}

TEST_F(DirPreload, PreLoadOfAnArchiveInUseOnlyAddsAUse) {
    SetArchiveExtension("DAT");  // the walk's probe then equals the full path
    // The walk opens image.dat first, giving its entry one use. The pre-load then finds that
    // entry, adds a second use and reads nothing into memory.
    std::uintptr_t handle = ARC_DIR_Open(u"image/x.png", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ArchivePreLoad("image.dat", 0), 0);
    ASSERT_NE(preloaded(), nullptr);
    EXPECT_EQ(preloaded()->UseCounter, 2);
    EXPECT_EQ(preloaded()->Archive.MemImageFlag, 0);  // not read into memory
    // Releasing more often than pre-loaded never takes the open file's use.
    ArchiveRelease("image.dat");
    ArchiveRelease("image.dat");
    ArchiveRelease("image.dat");
    ASSERT_NE(preloaded(), nullptr);
    EXPECT_EQ(preloaded()->UseCounter, 1);
    EXPECT_EQ(read_rest(handle), bytes_of("x"));
    EXPECT_EQ(ARC_DIR_Close(handle), 0);
}

// With "dat" the walk probes ...\IMAGE.dat, which does not equal the pre-loaded ...\IMAGE.DAT, so
// a second entry appears. With "DAT", se/s.wav meets the pre-loaded SE.DAT entry, and the count
// goes to 3, not 4.
TEST_F(DirPreload, WalkMeetsThePreloadedEntryOnlyWithAnUpperCaseExtension) {
    ASSERT_EQ(ArchivePreLoad("image.dat", 0), 0);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("x"));
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 2);  // ...\IMAGE.dat is another name
    put_archive("se.dat", {entry("s.wav", bytes_of("s"))});
    ASSERT_EQ(ArchivePreLoad("se.dat", 0), 0);
    SetArchiveExtension("DAT");
    EXPECT_EQ(load(u"se/s.wav"), bytes_of("s"));
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 3);  // reused
}

// ArchiveCheckFile opens an archive and leaves it idle. It returns 1 for a file, 0 for a missing
// name or a directory, and -1 when the archive itself is missing. Names inside the archive match
// in any case (sub/Y.PNG). Releasing a path that names nothing closes nothing, but a real release
// closes both idle archives.
TEST_F(DirPreload, ReleaseClosesEveryIdleArchive) {
    put_archive("other.dat", {entry("o.txt", bytes_of("o"))});
    EXPECT_EQ(ArchiveCheckFile("other.dat", "o.txt"), 1);
    EXPECT_EQ(ArchiveCheckFile("other.dat", "missing.txt"), 0);
    EXPECT_EQ(ArchiveCheckFile("image.dat", "SUB"), 0);  // a directory
    EXPECT_EQ(ArchiveCheckFile("image.dat", "sub/Y.PNG"), 1);
    EXPECT_EQ(ArchiveCheckFile("nothing.dat", "x"), -1);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 2);  // both stay, idle
    EXPECT_EQ(ArchiveRelease("never_opened.dat"), 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 2);  // no close-wait for a path that names nothing
    ASSERT_EQ(ArchivePreLoad("image.dat", 0), 0);
    EXPECT_EQ(ArchiveRelease("image.dat"), 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
}

// With the copy flag set to 1, the entry holds its own buffer (MemImage differs from the
// caller's), yet it is still found by the caller's pointer, and its path is made full and
// upper-cased. Null and unknown pointers release nothing and return 0. The last release frees the
// copy, so live allocations return to their starting count and the caller's bytes are untouched.
TEST_F(DirPreload, MemoryImageWithACopyIsFoundByTheCallersPointer) {
    std::size_t blocks = platform::test::live_allocations();
    std::vector<std::uint8_t> image = written_.bytes;
    ASSERT_EQ(ArchiveSetMemImage(image.data(), static_cast<int>(image.size()), "mem/a.dat", 1, 0), 0);
    int slot = ARC_DIR_GetArchive(nullptr, image.data());
    ASSERT_NE(slot, -1);
    EXPECT_NE(ArchiveDirData.Archive[slot]->Archive.MemImage, image.data());
    EXPECT_EQ(std::u16string(ArchiveDirData.Archive[slot]->Path), full("MEM/A.DAT"));
    EXPECT_EQ(ArchiveReleaseMemImage(nullptr), 0);
    std::vector<std::uint8_t> stranger(10);
    EXPECT_EQ(ArchiveReleaseMemImage(stranger.data()), 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(ArchiveReleaseMemImage(image.data()), 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(platform::test::live_allocations(), blocks);
    EXPECT_EQ(image, written_.bytes);
}

// With the copy flag set to 0, the entry serves straight from the caller's buffer, and the walk
// reaches it as virtual/ once the extension is upper-case.
TEST_F(DirPreload, MemoryImageInPlaceServesTheWalkAndComesBackScrambled) {
    SetArchiveExtension("DAT");
    std::vector<std::uint8_t> image = written_.bytes;
    ASSERT_EQ(ArchiveSetMemImage(image.data(), static_cast<int>(image.size()), "virtual.dat", 0, 0), 0);
    std::uintptr_t handle = ARC_DIR_Open(u"virtual/sub/y.png", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    // Releasing twice gives back the one hold only: the open file keeps it open.
    ArchiveReleaseMemImage(image.data());
    ArchiveReleaseMemImage(image.data());
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(read_rest(handle), bytes_of("y"));
    ARC_DIR_Close(handle);
    // Closes the entry that the released hold left idle after the handle's close. Only then does
    // the count reach 0, and the caller's buffer again holds exactly the writer's bytes.
    ARC_DIR_CloseWaitArchive();
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(image, written_.bytes);
}

// An entry for image.dat already exists, so setting a memory image under that path makes no new
// entry: it adds a use to the existing one (1 + 1 = 2). A release by the buffer's pointer finds
// nothing, and two releases by path take the entry out.
TEST_F(DirPreload, MemoryImageUnderAnOpenPathIsNotUsed) {
    ASSERT_EQ(ArchivePreLoad("image.dat", 0), 0);
    std::vector<std::uint8_t> image = written_.bytes;
    ASSERT_EQ(ArchiveSetMemImage(image.data(), static_cast<int>(image.size()), "image.dat", 0, 1), 0);
    EXPECT_EQ(preloaded()->UseCounter, 2);
    EXPECT_EQ(ArchiveReleaseMemImage(image.data()), 0);  // finds nothing
    EXPECT_EQ(preloaded()->UseCounter, 2);
    ArchiveRelease("image.dat");
    ArchiveRelease("image.dat");
    EXPECT_EQ(preloaded(), nullptr);
}

}  // namespace
}  // namespace arc::test
