#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/folder_listings.h"
#include "platform/instruments.h"
#include "platform/memory.h"
#include "platform/path_mapper.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

class PlainFile : public testing::Test {
protected:
    DWORD_PTR open(const std::string& relative) {
        return ReadOnlyFileAccessOpen(folder.z_path(relative).c_str(), 0, 1, 0);
    }
    TempFolder folder;
};

TEST_F(PlainFile, OpensByUpperCasedZPathAndReadsBytes) {
    folder.write("Image/x.png", "0123456789");
    const DWORD_PTR handle = open("IMAGE\\X.PNG");
    ASSERT_NE(handle, 0u);
    char bytes[10];
    EXPECT_EQ(ReadOnlyFileAccessRead(bytes, 10, 1, handle), 1u);
    EXPECT_EQ(std::string(bytes, 10), "0123456789");
    EXPECT_EQ(ReadOnlyFileAccessIdleCheck(handle), 1);
    EXPECT_EQ(ReadOnlyFileAccessClose(handle), 0);
}

// A file in ソロバン (CP932, 83 5C ...) opens by the name its folder reads
// as, whose 0x5C byte is U+DC5C, and its name on disk keeps that form.
TEST_F(PlainFile, OpensInAFolderWhoseNameHoldsTheByteBackslash) {
    folder.write("\x83\x5c\x83\x8d/Image/x.png", "x");
    const std::u16string soroban = folder.z_path() + u"\\\xDC83\xDC5C\xDC83\xDC8D";
    const DWORD_PTR handle = ReadOnlyFileAccessOpen((soroban + u"\\IMAGE\\X.PNG").c_str(), 0, 1, 0);
    EXPECT_NE(handle, 0u);
    ReadOnlyFileAccessClose(handle);
    const std::u16string disk = folder.path().u16string() + u"/\xDC83\xDC5C\xDC83\xDC8D/Image/x.png";
    EXPECT_EQ(platform::disk_name((soroban + u"\\IMAGE\\X.PNG").c_str()), disk);
}

TEST_F(PlainFile, OnlyRegularFilesOpen) {
    folder.make_folder("image.dat");
    ASSERT_EQ(::mkfifo((folder.path() / "se.dat").c_str(), 0600), 0);
    EXPECT_EQ(open("image.dat"), 0u);
    EXPECT_EQ(open("se.dat"), 0u);  // must not block waiting for a writer
    EXPECT_EQ(open("missing.dat"), 0u);
}

TEST_F(PlainFile, DrivesOtherThanZDriveRelativeAndUncOpenNothing) {
    for (const char16_t* path : {u"D:.dat", u"Z:.dat", u"D:\\WORK.dat", u"\\\\SERVER.dat", u""}) {
        EXPECT_EQ(ReadOnlyFileAccessOpen(path, 0, 1, 0), 0u) << support::narrow(path);
    }
    EXPECT_EQ(ReadOnlyFileAccessOpen(nullptr, 0, 1, 0), 0u);
}

struct ItemRead {
    const char* name;
    std::int64_t start;  // position before the read
    std::uint32_t item_size;
    std::uint32_t item_count;
    std::uint32_t items;  // result
    std::int64_t end;     // position after the read
    int eof;              // ReadOnlyFileAccessEof after the read
};

// Test names and failure messages show the row's name.
void PrintTo(const ItemRead& row, std::ostream* out) { *out << row.name; }

// A 14-byte file: the rule of whole items.
const std::vector<ItemRead> item_reads = {
    {"whole_request", 0, 4, 3, 3, 12, 0},
    {"cut_to_whole_items", 4, 4, 3, 2, 12, 0},
    {"partial_item_left_unread", 12, 4, 1, 0, 12, -1},
    {"exactly_to_the_end", 10, 4, 1, 1, 14, 0},
    {"at_the_end", 14, 1, 1, 0, 14, -1},
    {"item_size_zero", 0, 0, 5, 0, 0, 0},
    {"item_count_zero", 0, 4, 0, 0, 0, 0},
    {"bytes_as_items", 3, 1, 100, 11, 14, 0},
    {"one_big_item_too_big", 0, 15, 1, 0, 0, -1},
};

class ReadRule : public PlainFile, public testing::WithParamInterface<ItemRead> {};

