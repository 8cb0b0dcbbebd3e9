// Archives and loose files that another user could have put in place are
// passed over: the walk goes on as though they were not there, a loose file
// does not open, and one line on stderr names each one once a run and says
// why. Files and links owned by another user or group are made with chown,
// so those cases need root and skip without it. An archive
// the reader refuses is named the same way; probes that name nothing say
// nothing. An archive that passes is read from the very file checked, through
// its one handle, whatever is put under its name afterwards.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/preload.h"
#include "archive/stream_table.h"
#include "platform/instruments.h"
#include "tests/archive/descriptors.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

constexpr uid_t stranger = 4242;

class DirTrust : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
    }

    void chown_to_stranger(const std::string& relative) {
        ASSERT_EQ(::chown((folder() / relative).c_str(), stranger, stranger), 0);
    }
    void chmod(const std::string& relative, mode_t mode) { ASSERT_EQ(::chmod((folder() / relative).c_str(), mode), 0); }
    void chgrp(const std::string& relative, gid_t group) {
        ASSERT_EQ(::chown((folder() / relative).c_str(), static_cast<uid_t>(-1), group), 0);
    }
    // A symbolic link at `relative` to `target` (relative to the link's
    // folder), owned by the stranger when `foreign`.
    void link(const std::string& relative, const std::string& target, bool foreign) {
        std::filesystem::create_symlink(target, folder() / relative);
        if (foreign) {
            ASSERT_EQ(::lchown((folder() / relative).c_str(), stranger, stranger), 0);
        }
    }
    std::string disk(const std::string& relative) const { return (folder() / relative).string(); }

    // Another user's archive that claims a table block of 1 GiB: a 48-byte
    // version-6 header scrambled with the fallback key, in a sparse file of
    // the header and the claimed block, which costs no disk. Read, it would
    // cost 1 GiB of memory and of reading before its tables were found
    // wanting.
    void put_foreign_claiming_archive(const std::string& relative) {
        WriterOptions options;
        options.key_mode = KeyMode::fallback;
        const WrittenArchive written = write_archive({entry("x.png", bytes_of("planted"))}, options);
        std::vector<std::uint8_t> plain = written.plain;
        const FieldMap& fields = written.fields;
        patch(plain, fields.table_block_size_field, claimed_table_block, 4);
        patch(plain, fields.table_block_offset_field, fields.header_size, 8);
        std::vector<std::uint8_t> bytes = scramble(plain, fields, written.key);
        bytes.resize(fields.header_size);
        put_file(relative, bytes);
        std::filesystem::resize_file(folder() / relative, fields.header_size + claimed_table_block);
        chown_to_stranger(relative);
    }
    static constexpr std::uint64_t claimed_table_block = std::uint64_t{1} << 30;

    platform::test::ProblemRecorder problems;
};

bool root() { return ::geteuid() == 0; }

// The bytes this process has read so far (through read calls, the page
// cache included), and its peak resident memory: what a file read or a
// block filled would show.
std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}
std::uint64_t peak_memory() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Far below the 1 GiB that reading the claimed table block would take.
constexpr std::uint64_t cost_bound = std::uint64_t{32} << 20;

// Records what the process reads and holds from its making on.
class Cost {
public:
    ::testing::AssertionResult small() const {
        const std::uint64_t read = bytes_read() - read_;
        const std::uint64_t grown = peak_memory() - peak_;
        if (read < cost_bound && grown < cost_bound) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << read << " bytes read, peak memory grown by " << grown << " bytes";
    }

private:
    std::uint64_t read_ = bytes_read();
    std::uint64_t peak_ = peak_memory();
};

TEST_F(DirTrust, AForeignArchiveIsPassedOverAndTheLooseFileServes) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_archive("image.dat", {entry("x.png", bytes_of("planted"))});
    put_file("image/x.png", bytes_of("loose"));
    chown_to_stranger("image.dat");
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") +
                                                         ": owned by uid 4242, not by you or root"});
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(ArchiveDirData.BackUseDirectoryPathLength, 0);
}

