// The kept folder listings behind the path mapper's folded lookup, seen
// through the lookups that use them: a kept listing answers as a fresh one
// would, follows its folder through changes, is not kept where a folder's
// times do not follow its names, and a status scope lets changes be seen
// once it ends.
#include "platform/folder_listings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/path_mapper.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

// Waits until the clock that stamps files is past the folder's last change by
// more than the step of its timestamps, so that a listing made now is kept:
// the lookups that follow then answer from the kept listing until the folder
// changes.
void wait_past_last_change(const std::filesystem::path& folder) {
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    const long long last = std::max(ns(status.st_mtim), ns(status.st_ctim));
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (ns(now) > last + 10'000'000) return;
        ::usleep(1000);
    }
}

TEST(KeptListings, AnswerAsAFreshOne) {
    TempFolder folder;
    folder.write("ab", "1");
    folder.write("aB", "2");
    folder.write("AB", "3");
    ASSERT_EQ(::symlink("nowhere", (folder.path() / "c").c_str()), 0);
    folder.write("C/x", "4");
    const std::string base = folder.path().string();
    wait_past_last_change(folder.path());
    // The first pass lists the folder and keeps its listing; the second
    // answers from it.
    for (const char* pass : {"listed", "kept"}) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(platform::resolve_path(base + "/aB"), base + "/aB");
        EXPECT_EQ(platform::resolve_path(base + "/Ab"), base + "/AB");  // "AB" < "aB" < "ab"
        EXPECT_EQ(platform::resolve_path(base + "/ab/x"), std::nullopt);
        EXPECT_EQ(platform::resolve_path(base + "/Ba"), std::nullopt);
        // "c" is listed but names nothing: the folded twin stands for it.
        EXPECT_EQ(platform::resolve_path(base + "/c"), base + "/C");
        EXPECT_EQ(platform::resolve_path(base + "/c/X"), base + "/C/x");
    }
}

TEST(KeptListings, FollowTheFolderThroughChanges) {
    TempFolder folder;
    folder.write("Data/alpha.txt", "a");
    const std::string base = folder.path().string();
    const std::filesystem::path data = folder.path() / "Data";
    const auto resolve = [&base](const std::string& relative) { return platform::resolve_path(base + relative); };

    wait_past_last_change(data);
    EXPECT_EQ(resolve("/DATA/ALPHA.TXT"), base + "/Data/alpha.txt");
    EXPECT_EQ(resolve("/DATA/BETA.TXT"), std::nullopt);

    folder.write("Data/beta.txt", "b");
    EXPECT_EQ(resolve("/DATA/BETA.TXT"), base + "/Data/beta.txt");

    wait_past_last_change(data);
    EXPECT_EQ(resolve("/DATA/BETA.TXT"), base + "/Data/beta.txt");
    std::filesystem::rename(data / "alpha.txt", data / "Gamma.txt");
    EXPECT_EQ(resolve("/DATA/GAMMA.TXT"), base + "/Data/Gamma.txt");
    EXPECT_EQ(resolve("/DATA/ALPHA.TXT"), std::nullopt);

    wait_past_last_change(data);
    EXPECT_EQ(resolve("/DATA/BETA.TXT"), base + "/Data/beta.txt");
    std::filesystem::remove(data / "beta.txt");
    EXPECT_EQ(resolve("/DATA/BETA.TXT"), std::nullopt);
    EXPECT_EQ(resolve("/DATA/GAMMA.TXT"), base + "/Data/Gamma.txt");
}

// A thread other than the first has an entry in /proc that a listing of /proc
// does not show, and the times of /proc stay the same while its entries come
// and go: its listing is not one to keep.
TEST(KeptListings, NamesAFolderServesWithoutListingThemStillResolve) {
    std::optional<std::string> resolved;
    std::string expected;
    std::thread([&] {
        const std::string task = std::to_string(::gettid());
        expected = "/proc/" + task + "/status";
        ASSERT_EQ(platform::resolve_path("/proc/SELF"), "/proc/self");  // lists /proc
        resolved = platform::resolve_path("/PROC/" + task + "/STATUS");
    }).join();
    EXPECT_EQ(resolved, expected);
}

TEST(FolderStatusScope, ChangesAreSeenOnceTheOutermostScopeEnds) {
    TempFolder folder;
    folder.write("Data/alpha.txt", "a");
    const std::string base = folder.path().string();
    wait_past_last_change(folder.path() / "Data");
    {
        const platform::FolderStatusScope outer;
        {
            const platform::FolderStatusScope inner;
            EXPECT_EQ(platform::resolve_path(base + "/DATA/ALPHA.TXT"), base + "/Data/alpha.txt");
        }
        EXPECT_EQ(platform::resolve_path(base + "/DATA/ALPHA.TXT"), base + "/Data/alpha.txt");
    }
    folder.write("Data/beta.txt", "b");
    EXPECT_EQ(platform::resolve_path(base + "/DATA/BETA.TXT"), base + "/Data/beta.txt");
}

}  // namespace