TEST_P(ReadRule, CountsMovesAndSetsEndOfFileByWholeItems) {
    const ItemRead& r = GetParam();
    folder.write("f.bin", "abcdefghijklmn");
    const DWORD_PTR handle = open("f.bin");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(ReadOnlyFileAccessSeek(handle, r.start, 0), 0);
    std::string buffer(64, '.');
    EXPECT_EQ(ReadOnlyFileAccessRead(buffer.data(), r.item_size, r.item_count, handle), r.items);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), r.end);
    EXPECT_EQ(ReadOnlyFileAccessEof(handle), r.eof);
    const std::size_t copied = static_cast<std::size_t>(r.end - r.start);
    EXPECT_EQ(buffer.substr(0, copied), std::string("abcdefghijklmn").substr(r.start, copied));
    EXPECT_EQ(buffer[copied], '.');  // nothing of a partial item is copied
    ReadOnlyFileAccessClose(handle);
}

INSTANTIATE_TEST_SUITE_P(Items, ReadRule, testing::ValuesIn(item_reads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlainFile, SeekClampsAndClearsEndOfFile) {
    folder.write("f.bin", "0123456789");
    const DWORD_PTR handle = open("f.bin");
    ASSERT_NE(handle, 0u);
    char byte;
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, 0, 2), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 10);
    EXPECT_EQ(ReadOnlyFileAccessRead(&byte, 1, 1, handle), 0u);
    EXPECT_EQ(ReadOnlyFileAccessEof(handle), -1);

    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, -3, 1), 0);
    EXPECT_EQ(ReadOnlyFileAccessEof(handle), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 7);
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, 100, 0), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 10);
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, -100, 2), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 0);
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, INT64_MAX, 2), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 10);
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, INT64_MIN, 1), 0);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 0);
    EXPECT_EQ(ReadOnlyFileAccessSeek(handle, 5, 3), -1);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 0);
    ReadOnlyFileAccessClose(handle);
}

TEST_F(PlainFile, HandlesThatAreNotLiveAreRefused) {
    folder.write("f.bin", "x");
    const DWORD_PTR handle = open("f.bin");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(ReadOnlyFileAccessClose(handle), 0);
    char byte;
    for (const DWORD_PTR bad : {handle, DWORD_PTR{0}, DWORD_PTR{0xF0000000}, ~DWORD_PTR{0}}) {
        EXPECT_EQ(ReadOnlyFileAccessClose(bad), -1);
        EXPECT_EQ(ReadOnlyFileAccessRead(&byte, 1, 1, bad), 0u);
        EXPECT_EQ(ReadOnlyFileAccessTell(bad), -1);
        EXPECT_EQ(ReadOnlyFileAccessSeek(bad, 0, 0), -1);
        EXPECT_EQ(ReadOnlyFileAccessEof(bad), -1);
        EXPECT_EQ(ReadOnlyFileAccessIdleCheck(bad), -1);
    }
}

TEST_F(PlainFile, TheRecorderSeesEveryOpenInOrder) {
    folder.write("a.txt", "a");
    platform::test::PlainOpenRecorder recorder;
    const DWORD_PTR handle = open("a.txt");
    EXPECT_EQ(ReadOnlyFileAccessOpen(u"D:.dat", 0, 1, 0), 0u);
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(recorder.paths(), (std::vector<std::u16string>{folder.z_path("a.txt"), u"D:.dat"}));
}

TEST_F(PlainFile, AFailedAllocationFailsTheOpenAndLeaksNothing) {
    folder.write("a.txt", "a");
    const std::size_t live = platform::test::live_allocations();
    platform::test::fail_nth_allocation(1);
    EXPECT_EQ(open("a.txt"), 0u);
    EXPECT_EQ(platform::test::live_allocations(), live);
    const DWORD_PTR handle = open("a.txt");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(platform::test::live_allocations(), live + 1);
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(platform::test::live_allocations(), live);
}

TEST_F(PlainFile, HandlesAreIndependent) {
    folder.write("a.txt", "aaaa");
    folder.write("b.txt", "bbbb");
    const DWORD_PTR a = open("a.txt");
    const DWORD_PTR b = open("b.txt");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    char byte;
    ReadOnlyFileAccessRead(&byte, 1, 1, a);
    EXPECT_EQ(byte, 'a');
    ReadOnlyFileAccessRead(&byte, 1, 1, b);
    EXPECT_EQ(byte, 'b');
    EXPECT_EQ(ReadOnlyFileAccessTell(a), 1);
    ReadOnlyFileAccessClose(a);
    EXPECT_EQ(ReadOnlyFileAccessTell(b), 1);
    ReadOnlyFileAccessClose(b);
}

