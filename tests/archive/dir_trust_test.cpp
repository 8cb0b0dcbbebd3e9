// Archives that another user could have put in place are passed over: the
// walk goes on as though they were not there, and one line on stderr names
// each one and says why. Files owned by another user are made with chown,
// so those cases need root and skip without it. An archive the reader
// refuses is named the same way; probes that name nothing say nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/preload.h"
#include "archive/stream_table.h"
#include "platform/test_hooks.h"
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
    std::string disk(const std::string& relative) const { return (folder() / relative).string(); }

    platform::test::ProblemRecorder problems;
};

bool root() { return ::geteuid() == 0; }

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

TEST_F(DirTrust, AnArchiveInAFolderOthersMayWriteIsPassedOverUnlessTheFolderIsSticky) {
    put_archive("open/image.dat", {entry("x.png", bytes_of("archived open"))});
    put_file("open/image/x.png", bytes_of("loose open"));
    chmod("open", 0777);
    put_archive("sticky/image.dat", {entry("x.png", bytes_of("archived sticky"))});
    put_file("sticky/image/x.png", bytes_of("loose sticky"));
    chmod("sticky", 01777);

    EXPECT_EQ(load(u"open/image/x.png"), bytes_of("loose open"));
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{"passed over archive " + disk("open/image.dat") + ": its folder " +
                                       disk("open") + " is writable by other users and not sticky"});
    EXPECT_EQ(load(u"sticky/image/x.png"), bytes_of("archived sticky"));
    EXPECT_EQ(problems.lines().size(), 1u);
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
    EXPECT_EQ(problems.lines().size(), 3u);  // another archive came in between
    chmod("image.dat", 0644);
    EXPECT_EQ(load(u"image/x.png"), bytes_of("archived"));
    EXPECT_EQ(problems.lines().size(), 3u);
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

}  // namespace
}  // namespace arc::test
