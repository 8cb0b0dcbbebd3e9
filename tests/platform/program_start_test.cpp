// The program's first steps: closed standard descriptors opened on
// /dev/null, and the folder of the executable made the current folder.
#include "platform/program_start.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::ProgramFolder;

class ProgramFolderTest : public testing::Test {
protected:
    // A link in the temporary folder that names target, as /proc/self/exe
    // names the running executable.
    std::string link_to(const std::string& target) {
        const std::filesystem::path link = folder.path() / ("exe" + std::to_string(links++));
        std::filesystem::create_symlink(target, link);
        return link.string();
    }

    support::TempFolder folder;
    // Made after the folder, so the test leaves it before it goes.
    const support::InFolder come_back;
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

// The dynamic loader named in the main program's headers, as the kernel
// starts it for the program; empty for a program without one.
std::string dynamic_loader() {
    std::string loader;
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* found) {
            for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
                if (object->dlpi_phdr[i].p_type == PT_INTERP) {
                    *static_cast<std::string*>(found) =
                        reinterpret_cast<const char*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
                }
            }
            return 1;  // the main program alone
        },
        &loader);
    return loader;
}

// Started through the dynamic loader with a relative path (the way round a
// noexec mount), /proc/self/exe names the loader; the program's own folder
// must still be the one entered. The suite's own test of that runs again,
// started so, and says whether it passed.
TEST(ProgramFolderThroughTheLoader, TheProgramsOwnFolderIsEntered) {
    const std::string loader = dynamic_loader();
    ASSERT_FALSE(loader.empty()) << "the test program names no dynamic loader";
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path start = program.parent_path().parent_path();
    const std::string relative = program.lexically_relative(start).string();
    const std::string filter = "--gtest_filter=ProgramFolderTest.TheRunningExecutablesFolderIsEnteredFromAnyFolder";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(start.c_str()) != 0) std::_Exit(126);
        ::execl(loader.c_str(), loader.c_str(), relative.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << loader << " " << relative << " from " << start << ":\n"
        << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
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
