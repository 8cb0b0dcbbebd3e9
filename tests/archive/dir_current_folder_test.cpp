// The directory layer in a current folder that its full paths cannot hold:
// no archive is found there, loose files still open by their own paths, and
// one stderr line names the folder and why, however many opens follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/stream_table.h"
#include "dir_fixture.h"
#include "platform/directory.h"
#include "platform/test_hooks.h"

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

}  // namespace
}  // namespace arc::test
