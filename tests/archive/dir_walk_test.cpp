// The path walk, the last-archive cache, the two routes and the tables of the
// directory layer, over archives written into a folder of each test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/preload.h"
#include "archive/stream_table.h"
#include "platform/directory.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

class DirWalk : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
    }

    // The probes of a walk for a path below the folder, from the drive down
    // to the directory `last` ("" = the folder itself), as the disk is asked
    // for them: spelled as the current directory and the path were.
    std::vector<std::u16string> probes_down_to(const std::string& last, const char16_t* extension = u"dat") const {
        std::u16string target = spelled(last);
        std::vector<std::u16string> probes;
        for (std::size_t at = target.find(u'\\'); at != std::u16string::npos; at = target.find(u'\\', at + 1))
            probes.push_back(target.substr(0, at) + u"." + extension);
        probes.push_back(target + u"." + extension);
        return probes;
    }
};

TEST_F(DirWalk, ProbesEachDirectoryFromTheDriveDownAndCachesTheArchive) {
    put_archive("image.dat", {entry("x.png", bytes_of("archived x")), entry("o.png", bytes_of("archived o"))});
    put_file("se/se0.wav", bytes_of("loose se0"));
    platform::test::PlainOpenRecorder recorder;

    EXPECT_EQ(load(u"image/x.png"), bytes_of("archived x"));
    std::vector<std::u16string> expected = probes_down_to("image");
    EXPECT_EQ(expected.front(), u"Z:.dat");
    std::vector<std::u16string> seen = recorder.paths();
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::u16string>(seen.begin(), seen.begin() + expected.size()), expected);
    EXPECT_EQ(ArchiveDirData.BackUseDirectory, full("image") + u".dat");
    EXPECT_EQ(ArchiveDirData.BackUseDirectoryPathLength, static_cast<int>(full("image").size() * 2));

    // A second file of the same archive makes no probe, and no plain open at
    // all: entries are read through the archive's own handle.
    recorder.clear();
    EXPECT_EQ(load(u"IMAGE\\O.PNG"), bytes_of("archived o"));
    EXPECT_EQ(recorder.paths(), std::vector<std::u16string>{});

    // Another directory walks again, one probe per directory, then the loose file.
    recorder.clear();
    EXPECT_EQ(load(u"se/se0.wav"), bytes_of("loose se0"));
    std::vector<std::u16string> walk = probes_down_to("se");
    walk.push_back(u"se/se0.wav");
    EXPECT_EQ(recorder.paths(), walk);
    EXPECT_EQ(ArchiveDirData.BackUseDirectory, full("image") + u".dat");  // a miss keeps the cache
}

TEST_F(DirWalk, ChangedExtensionStillReachesTheCachedArchive) {
    put_archive("image.dat", {entry("x.png", bytes_of("x")), entry("o.png", bytes_of("o"))});
    EXPECT_EQ(load(u"image/x.png"), bytes_of("x"));
    SetArchiveExtension("zip");
    platform::test::PlainOpenRecorder recorder;
    EXPECT_EQ(load(u"image/o.png"), bytes_of("o"));
    EXPECT_EQ(recorder.paths(), std::vector<std::u16string>{});
}

TEST_F(DirWalk, OutermostArchiveWinsEvenWhenItLacksTheFile) {
    put_archive("outer.dat", {entry("image/x.png", bytes_of("outer x"))});
    put_archive("outer/image.dat", {entry("x.png", bytes_of("inner x")), entry("y.png", bytes_of("inner y"))});
    put_file("outer/image/y.png", bytes_of("loose y"));
    platform::test::PlainOpenRecorder recorder;
    EXPECT_EQ(load(u"outer/image/x.png"), bytes_of("outer x"));
    EXPECT_EQ(load(u"outer/image/y.png"), bytes_of("loose y"));
    bool opened = true;
    load(u"outer/image/z.png", &opened);
    EXPECT_FALSE(opened);
    for (const auto& path : recorder.paths()) {
        EXPECT_NE(path, full("outer/image") + u".dat");
        EXPECT_NE(path, posix("outer/image.dat"));
    }
}

