// The kit's road to the drill's resources: every loader reads through the
// stream-function table, so a stage folder's se.dat and image.dat serve the
// sounds, their loop side files and the pictures, and the loose files serve
// them when no archive is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/stream_table.h"
#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const sound_paths[] = {"se/se0.wav",      "se/se1.wav",  "se/se2.wav", "se/se3.wav", "se/se4.wav",
                                   "se/se5.wav",      "se/se6.wav",  "se/se7.wav", "se/se8.wav", "se/se9.wav",
                                   "se/velbrook.wav", "se/bgm1.wav", "se/bgm0.wav"};
const char* const picture_paths[] = {"image/x.png",       "image/o.png",      "image/arror.png",  "image/kaasoru.png",
                                     "image/setumei.png", "image/alt_f4.png", "image/kelmora.png"};

enum class Stage { archives_only, loose_only, both };

// A run folder made from the build's stage folder, entered as the current
// directory for the test; the kit runs headless in it.
class Road : public ::testing::Test {
protected:
    void make(Stage stage) {
        const fs::path source = KELMORA_STAGE_DIR;
        if (!fs::exists(source / "se.dat") || !fs::exists(source / "image" / "o.png")) {
            GTEST_SKIP() << "the stage folder has no generated resources";
        }
        if (stage != Stage::loose_only) {
            fs::copy_file(source / "se.dat", folder() / "se.dat");
            fs::copy_file(source / "image.dat", folder() / "image.dat");
        }
        if (stage != Stage::archives_only) {
            fs::copy(source / "se", folder() / "se", fs::copy_options::recursive);
            fs::copy(source / "image", folder() / "image", fs::copy_options::recursive);
        }
        made_ = true;
        kit::headless::use({});
        ASSERT_EQ(Kit_Init(), 0);
        SetArchiveExtension("dat");
    }

    void TearDown() override {
        if (!made_) return;
        Kit_End();
    }

    // Within the resource budget, and with no problem reported.
    static void expect_every_resource_loads() {
        platform::test::ProblemRecorder problems;
        for (const char* path : sound_paths) EXPECT_NE(LoadSoundMem(path, 3, -1), -1) << path;
        for (const char* path : picture_paths) EXPECT_NE(LoadGraph(path, FALSE), -1) << path;
        EXPECT_TRUE(problems.lines().empty()) << problems.lines().front();
    }

    // Replaces a loose picture with bytes that are no picture.
    void spoil_loose(const char* path) const { folder_.write(path, "not a picture"); }

    static bool opened_plainly(const platform::test::PlainOpenRecorder& recorder, const std::u16string& ending) {
        for (const std::u16string& path : recorder.paths()) {
            if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
                return true;
            }
        }
        return false;
    }

    const fs::path& folder() const { return folder_.path(); }

    const support::InTempFolder folder_;
    bool made_ = false;
};

TEST_F(Road, ArchivesAloneServeEveryResourceAndTheLoopSideFiles) {
    make(Stage::archives_only);
    if (IsSkipped()) return;
    platform::test::PlainOpenRecorder recorder;
    expect_every_resource_loads();
    // A side file that se.dat holds is served from it; one it lacks is looked
    // for as a loose file after the archive, through the same table.
    EXPECT_FALSE(opened_plainly(recorder, u"bgm0_loop.txt"));
    EXPECT_TRUE(opened_plainly(recorder, u"se0_loop.txt"));
    EXPECT_FALSE(opened_plainly(recorder, u"O.PNG"));
}

TEST_F(Road, LooseFilesAloneServeEveryResource) {
    make(Stage::loose_only);
    if (IsSkipped()) return;
    expect_every_resource_loads();
}

TEST_F(Road, TheArchiveComesFirstUnlessThePriorityTurnsTheOrder) {
    make(Stage::both);
    if (IsSkipped()) return;
    spoil_loose("image/o.png");
    EXPECT_NE(LoadGraph("image/o.png", FALSE), -1);
    SetArchivePriority(1);
    EXPECT_EQ(LoadGraph("image/o.png", FALSE), -1);
    SetArchivePriority(0);
    expect_every_resource_loads();
}

TEST_F(Road, EndRestoresTheStartDirectory) {
    make(Stage::loose_only);
    if (IsSkipped()) return;
    const fs::path start = fs::current_path();
    fs::create_directories(folder() / "elsewhere");
    fs::current_path(folder() / "elsewhere");
    Kit_End();
    EXPECT_EQ(fs::current_path(), start);
    ASSERT_EQ(Kit_Init(), 0);
}

}  // namespace
