#include "platform/path_mapper.h"
#include "platform/folder_listings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

struct Mapping {
    const char* name;
    std::u16string path;
    std::optional<std::string> posix;
};

// Test names and failure messages show the row's name.
void PrintTo(const Mapping& row, std::ostream* out) { *out << row.name; }

const std::vector<Mapping> mappings = {
    {"z_root", u"Z:\\", "/"},
    {"z_alone", u"Z:", "/"},
    {"z_lower", u"z:/tmp", "/tmp"},
    {"z_full_path", u"Z:\\HOME\\A\\GAME\\IMAGE.dat", "/HOME/A/GAME/IMAGE.dat"},
    {"relative_backslashes", u"image\\x.png", "image/x.png"},
    {"relative_slashes", u"se/se0.wav", "se/se0.wav"},
    {"posix_absolute", u"/tmp/x", "/tmp/x"},
    {"mixed_pair_is_root", u"\\/x", "//x"},
    {"utf16_name", u"image\\\u8868.png", "image/\xE8\xA1\xA8.png"},
    {"other_drive", u"D:\\WORK\\APP", std::nullopt},
    {"drive_probe", u"D:.dat", std::nullopt},
    {"z_drive_relative", u"Z:.dat", std::nullopt},
    {"z_drive_relative_name", u"Z:x", std::nullopt},
    {"digit_drive", u"1:\\x", std::nullopt},
    {"unc_backslashes", u"\\\\SERVER\\SHARE\\x", std::nullopt},
    {"unc_slashes", u"//server/share", std::nullopt},
    {"unc_server_probe", u"\\\\SERVER.dat", std::nullopt},
    {"empty", u"", std::nullopt},
    {"lone_surrogate", std::u16string(u"a") + char16_t(0xD800), std::nullopt},
    {"escaped_bytes", u"Z:\\tmp\\\xDC8Cv\xDCFF", "/tmp/\x8Cv\xFF"},
    // ソ in CP932 (83 5C) in a name from the disk: its 0x5C is no separator.
    {"escaped_backslash_stays_in_its_name", u"Z:\\tmp\\\xDC83\xDC5C\\x", "/tmp/\x83\x5c/x"},
    {"escapes_that_spell_utf8", u"a\xDCC3\xDCA9", std::nullopt},
};

class PosixPath : public testing::TestWithParam<Mapping> {};

TEST_P(PosixPath, MapsTheWindowsForm) { EXPECT_EQ(platform::posix_path(GetParam().path), GetParam().posix); }

INSTANTIATE_TEST_SUITE_P(Forms, PosixPath, testing::ValuesIn(mappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolvePath, FoldedComponentsFindTheCasedNames) {
    TempFolder folder;
    folder.write("Game/image/x.png", "x");
    const std::string base = folder.path().string();
    EXPECT_EQ(platform::resolve_path(base + "/GAME/IMAGE/X.PNG"), base + "/Game/image/x.png");
    EXPECT_EQ(platform::resolve_path(base + "/Game/image/x.png"), base + "/Game/image/x.png");
    EXPECT_EQ(platform::resolve_path(base + "/GAME/IMAGE/Y.PNG"), std::nullopt);
    EXPECT_EQ(platform::resolve_path(base + "/GAME/./IMAGE/../IMAGE/X.PNG"), base + "/Game/./image/../image/x.png");
}

TEST(ResolvePath, ExactNameWinsThenFirstFoldedInByteOrder) {
    TempFolder folder;
    folder.write("ab", "1");
    folder.write("aB", "2");
    folder.write("AB", "3");
    const std::string base = folder.path().string();
    EXPECT_EQ(platform::resolve_path(base + "/aB"), base + "/aB");
    EXPECT_EQ(platform::resolve_path(base + "/Ab"), base + "/AB");  // "AB" < "aB" < "ab"
}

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

TEST(ResolvePath, KeptListingsAnswerAsAFreshOne) {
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

TEST(ResolvePath, KeptListingsFollowTheFolderThroughChanges) {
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
TEST(ResolvePath, NamesAFolderServesWithoutListingThemStillResolve) {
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

TEST(ResolvePath, OnlyAToZFold) {
    TempFolder folder;
    folder.write("\xC3\xA9t\xC3\xA9", "e");  // été
    const std::string base = folder.path().string();
    EXPECT_EQ(platform::resolve_path(base + "/\xC3\x89T\xC3\x89"), std::nullopt);  // ÉTÉ
    EXPECT_EQ(platform::resolve_path(base + "/\xC3\xA9T\xC3\xA9"), base + "/\xC3\xA9t\xC3\xA9");
}

TEST(MapPath, TheZFormOfATempFolderReachesItsFiles) {
    TempFolder folder;
    folder.write("Data/File.txt", "x");
    std::u16string upper = folder.z_path("DATA\\FILE.TXT");
    EXPECT_EQ(platform::map_path(upper), (folder.path() / "Data/File.txt").string());
}

TEST(EqualFolded, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(platform::equal_folded("image.DAT", "IMAGE.dat"));
    EXPECT_FALSE(platform::equal_folded("image", "images"));
    EXPECT_FALSE(platform::equal_folded("[", "{"));  // 0x5B and 0x7B differ by 0x20 but are no letters
    EXPECT_FALSE(platform::equal_folded("@", "`"));
}

}  // namespace