TEST_F(DirWalk, PriorityChoosesWhichRouteComesFirst) {
    put_archive("image.dat", {entry("both.png", bytes_of("archived")), entry("only.png", bytes_of("archive only"))});
    put_file("image/both.png", bytes_of("loose"));
    put_file("image/loose.png", bytes_of("loose only"));
    struct Case {
        int priority;
        const char* both;
    };
    for (Case c : {Case{0, "archived"}, Case{1, "loose"}, Case{-1, "loose"}}) {
        SetArchivePriority(c.priority);
        EXPECT_EQ(load(u"image/both.png"), bytes_of(c.both)) << c.priority;
        EXPECT_EQ(load(u"image/only.png"), bytes_of("archive only")) << c.priority;
        EXPECT_EQ(load(u"image/loose.png"), bytes_of("loose only")) << c.priority;
    }
}

TEST_F(DirWalk, FilesNamedLikeArchivesThatAreNoneAreWalkedPast) {
    put_file("a.dat", bytes_of("not an archive at all"));
    put_archive("a/image.dat", {entry("x.png", bytes_of("deeper"))});
    std::filesystem::create_directories(folder() / "b.dat");  // a directory, not a file
    put_archive("b/image.dat", {entry("x.png", bytes_of("under b"))});
    put_file("c.dat", {});
    put_file("c/x.png", bytes_of("loose c"));
    EXPECT_EQ(load(u"a/image/x.png"), bytes_of("deeper"));
    EXPECT_EQ(load(u"b/image/x.png"), bytes_of("under b"));
    EXPECT_EQ(load(u"c/x.png"), bytes_of("loose c"));
}

TEST_F(DirWalk, KeyStringReachesArchivesOpenedLater) {
    WriterOptions keyed;
    keyed.key_mode = KeyMode::key_string;
    keyed.key_string = "abcdefghijkl";
    put_archive("one.dat", {entry("x.bin", bytes_of("keyed one"))}, keyed);
    put_archive("two.dat", {entry("x.bin", bytes_of("keyed two"))}, keyed);
    put_file("two/x.bin", bytes_of("loose two"));
    SetArchiveKeyString("abcdefghijklmnopqrst");  // cut to the 12 the archive was keyed with
    EXPECT_EQ(load(u"one/x.bin"), bytes_of("keyed one"));
    SetArchiveKeyString(nullptr);
    EXPECT_EQ(load(u"two/x.bin"), bytes_of("loose two"));
    EXPECT_EQ(load(u"one/x.bin"), bytes_of("keyed one"));  // already open: keeps its key
}

TEST_F(DirWalk, HandlesUseTheSlotWithTheTopBitsSet) {
    put_file("a.txt", bytes_of("abc"));
    std::uintptr_t first = ARC_DIR_Open(u"a.txt", 0, 1, 0);
    EXPECT_EQ(first, 0xF0000000u);
    std::uintptr_t second = ARC_DIR_Open(u"a.txt", 0, 1, 0);
    EXPECT_EQ(second, 0xF0000001u);
    // The top four bits are not looked at.
    char byte = 0;
    EXPECT_EQ(ARC_DIR_Read(&byte, 1, 1, second & 0x0FFFFFFF), 1u);
    EXPECT_EQ(byte, 'a');
    EXPECT_EQ(ARC_DIR_Close(first), 0);
    EXPECT_EQ(ARC_DIR_Close(first), -1);
    EXPECT_EQ(ARC_DIR_Open(u"a.txt", 0, 1, 0), first);  // the freed slot is reused
    EXPECT_EQ(ArchiveDirData.FileNum, 2);
}

TEST_F(DirWalk, SlotsPastTheTableAnswerAsEmpty) {
    put_file("a.txt", bytes_of("abc"));
    ASSERT_NE(ARC_DIR_Open(u"a.txt", 0, 1, 0), 0u);
    for (std::uintptr_t handle :
         {std::uintptr_t{0xF0008000u}, std::uintptr_t{0x0FFFFFFFu}, std::uintptr_t{0xF0000001u}}) {
        char byte;
        EXPECT_EQ(ARC_DIR_Close(handle), -1);
        EXPECT_EQ(ARC_DIR_Read(&byte, 1, 1, handle), 0xFFFFFFFFu);
        EXPECT_EQ(ARC_DIR_Seek(handle, 0, 0), -1);
        EXPECT_EQ(ARC_DIR_Tell(handle), -1);
        EXPECT_EQ(ARC_DIR_Eof(handle), -1);
        EXPECT_EQ(ARC_DIR_IdleCheck(handle), -1);
    }
}

TEST_F(DirWalk, UseCountsFollowOpenFilesAndTerminateClosesIdleArchives) {
    put_archive("image.dat", {entry("x.png", bytes_of("x"))});
    std::uintptr_t a = ARC_DIR_Open(u"image/x.png", 0, 1, 0);
    std::uintptr_t b = ARC_DIR_Open(u"image/x.png", 0, 1, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 1);
    int slot = ArchiveDirData.BackUseArchiveIndex;
    EXPECT_EQ(ArchiveDirData.Archive[slot]->UseCounter, 2);
    ARC_DIR_Close(a);
    ARC_DIR_Close(b);
    EXPECT_EQ(ArchiveDirData.Archive[slot]->UseCounter, 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 1);  // idle archives stay open

    EXPECT_EQ(ARC_DIR_Terminate(), 0);
    EXPECT_EQ(ARC_DIR_Terminate(), -1);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
    // A later open initialises the layer anew and opens the archive again.
    EXPECT_EQ(load(u"image/x.png"), bytes_of("x"));
    EXPECT_EQ(ArchiveDirData.InitializeFlag, 1);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(ARC_DIR_Initialize(), -1);
}

TEST_F(DirWalk, TerminateLeavesArchivesInUseAndOpenFiles) {
    put_archive("image.dat", {entry("x.png", bytes_of("xyz"))});
    ARC_DIR_Initialize();
    std::uintptr_t handle = ARC_DIR_Open(u"image/x.png", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ARC_DIR_Terminate(), 0);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(read_rest(handle), bytes_of("xyz"));
    ARC_DIR_Initialize();
    EXPECT_EQ(ARC_DIR_Close(handle), 0);
}

// 32768 files open at once, all read from one memory image (a file
// descriptor each would run out first), then the limit's log line.
TEST_F(DirWalk, OpenFileTableFullLogsAndRefuses) {
    SetArchiveExtension("DAT");  // the memory image's name is upper-cased whole
    WrittenArchive image = write_archive({entry("x.txt", bytes_of("in memory"))});
    ASSERT_EQ(ArchiveSetMemImage(image.bytes.data(), static_cast<int>(image.bytes.size()), "m.dat", 0, 1), 0);
    std::vector<std::uintptr_t> handles;
    for (int i = 0; i < arc::open_file_table_size; ++i) {
        std::uintptr_t handle = ARC_DIR_Open(u"m/x.txt", 0, 1, 0);
        ASSERT_EQ(handle, 0xF0000000u + static_cast<unsigned>(i));
        handles.push_back(handle);
    }
    platform::test::ErrorLogRecorder log;
    EXPECT_EQ(ARC_DIR_Open(u"m/x.txt", 0, 1, 0), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::u16string>{u"同時に開けるファイルの数が限界を超えました\n"});
    ARC_DIR_Close(handles[1234]);
    EXPECT_EQ(ARC_DIR_Open(u"m/x.txt", 0, 1, 0), handles[1234]);
    EXPECT_EQ(read_rest(handles[1234]), bytes_of("in memory"));
}

TEST_F(DirWalk, NoMemoryForTheRecordLogsAndRefuses) {
    put_file("a.txt", bytes_of("a"));
    ARC_DIR_Initialize();
    platform::test::ErrorLogRecorder log;
    platform::test::fail_nth_allocation(1);
    EXPECT_EQ(ARC_DIR_Open(u"a.txt", 0, 1, 0), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::u16string>{u"ファイルの情報を格納するメモリの確保に失敗しました\n"});
    EXPECT_EQ(ArchiveDirData.FileNum, 0);
    EXPECT_EQ(load(u"a.txt"), bytes_of("a"));
}

TEST_F(DirWalk, NothingStaysBehindWhenNeitherRouteOpens) {
    put_archive("image.dat", {entry("x.png", bytes_of("x"))});
    std::size_t blocks = platform::test::live_allocations();
    ARC_DIR_Initialize();
    EXPECT_EQ(ARC_DIR_Open(u"image/missing.png", 0, 1, 0), 0u);
    EXPECT_EQ(ArchiveDirData.FileNum, 0);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(ArchiveDirData.Archive[ArchiveDirData.BackUseArchiveIndex]->UseCounter, 0);
    ARC_DIR_CloseWaitArchive();
    EXPECT_EQ(platform::test::live_allocations(), blocks);
}

class ArchiveTableFull : public DirWalk {
protected:
    // Fills all 4096 slots with memory images, each holding one use.
    void fill() {
        image_ = write_archive({entry("x.txt", bytes_of("mem"))});
        for (int i = 0; i < arc::archive_table_size; ++i) {
            std::u16string name = u"Z:\\MEM\\" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'A' + i / 26 % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'A' + i / 676)) + u".DAT";
            ASSERT_EQ(ARC_DIR_OpenArchive(name.c_str(), image_.bytes.data(), static_cast<int>(image_.bytes.size()), 0,
                                          1, -1, 0, 0),
                      i);
        }
        ASSERT_EQ(ArchiveDirData.ArchiveNum, arc::archive_table_size);
        put_archive("image.dat", {entry("x.png", bytes_of("archived"))});
        put_file("image/x.png", bytes_of("loose"));
    }
    WrittenArchive image_;
};

TEST_F(ArchiveTableFull, WithNoneIdleTheProbeFailsAndTheLooseFileIsRead) {
    fill();
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(ArchiveDirData.ArchiveNum, arc::archive_table_size);
}

TEST_F(ArchiveTableFull, WithSomeIdleTheyAreAllClosedFirst) {
    fill();
    for (int slot = 0; slot < 100; ++slot) arc::release_archive_use(slot * 3);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("archived"));
    EXPECT_EQ(ArchiveDirData.ArchiveNum, arc::archive_table_size - 100 + 1);
}

// A program folder of any length the current directory can be read at is
// served from its archives: every probe the walk makes there is shorter than
// a full path, so no archive is ignored for its name's length.
TEST_F(DirWalk, ArchivesInAFolderAsLongAsTheCurrentDirectoryMayBeAreServed) {
    for (const std::size_t length : {std::size_t{600}, platform::max_current_directory_units - 2}) {
        std::filesystem::path deep = folder() / std::to_string(length);
        while (deep.string().size() + 200 < length) deep /= std::string(199, 'd');
        deep /= std::string(length - deep.string().size() - 1, 'e');
        ASSERT_EQ(deep.string().size(), length);
        std::filesystem::create_directories(deep);
        std::filesystem::current_path(deep);
        put_archive((deep / "image.dat").string(), {entry("x.png", bytes_of("archived"))});
        bool opened = false;
        EXPECT_EQ(load(u"image/x.png", &opened), bytes_of("archived")) << length;
        EXPECT_TRUE(opened);
    }
}

// A name longer than a full path would be held cut and could later match
// another archive: refused instead, one unit past the longest that opens.
TEST_F(DirWalk, ArchiveNamesUpToAFullPathOpenAndLongerOnesAreRefused) {
    std::filesystem::path deep = folder();
    // Folders of 200 bytes until a file name of at most 250 bytes makes up
    // the rest ("Z:", the folder, "\", the name).
    while (arc::full_path_units - 1 - 3 - deep.string().size() > 250) deep /= std::string(199, 'd');
    std::filesystem::create_directories(deep);
    for (const std::size_t units : {arc::full_path_units - 1, arc::full_path_units}) {
        // "Z:", the folder, "\" and the name hold `units` units.
        const std::string name = std::string(units - 2 - deep.string().size() - 1 - 4, 'a') + ".dat";
        put_archive((deep / name).string(), {entry("x.png", bytes_of("archived"))});
        const std::u16string path = spelled((deep / name).string().substr(folder().string().size() + 1));
        ASSERT_EQ(path.size(), units);
        const int slot = ARC_DIR_OpenArchive(path.c_str(), nullptr, 0, 0, 0, -1, 0, 0);
        EXPECT_EQ(slot != -1, units < arc::full_path_units) << units;
        arc::release_archive_use(slot);
    }
}

TEST_F(DirWalk, InnerPathThatWouldBeCutFailsTheArchiveRoute) {
    // 300 three-byte characters a component: the inner path takes 1801 bytes
    // in UTF-8, and its cut at 1535 bytes names another entry.
    std::string a300, a211;
    std::u16string w300;
    for (int i = 0; i < 300; ++i) {
        a300 += "\xE3\x81\x82";  // あ
        w300 += u'\u3042';
        if (i < 211) a211 += "\xE3\x81\x82";
    }
    WriterOptions utf8;
    utf8.code_page = 65001;
    put_archive("image.dat", {entry(a300 + "/" + a300, bytes_of("whole")), entry(a300 + "/" + a211, bytes_of("cut"))},
                utf8);
    bool opened = true;
    std::vector<std::uint8_t> got = load((u"image/" + w300 + u"/" + w300).c_str(), &opened);
    EXPECT_FALSE(opened) << std::string(got.begin(), got.end());
    EXPECT_EQ(ArchiveDirData.Archive[ArchiveDirData.BackUseArchiveIndex]->UseCounter, 0);
}

}  // namespace
}  // namespace arc::test
