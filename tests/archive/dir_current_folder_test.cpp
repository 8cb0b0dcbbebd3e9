// The directory layer in a current folder that its full paths cannot hold:
// no archive is found there, loose files still open by their own paths, and
// one stderr line names the folder and why, however many opens follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/stream_table.h"
#include "dir_fixture.h"
#include "platform/directory.h"
#include "platform/instruments.h"

namespace arc::test {
namespace {

using CurrentFolder = DirFolder;

TEST_F(CurrentFolder, TooLongForFullPathsLooseFilesOpenAndOneLineSaysWhy) {
    std::filesystem::path deep = folder();
    while (deep.string().size() <= platform::max_current_directory_units) deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    put_file((deep / "loose.txt").string(), bytes_of("loose"));
    put_file((deep / "image.dat").string(), write_archive({entry("packed.txt", bytes_of("packed"))}).bytes);
    ARC_DIR_SetArchiveExtension(u"dat");
    const platform::test::ProblemRecorder problems;

    bool opened = false;
    EXPECT_EQ(load(u"loose.txt", &opened), bytes_of("loose"));
    EXPECT_TRUE(opened);
    load(u"image\\packed.txt", &opened);
    EXPECT_FALSE(opened) << "no full path, so no archive";
    EXPECT_EQ(load(u"loose.txt"), bytes_of("loose"));

    ASSERT_EQ(problems.lines().size(), 1u) << ::testing::PrintToString(problems.lines());
    EXPECT_EQ(problems.lines()[0],
              "current folder " + deep.string() +
                  ": longer than 1023 UTF-16 units as a full path; no archive is looked for there");
}

// Folders whose CP932 names hold 0x5C as a second byte (ソロバン, 表計算,
// 予定), holding only the archives, as a user unzips them: every file is
// served from its archive, without a word.
TEST_F(CurrentFolder, ShiftJisNamesWithTheByteBackslashServeTheirArchives) {
    ARC_DIR_SetArchiveExtension(u"dat");
    const platform::test::ProblemRecorder problems;
    for (const std::string name :
         {"\x83\x5c\x83\x8d\x83\x6f\x83\x93", "\x95\x5c\x8c\x76\x8e\x5a", "\x97\x5c\x92\xe8"}) {
        const std::filesystem::path program = folder() / name;
        std::filesystem::create_directories(program);
        std::filesystem::current_path(program);
        put_file((program / "image.dat").string(), write_archive({entry("x.png", bytes_of("x " + name))}).bytes);
        put_file((program / "se.dat").string(), write_archive({entry("se0.wav", bytes_of("se0 " + name))}).bytes);
        EXPECT_EQ(load(u"image/x.png"), bytes_of("x " + name));
        EXPECT_EQ(load(u"se/se0.wav"), bytes_of("se0 " + name));
    }
    EXPECT_EQ(problems.lines(), std::vector<std::string>{});
}

// A damaged archive in a folder whose name is not UTF-8 (計算ドリル in CP932)
// is named by its bytes, as anywhere else.
TEST_F(CurrentFolder, ADamagedArchiveInAShiftJisFolderIsNamed) {
    ARC_DIR_SetArchiveExtension(u"dat");
    const std::filesystem::path program = folder() / "\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b";
    std::filesystem::create_directories(program);
    std::filesystem::current_path(program);
    put_file((program / "image.dat").string(), bytes_of("not an archive"));
    put_file((program / "image/x.png").string(), bytes_of("loose"));
    const platform::test::ProblemRecorder problems;
    EXPECT_EQ(load(u"image/x.png"), bytes_of("loose"));
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over archive " + (program / "image.dat").string() +
                                                         ": damaged or not an archive"});
}

}  // namespace
}  // namespace arc::test