// The planted archive lies above the program's folder, as /tmp/GAME.dat
// above /tmp/game: the program's own archive below it serves.
TEST_F(DirTrust, AForeignArchiveAboveNoLongerHidesTheOwnArchiveBelow) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_archive("game.dat", {entry("image/x.png", bytes_of("planted"))});
    put_archive("game/image.dat", {entry("x.png", bytes_of("own"))});
    chown_to_stranger("game.dat");
    EXPECT_EQ(load(u"game/image/x.png"), bytes_of("own"));
    EXPECT_EQ(ArchiveDirData.BackUseDirectory, full("game/image") + u".dat");
    ASSERT_EQ(problems.lines().size(), 1u);
    EXPECT_EQ(problems.lines()[0].rfind("passed over archive " + disk("game.dat") + ": owned by uid 4242", 0), 0u);
}

TEST_F(DirTrust, AnArchiveOthersMayWriteIsPassedOver) {
    put_archive("image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("image/x.png", bytes_of("loose"));
    chmod("image.dat", 0646);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{"passed over archive " + disk("image.dat") + ": writable by other users"});
}

TEST_F(DirTrust, FilesInAFolderOthersMayWriteArePassedOverUnlessTheFolderIsSticky) {
    put_archive("open/image.dat", {entry("x.png", bytes_of("archived open"))});
    put_file("open/image/x.png", bytes_of("loose open"));
    chmod("open", 0777);
    put_archive("sticky/image.dat", {entry("x.png", bytes_of("archived sticky"))});
    put_file("sticky/image/x.png", bytes_of("loose sticky"));
    chmod("sticky", 01777);

    bool opened = true;
    EXPECT_EQ(load(u"open/image/x.png", &opened), bytes_of(""));
    EXPECT_FALSE(opened);
    EXPECT_EQ(problems.lines(), (std::vector<std::string>{
                                    "passed over archive " + disk("open/image.dat") + ": its folder " + disk("open") +
                                        " is writable by other users and not sticky",
                                    "passed over file " + disk("open/image/x.png") + ": the folder " + disk("open") +
                                        " on the way to it is writable by other users and not "
                                        "sticky"}));
    EXPECT_EQ(load(u"sticky/image/x.png"), bytes_of("archived sticky"));
    EXPECT_EQ(problems.lines().size(), 2u);
}

// The archive of the program's folder, in a folder that others may write
// above it: they could rename the program's folder away and put their own in
// its place.
TEST_F(DirTrust, AFolderOthersMayWriteAboveTheFileIsAsGoodAsItsOwn) {
    put_archive("open/game/image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("open/game/image/x.png", bytes_of("loose"));
    chmod("open", 0777);
    EXPECT_EQ(load(u"open/game/image/x.png"), bytes_of(""));
    EXPECT_EQ(problems.lines(), (std::vector<std::string>{
                                    "passed over archive " + disk("open/game/image.dat") + ": the folder " +
                                        disk("open") + " on the way to it is writable by other users and not sticky",
                                    "passed over file " + disk("open/game/image/x.png") + ": the folder " +
                                        disk("open") + " on the way to it is writable by other users and not sticky"}));
}

// Loose files answer to the same rule as archives, whoever asks for them:
// the layer says the one line, and the open fails as for a missing file.
TEST_F(DirTrust, ALooseFileOfAnotherUserIsPassedOverWithOneLine) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_file("image/x.png", bytes_of("planted"));
    chown_to_stranger("image/x.png");
    const std::uint64_t passed_over = loose_files_passed_over();
    bool opened = true;
    EXPECT_EQ(load(u"image/x.png", &opened), bytes_of(""));
    EXPECT_FALSE(opened);
    EXPECT_EQ(loose_files_passed_over(), passed_over + 1);
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over file " + disk("image/x.png") +
                                                         ": owned by uid 4242, not by you or root"});
    EXPECT_EQ(load(u"image/y.png", &opened), bytes_of(""));  // missing: no line, no count
    EXPECT_EQ(loose_files_passed_over(), passed_over + 1);
    EXPECT_EQ(problems.lines().size(), 1u);
}

