// The loaders' problem lines: a missing resource names the folder that was
// searched, once for that folder, before the first "missing" line; a file
// passed over as another user's has the one line that says so.
#include "kit/file_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

// The tests enter the folders they search in.
class MissingResources : public kit_test::HeadlessKit {
protected:
    const support::InFolder come_back_;
};

TEST_F(MissingResources, NameTheFolderSearchedOnceForEachFolder) {
    const support::TempFolder first;
    const support::TempFolder second;
    second.write("image/damaged.png", "not a picture");
    const platform::test::ProblemRecorder problems;

    std::filesystem::current_path(first.path());
    EXPECT_EQ(LoadGraph("image/a.png", FALSE), -1);
    EXPECT_EQ(LoadGraph("image/b.png", FALSE), -1);
    EXPECT_EQ(LoadSoundMem("se/c.wav"), -1);
    std::filesystem::current_path(second.path());
    EXPECT_EQ(LoadGraph("image/damaged.png", FALSE), -1);
    EXPECT_EQ(LoadGraph("image/d.png", FALSE), -1);

    const std::vector<std::string> lines = problems.lines();
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "resources searched for in " + first.path().string());
    EXPECT_EQ(lines[1], "image/a.png: missing");
    EXPECT_EQ(lines[2], "image/b.png: missing");
    EXPECT_EQ(lines[3], "se/c.wav: missing");
    // A damaged file is no sign of a wrong folder.
    EXPECT_NE(lines[4].find("image/damaged.png"), std::string::npos);
    EXPECT_EQ(lines[5], "resources searched for in " + second.path().string());
    EXPECT_EQ(lines[6], "image/d.png: missing");
}

// Only a read that found nothing names the folder: a decoder's words never
// do, even words that read like the missing case.
TEST_F(MissingResources, OnlyAMissingReadNamesTheFolder) {
    const support::TempFolder folder;
    std::filesystem::current_path(folder.path());
    const platform::test::ProblemRecorder problems;

    kit::report_not_decoded("image/a.png", "missing");
    kit::report_not_loaded("image/b.png", kit::ReadResult::unreadable);
    kit::report_not_loaded("image/c.png", kit::ReadResult::missing);

    EXPECT_EQ(problems.lines(), (std::vector<std::string>{"image/a.png: missing", "image/b.png: cannot be read",
                                                          "resources searched for in " + folder.path().string(),
                                                          "image/c.png: missing"}));
}

// The directory layer names a picture it passes over; the loader adds no
// "missing" line, since the file is there, nor the folder searched.
TEST_F(MissingResources, APassedOverPictureHasOneLine) {
    const support::TempFolder folder;
    folder.write("image/a.png", "whatever another user put here");
    ASSERT_EQ(::chmod((folder.path() / "image").c_str(), 0777), 0);
    const platform::test::ProblemRecorder problems;

    std::filesystem::current_path(folder.path());
    EXPECT_EQ(LoadGraph("image/a.png", FALSE), -1);

    const std::string image = (folder.path() / "image").string();
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"passed over file " + image + "/a.png: its folder " + image +
                                                         " is writable by other users and not sticky"});
}

}  // namespace
