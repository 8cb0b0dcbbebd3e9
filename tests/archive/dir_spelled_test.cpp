// The disk is asked for each name as it was spelled (the current folder as
// the system gives it, the rest as the caller wrote it) before any name that
// differs from it in case: a case twin beside a folder on the way, empty,
// damaged, another user's or a link, never stands in for it, and a folder
// that can be entered but not listed serves its archives.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/stream_table.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

class DirSpelled : public DirFolder {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        SetArchiveExtension("dat");
    }

    // The program's archives in `relative`, which becomes the current folder.
    void program_folder(const std::string& relative) {
        put_archive(relative + "/image.dat", {entry("x.png", bytes_of("own x")), entry("o.png", bytes_of("own o"))});
        put_archive(relative + "/se.dat", {entry("se0.wav", bytes_of("own se0"))});
        std::filesystem::current_path(folder() / relative);
    }

    platform::test::ProblemRecorder problems;
};

// An empty Games beside games sorts first, but games is the folder the
// system names; so also when the archive is opened again by the cached name
// after the layer closed it.
TEST_F(DirSpelled, AnEmptyCaseTwinOfAnAncestorIsNotTaken) {
    program_folder("games/kel");
    std::filesystem::create_directories(folder() / "Games");
    EXPECT_EQ(load(u"image/x.png"), bytes_of("own x"));
    EXPECT_EQ(load(u"se/se0.wav"), bytes_of("own se0"));
    ASSERT_EQ(ARC_DIR_Terminate(), 0);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(load(u"se/se0.wav"), bytes_of("own se0"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
}

// A damaged KEL/image.dat beside kel/image.dat is neither read nor named.
TEST_F(DirSpelled, ADamagedArchiveInACaseTwinOfTheProgramFolderIsNotMet) {
    program_folder("games/kel");
    put_file("games/KEL/image.dat", bytes_of("not an archive"));
    EXPECT_EQ(load(u"image/x.png"), bytes_of("own x"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
}

// X/KEL, a link to a folder of other archives, beside x/kel: the program's
// own archives serve.
TEST_F(DirSpelled, ALinkedCaseTwinIsNotFollowed) {
    program_folder("x/kel");
    put_archive("other/image.dat", {entry("x.png", bytes_of("other x"))});
    std::filesystem::create_directories(folder() / "X");
    std::filesystem::create_directory_symlink("../other", folder() / "X/KEL");
    EXPECT_EQ(load(u"image/x.png"), bytes_of("own x"));
}

// The caller's spelling of the rest is tried first too: se/ names se.dat,
// though SE.dat beside it comes first in byte order.
TEST_F(DirSpelled, TheCallersSpellingIsTriedFirst) {
    put_archive("se.dat", {entry("se0.wav", bytes_of("se"))});
    put_archive("SE.dat", {entry("se0.wav", bytes_of("SE"))});
    EXPECT_EQ(load(u"se/se0.wav"), bytes_of("se"));
}

// A folder of mode 0711 (common under /opt) can be entered but not listed by
// another user: its archives open by the names they were asked for.
TEST_F(DirSpelled, AFolderThatCanBeEnteredButNotListedServesItsArchives) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking another uid needs root";
    program_folder("opt/game");
    ASSERT_EQ(::chmod((folder() / "opt/game").c_str(), 0711), 0);
    ASSERT_EQ(::seteuid(4242), 0);
    const std::vector<std::uint8_t> x = load(u"image/x.png");
    const std::vector<std::uint8_t> se0 = load(u"se/se0.wav");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(x, bytes_of("own x"));
    EXPECT_EQ(se0, bytes_of("own se0"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
}

// se.dat and SE.dat side by side: the table names both SE.DAT, and the file
// first found under that name serves every spelling, also once the layer has
// closed it (idle, or at terminate) and opens it again, through the
// last-archive cache or the walk. Once that file is gone, its name finds the
// other, as any name missing under its own spelling does.
struct TwinCase {
    const char* name;
    const char16_t* first;   // the spelling that opens the archive
    const char16_t* second;  // the other spelling
    const char* served;      // what both then read
    const char* opened;      // the file opened
    const char* other;       // what both read once that file is gone
};

class DirTwinArchives : public DirSpelled, public testing::WithParamInterface<TwinCase> {};

TEST_P(DirTwinArchives, OneTableNameReadsOneFileBeforeAndAfterAReopen) {
    const TwinCase& c = GetParam();
    put_archive("se.dat", {entry("se0.wav", bytes_of("lower"))});
    put_archive("SE.dat", {entry("se0.wav", bytes_of("upper"))});
    put_archive("image.dat", {entry("x.png", bytes_of("x"))});
    const std::vector<std::uint8_t> served = bytes_of(c.served);
    const auto read = [](const char16_t* spelling) { return load((std::u16string(spelling) + u"/se0.wav").c_str()); };

    EXPECT_EQ(read(c.first), served);
    EXPECT_EQ(read(c.second), served);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 1);
    EXPECT_EQ(std::u16string(ArchiveDirData.Archive[ArchiveDirData.BackUseArchiveIndex]->Archive.FilePath),
              posix(c.opened))
        << "the archive keeps the name it was found under";

    // Opened again through the last-archive cache, after terminate.
    ASSERT_EQ(ARC_DIR_Terminate(), 0);
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(read(c.second), served);
    EXPECT_EQ(read(c.first), served);

    // Opened again by the walk, the cache being another archive's, after an
    // idle close.
    EXPECT_EQ(load(u"image/x.png"), bytes_of("x"));
    ARC_DIR_CloseWaitArchive();
    ASSERT_EQ(ArchiveDirData.ArchiveNum, 0);
    EXPECT_EQ(read(c.second), served);
    EXPECT_EQ(read(c.first), served);

    ARC_DIR_CloseWaitArchive();
    std::filesystem::remove(folder() / c.opened);
    EXPECT_EQ(read(c.second), bytes_of(c.other));
    EXPECT_EQ(read(c.first), bytes_of(c.other));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Spellings, DirTwinArchives,
                         testing::Values(TwinCase{"LowerFirst", u"se", u"SE", "lower", "se.dat", "upper"},
                                         TwinCase{"UpperFirst", u"SE", u"se", "upper", "SE.dat", "lower"}),
                         [](const testing::TestParamInfo<TwinCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arc::test