// Another user's link in a folder part (the name of a folder on the way, as
// "game" in game/image.dat) would swap in whatever folder they choose, root's
// own archives included: the archive and the loose file behind it are both
// passed over.
TEST_F(DirTrust, AnotherUsersLinkInAFolderPartIsPassedOver) {
    if (!root()) GTEST_SKIP() << "lchown to another uid needs root";
    put_archive("real/image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("real/image/x.png", bytes_of("loose"));
    link("game", "real", true);
    EXPECT_EQ(load(u"game/image/x.png"), bytes_of(""));
    const std::string reason =
        ": reached through the symbolic link " + disk("game") + ", owned by uid 4242, not by you or root";
    EXPECT_EQ(problems.lines(), (std::vector<std::string>{"passed over archive " + disk("game/image.dat") + reason,
                                                          "passed over file " + disk("game/image/x.png") + reason}));
    EXPECT_EQ(load(u"real/image/x.png"), bytes_of("archived"));
}

// A chain: the user's own link to another user's link, which that user may
// retarget between starts.
TEST_F(DirTrust, AnOwnLinkToAnotherUsersLinkIsPassedOver) {
    if (!root()) GTEST_SKIP() << "lchown to another uid needs root";
    put_archive("real/image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("image/x.png", bytes_of("loose"));
    link("hop.dat", "real/image.dat", true);
    link("image.dat", "hop.dat", false);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") +
                                                         ": reached through the symbolic link " + disk("hop.dat") +
                                                         ", owned by uid 4242, not by you or root"});
}

// A passed-over archive never enters the table or the last-archive cache:
// each walk checks it again, and its line is said once, not at every walk.
TEST_F(DirTrust, APassedOverArchiveIsCheckedOnEveryWalkAndNamedOnce) {
    put_archive("image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("image/x.png", bytes_of("loose"));
    put_archive("se.dat", {entry("a.wav", bytes_of("archived"))});
    put_file("se/a.wav", bytes_of("loose"));
    chmod("image.dat", 0646);
    chmod("se.dat", 0646);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
        EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    }
    EXPECT_EQ(problems.lines().size(), 1u);
    EXPECT_EQ(load(u"se/a.wav"), bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines().size(), 2u);  // another archive in between names only itself
    chmod("image.dat", 0644);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("archived"));
    EXPECT_EQ(problems.lines().size(), 2u);
}

// The game in a folder left open to everyone: every load meets the
// archives and the loose files again, one after another, yet each file is
// named once a run.
TEST_F(DirTrust, EachFileInAnOpenFolderIsNamedOnceHoweverOftenItIsMet) {
    put_archive("open/image.dat", {entry("x.png", bytes_of("archived")), entry("y.png", bytes_of("archived"))});
    put_file("open/image/x.png", bytes_of("loose x"));
    put_file("open/image/y.png", bytes_of("loose y"));
    put_archive("open/se.dat", {entry("a.wav", bytes_of("archived"))});
    put_file("open/se/a.wav", bytes_of("loose a"));
    chmod("open", 0777);
    for (int round = 0; round < 3; ++round) {
        for (const char16_t* name : {u"open/image/x.png", u"open/se/a.wav", u"open/image/y.png"}) load(name);
    }
    const std::vector<std::string>& lines = problems.lines();
    EXPECT_EQ(lines.size(), 5u);
    for (const std::string name : {"image.dat", "se.dat", "image/x.png", "image/y.png", "se/a.wav"}) {
        const std::string path = " " + disk("open/" + name) + ":";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(path) != std::string::npos; }),
                  1)
            << name;
    }
}

TEST_F(DirTrust, PreLoadAndCheckFileRefuseAForeignArchive) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_archive("image.dat", {entry("x.png", bytes_of("planted"))});
    chown_to_stranger("image.dat");
    EXPECT_EQ(ArchivePreLoad("image.dat", 0), -1);
    EXPECT_EQ(ArchivePreLoad("image.dat", 1), -1);
    EXPECT_EQ(ArchiveCheckFile("image.dat", "x.png"), -1);
    EXPECT_EQ(problems.lines().size(), 1u);
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
}

// Root's archives are trusted as the user's own are: run as the stranger,
// an archive that root owns serves.
TEST_F(DirTrust, AnArchiveOwnedByRootServesAnotherUser) {
    if (!root()) GTEST_SKIP() << "taking another uid needs root";
    put_archive("image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("image/x.png", bytes_of("loose"));
    ASSERT_EQ(::seteuid(stranger), 0);
    const std::vector<std::uint8_t> got = load(u"image/x.png");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(got, bytes_of("archived"));
    EXPECT_TRUE(problems.lines().empty());
}

// A link that another user made in a sticky folder, named like the archive
// of the program's folder and leading to the program's own se.dat, would
// make se.dat stand in for the whole folder: it is passed over, and se.dat
// serves its own folder.
TEST_F(DirTrust, AnotherUsersLinkInAStickyFolderIsPassedOver) {
    if (!root()) GTEST_SKIP() << "lchown to another uid needs root";
    put_archive("shared/game/se.dat", {entry("a.wav", bytes_of("own"))});
    chmod("shared", 01777);
    link("shared/game.dat", "game/se.dat", true);
    EXPECT_EQ(load(u"shared/game/se/a.wav"), bytes_of("own"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("shared/game.dat") +
                                                         ": a symbolic link owned by uid 4242, not by you or root"});
}

// The folder checked is the one the linked file lies in, not the link's.
TEST_F(DirTrust, AnArchiveLinkedFromAnOpenFolderIsPassedOverAndAClosedOneServes) {
    put_archive("open/real.dat", {entry("x.png", bytes_of("archived open"))});
    chmod("open", 0777);
    put_archive("closed/real.dat", {entry("x.png", bytes_of("archived closed"))});
    link("image.dat", "open/real.dat", false);
    link("se.dat", "closed/real.dat", false);
    put_file("image/x.png", bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") + ": its folder " +
                                                         disk("open") + " is writable by other users and not sticky"});
    EXPECT_EQ(load(u"se/x.png"), bytes_of("archived closed"));
    EXPECT_EQ(problems.lines().size(), 1u);
}

// A group write bit counts as the others' unless the group's accounts are
// only the user and root (umask 002 with a group per user): a group that
// cannot be looked up (gid 4242 has no entry) is taken as shared.
TEST_F(DirTrust, AGroupWritableArchiveServesOnlyWhenTheGroupIsTheUsersOwn) {
    if (!root()) GTEST_SKIP() << "chown to another gid needs root";
    put_archive("image.dat", {entry("x.png", bytes_of("archived"))});
    put_file("image/x.png", bytes_of("loose"));
    chmod("image.dat", 0664);
    chgrp("image.dat", stranger);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") +
                                                         ": writable by other users (through group 4242, "
                                                         "which cannot be looked up)"});
    chgrp("image.dat", ::getegid());
    EXPECT_EQ(load(u"image/x.png"), bytes_of("archived"));
    EXPECT_EQ(problems.lines().size(), 1u);
}

// Another archive with the same tables renamed over the checked one after
// the check (as another user could, were the folder theirs) is never read:
// files opened afterwards still come from the checked file, through the
// handle the check was made on.
TEST_F(DirTrust, AnArchiveRenamedOverTheCheckedOneIsNotRead) {
    const std::vector<std::uint8_t> checked_text(2000, 'c');
    const std::vector<std::uint8_t> planted_text(2000, 'p');
    put_archive("image.dat", {entry("x.png", bytes_of("checked")), entry("lz.txt", checked_text, true)});
    put_archive("planted.dat", {entry("x.png", bytes_of("planted")), entry("lz.txt", planted_text, true)});
    EXPECT_EQ(load(u"image/x.png"), bytes_of("checked"));
    ASSERT_EQ(std::rename(disk("planted.dat").c_str(), disk("image.dat").c_str()), 0);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("checked"));
    EXPECT_EQ(load(u"image/lz.txt"), checked_text);
    EXPECT_TRUE(problems.lines().empty());
}

// The whole-file read goes through the handle the check was made on: the
// file is opened once (by the name as it was spelled), not once for the
// check and again for the read.
TEST_F(DirTrust, APreLoadReadsTheFileItCheckedThroughOneOpen) {
    put_archive("image.dat", {entry("x.png", bytes_of("checked"))});
    platform::test::PlainOpenRecorder recorder;
    ASSERT_EQ(ArchivePreLoad("image.dat", 0), 0);
    EXPECT_EQ(recorder.paths(), std::vector<std::u16string>{spelled("image.dat")});
    EXPECT_EQ(load(u"image/x.png"), bytes_of("checked"));
    EXPECT_EQ(ArchiveRelease("image.dat"), 0);
}

// Files read out of an archive on disk hold no descriptor of their own: the
// archive's one handle serves them all, stays while the archive is kept
// open, and goes with it.
TEST_F(DirTrust, FilesOfAnArchiveShareItsOneDescriptorUntilItCloses) {
    put_archive("image.dat", {entry("x.png", bytes_of("x")), entry("o.png", bytes_of("o")),
                              entry("lz.txt", std::vector<std::uint8_t>(500, 'z'), true)});
    ARC_DIR_Initialize();
    const std::size_t before = open_descriptors();
    std::vector<std::uintptr_t> handles;
    for (const char16_t* path : {u"image/x.png", u"image/o.png", u"image/lz.txt", u"image/x.png"}) {
        handles.push_back(ARC_DIR_Open(path, 0, 1, 0));
        ASSERT_NE(handles.back(), 0u);
    }
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(read_rest(handles[1]), bytes_of("o"));
    EXPECT_EQ(read_rest(handles[3]), bytes_of("x"));
    for (std::uintptr_t handle : handles) EXPECT_EQ(ARC_DIR_Close(handle), 0);
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(ARC_DIR_Terminate(), 0);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DirTrust, AnArchiveTheReaderRefusesIsNamedAndTheLooseFileServes) {
    put_file("image.dat", bytes_of("not an archive at all"));
    put_file("image/x.png", bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{"passed over archive " + disk("image.dat") + ": damaged or not an archive"});
}

// An archive that is cut short is refused as damaged, and named the same way.
TEST_F(DirTrust, AnArchiveCutShortIsNamedAndTheLooseFileServes) {
    const WrittenArchive written = write_archive({entry("x.png", bytes_of("archived"))});
    put_file("image.dat", {written.bytes.begin(), written.bytes.end() - 1});
    put_file("image/x.png", bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{"passed over archive " + disk("image.dat") + ": damaged or not an archive"});
}

// Another user's archive is judged on the opened descriptor before a byte of
// it is read or a block allocated for it: one whose header claims a table
// block of 1 GiB costs an open and a check on every route that opens an
// archive (the walk, ARC_DIR_OpenArchive, the pre-load whole or not, the
// check of a file), and its line names its owner, not the damage the reader
// would have found.
TEST_F(DirTrust, AnotherUsersArchiveIsPassedOverBeforeItsHeaderIsRead) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_foreign_claiming_archive("image.dat");
    put_file("image/x.png", bytes_of("loose"));
    const Cost cost;
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(ARC_DIR_OpenArchive(full("image.dat").c_str(), nullptr, 0, 0, 0, -1, 0, 0), -1);
    EXPECT_EQ(ARC_DIR_OpenArchive(full("image.dat").c_str(), nullptr, 0, 0, 0, -1, 1, 0), -1);
    EXPECT_EQ(ArchivePreLoad("image.dat", 0), -1);
    EXPECT_EQ(ArchivePreLoad("image.dat", 1), -1);
    EXPECT_EQ(ArchiveCheckFile("image.dat", "x.png"), -1);
    EXPECT_TRUE(cost.small());
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") +
                                                         ": owned by uid 4242, not by you or root"});
    EXPECT_EQ(ArchiveDirData.ArchiveNum, 0);
}

// The archive of the last-archive cache, opened again after the layer
// closed it: in the meantime another user's file has taken its place.
TEST_F(DirTrust, AnotherUsersArchiveInPlaceOfTheCachedOneIsPassedOverBeforeItIsRead) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_archive("image.dat", {entry("x.png", bytes_of("own"))});
    put_file("image/x.png", bytes_of("loose"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("own"));
    ASSERT_EQ(ARC_DIR_Terminate(), 0);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 0);
    ASSERT_EQ(ArchiveDirData.BackUseDirectory, full("image") + u".dat");
    std::filesystem::remove(folder() / "image.dat");
    put_foreign_claiming_archive("image.dat");
    const Cost cost;
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_TRUE(cost.small());
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("image.dat") +
                                                         ": owned by uid 4242, not by you or root"});
}

// The same archive in a case twin of the folder asked for (GAME beside game,
// another user's, met when the spelling asked for, Game, is not there).
TEST_F(DirTrust, AnotherUsersArchiveInACaseTwinIsPassedOverBeforeItIsRead) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    put_file("game/se/a.wav", bytes_of("own"));
    put_foreign_claiming_archive("GAME/se.dat");
    chown_to_stranger("GAME");
    const Cost cost;
    bool opened = true;
    load(u"Game/se/a.wav", &opened);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(cost.small());
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + disk("GAME/se.dat") +
                                                         ": owned by uid 4242, not by you or root"});
    EXPECT_EQ(load(u"game/se/a.wav"), bytes_of("own"));
}

}  // namespace
}  // namespace arc::test