// Reads at an offset leave the handle's position and end state alone, so
// readers that keep their own positions can share one handle.
TEST(ReadFileAt, ReadsAtTheOffsetAndLeavesThePositionAlone) {
    TempFolder folder;
    folder.write("a.bin", "0123456789");
    const std::u16string path = folder.z_path("a.bin");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    char head[2] = {};
    ASSERT_EQ(ReadOnlyFileAccessRead(head, 1, 2, handle), 2u);
    char piece[4] = {};
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 5), 4u);
    EXPECT_EQ(std::string(piece, 4), "5678");
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 8), 2u);  // the end cuts it
    EXPECT_EQ(std::string(piece, 2), "89");
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 10), 0u);
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, -1), 0u);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 2);
    EXPECT_EQ(ReadOnlyFileAccessEof(handle), 0);
    ASSERT_EQ(ReadOnlyFileAccessRead(head, 1, 2, handle), 2u);
    EXPECT_EQ(std::string(head, 2), "23");
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 0), 0u);
    EXPECT_EQ(platform::read_file_at(0, piece, 4, 0), 0u);
}

TEST(DiskName, IsThePosixNameAsFoundOnDisk) {
    TempFolder folder;
    folder.write("Image/x.Png", "x");
    const std::string on_disk = (folder.path() / "Image/x.Png").string();
    EXPECT_EQ(platform::disk_name(folder.z_path("IMAGE\\X.PNG").c_str()),
              std::u16string(on_disk.begin(), on_disk.end()));
    EXPECT_EQ(platform::disk_name(folder.z_path("IMAGE\\Y.PNG").c_str()), std::nullopt);
    EXPECT_EQ(platform::disk_name(u"D:\\IMAGE\\X.PNG"), std::nullopt);
    EXPECT_EQ(platform::disk_name(nullptr), std::nullopt);
}

// The name an open found is kept with its handle: the disk name of the
// handle is that name, even once the folded lookup would find another file
// (a case twin made after the open), and the file renamed away keeps it.
TEST(DiskName, OfAHandleIsTheNameItsOpenFound) {
    TempFolder folder;
    folder.write("Image/x.Png", "x");
    const std::string on_disk = (folder.path() / "Image/x.Png").string();
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(folder.z_path("IMAGE\\X.PNG").c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    folder.write("IMAGE/X.PNG", "twin");
    EXPECT_EQ(platform::disk_name(handle), std::u16string(on_disk.begin(), on_disk.end()));
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(platform::disk_name(handle), std::nullopt);
}

// In a burst of probes (a FolderStatusScope), a name that the folder's kept
// listing holds under neither spelling is known missing without a try; a
// folded twin, a name made since (the folder's status moves on) and any
// name outside a burst are left to the open.
TEST(KnownMissing, IsAnsweredByAKeptListingOnlyInABurst) {
    TempFolder folder;
    folder.write("box/Image.dat", "x");
    const std::string box = (folder.path() / "box").string();
    // A folded lookup lists the folder; the listing is kept once the
    // folder's last change lies a step of its timestamps back.
    bool kept = false;
    for (int attempt = 0; attempt < 2000 && !kept; ++attempt) {
        const DWORD_PTR handle = ReadOnlyFileAccessOpen(folder.z_path("box\\IMAGE.DAT").c_str(), 0, 1, 0);
        ASSERT_NE(handle, 0u);
        ReadOnlyFileAccessClose(handle);
        const platform::FolderStatusScope burst;
        kept = platform::known_missing(box + "/se.dat");
        if (!kept) ::usleep(1000);
    }
    ASSERT_TRUE(kept);
    EXPECT_FALSE(platform::known_missing(box + "/se.dat"));
    {
        const platform::FolderStatusScope burst;
        EXPECT_FALSE(platform::known_missing(box + "/image.dat"));
        EXPECT_FALSE(platform::known_missing(box + "/Image.dat"));
        EXPECT_EQ(ReadOnlyFileAccessOpen(folder.z_path("box\\se.dat").c_str(), 0, 1, 0), 0u);
    }
    folder.write("box/se.dat", "made since");
    const platform::FolderStatusScope burst;
    EXPECT_FALSE(platform::known_missing(box + "/se.dat"));
    const DWORD_PTR made = ReadOnlyFileAccessOpen(folder.z_path("box\\se.dat").c_str(), 0, 1, 0);
    EXPECT_NE(made, 0u);
    ReadOnlyFileAccessClose(made);
}

// The descriptor type closes what it holds when it goes, and a move hands
// the descriptor over without closing it.
TEST(Descriptor, ClosesWhatItHoldsOnceAndMovesWithoutClosing) {
    const auto is_open = [](int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; };
    int raw = -1;
    {
        platform::Descriptor first(::open("/", O_RDONLY | O_CLOEXEC));
        raw = first.get();
        ASSERT_TRUE(first.valid());
        platform::Descriptor second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        EXPECT_TRUE(is_open(raw));
        platform::Descriptor third;
        third = std::move(second);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

}  // namespace
