// The program's first steps: closed standard descriptors opened on
// /dev/null, and the folder of the executable made the current folder.
#include "platform/program_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::ProgramFolder;

class ProgramFolderTest : public testing::Test {
protected:
    void SetUp() override { start = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(start); }

    // A link in the temporary folder that names target, as /proc/self/exe
    // names the running executable.
    std::string link_to(const std::string& target) {
        const std::filesystem::path link = folder.path() / ("exe" + std::to_string(links++));
        std::filesystem::create_symlink(target, link);
        return link.string();
    }

    std::filesystem::path start;
    support::TempFolder folder;
    int links = 0;
};

TEST_F(ProgramFolderTest, EntersTheFolderOfTheExecutableALinkNames) {
    struct Case {
        const char* name;
        std::string folder;      // relative to the temporary folder
        std::string executable;  // the name the link gives after the folder
    };
    const std::string long_name(200, 'l');
    const std::vector<Case> cases = {
        {"plain", "game", "kelmora"},
        {"spaces", "my game", "kelmora"},
        // 計算ドリル in CP932 bytes, as unzip leaves the folder.
        {"shift_jis bytes", "\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b", "kelmora"},
        // Longer than the first read of the link takes.
        {"long path", long_name + "/" + long_name + "/" + long_name, "kelmora"},
        // What the system names an executable removed while it runs.
        {"removed executable", "old", "kelmora (deleted)"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path program_folder = folder.path() / c.folder;
        std::filesystem::create_directories(program_folder);
        const std::string link = link_to((program_folder / c.executable).string());
        std::filesystem::current_path("/");
        EXPECT_EQ(platform::enter_folder_of_executable(link.c_str()), ProgramFolder::entered) << c.name;
        EXPECT_EQ(std::filesystem::current_path(), program_folder) << c.name;
    }
}

TEST_F(ProgramFolderTest, WithoutItsFolderTheCurrentFolderServesAndOneLineSaysSo) {
    struct Case {
        const char* name;
        std::string link;  // empty: a link that does not exist
        ProgramFolder expected;
        std::string said;
    };
    const std::string gone = (folder.path() / "gone" / "kelmora").string();
    const std::vector<Case> cases = {
        {"no link", "", ProgramFolder::not_found, "cannot be found"},
        {"relative target", link_to("kelmora"), ProgramFolder::not_found, "names no absolute path"},
        {"folder gone", link_to(gone), ProgramFolder::cannot_enter, (folder.path() / "gone").string()},
    };
    for (const Case& c : cases) {
        const platform::test::ProblemRecorder problems;
        const std::string link = c.link.empty() ? (folder.path() / "missing").string() : c.link;
        std::filesystem::current_path(folder.path());
        EXPECT_EQ(platform::enter_folder_of_executable(link.c_str()), c.expected) << c.name;
        EXPECT_EQ(std::filesystem::current_path(), folder.path()) << c.name;
        ASSERT_EQ(problems.lines().size(), 1u) << c.name;
        EXPECT_NE(problems.lines()[0].find(c.said), std::string::npos) << problems.lines()[0];
        EXPECT_NE(problems.lines()[0].find("current folder"), std::string::npos) << problems.lines()[0];
    }
}

TEST_F(ProgramFolderTest, TheRunningExecutablesFolderIsEnteredFromAnyFolder) {
    std::filesystem::current_path("/");
    EXPECT_EQ(platform::enter_program_folder(), ProgramFolder::entered);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(KELMORA_TEST_BINARY_DIR));
}

// Run in a child process, which closes `closed` first: 0 when afterwards each
// closed descriptor is /dev/null, each other one is what it was, and a new
// file gets a number above 2; else the number of the check that failed.
int check_standard_descriptors(const std::vector<int>& closed) {
    struct stat before[3];
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fstat(descriptor, &before[descriptor]) != 0) return 10 + descriptor;
    }
    for (int descriptor : closed) ::close(descriptor);
    if (platform::open_closed_standard_descriptors() != platform::StandardDescriptors::open) return 1;
    struct stat null;
    if (::stat("/dev/null", &null) != 0) return 2;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        struct stat now;
        if (::fstat(descriptor, &now) != 0) return 20 + descriptor;
        const bool was_closed = std::find(closed.begin(), closed.end(), descriptor) != closed.end();
        const struct stat& expected = was_closed ? null : before[descriptor];
        if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) return 30 + descriptor;
    }
    const int next = ::open("/dev/null", O_RDONLY);
    return next > 2 ? 0 : 3;
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
    struct Case {
        const char* name;
        std::vector<int> closed;
    };
    const std::vector<Case> cases = {
        {"none", {}}, {"input", {0}}, {"output", {1}}, {"error", {2}}, {"output and error", {1, 2}}, {"all", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(std::_Exit(check_standard_descriptors(c.closed)), testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace
