#include "platform/directory.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/test_hooks.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

std::u16string current() {
    char16_t buffer[1024];
    _WGETCWD(buffer, sizeof buffer);
    return buffer;
}

class CurrentDirectory : public testing::Test {
protected:
    void SetUp() override { start = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(start); }
    std::filesystem::path start;
    TempFolder folder;
};

TEST_F(CurrentDirectory, ReadsAsZDriveWithBackslashes) {
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(current(), folder.z_path());
    std::filesystem::current_path("/");
    EXPECT_EQ(current(), u"Z:\\");
}

TEST_F(CurrentDirectory, ChangesByZPathWithFoldedNames) {
    folder.make_folder("Game/Stage");
    EXPECT_EQ(_WCHDIR(folder.z_path("GAME\\STAGE").c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), folder.path() / "Game/Stage");
    EXPECT_EQ(_WCHDIR(u".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), folder.path() / "Game");
}

TEST_F(CurrentDirectory, RefusedChangesLeaveItAsItWas) {
    folder.write("file.txt", "x");
    std::filesystem::current_path(folder.path());
    for (const char16_t* path : {u"MISSING", u"file.txt", u"D:\\", u"Z:tmp", u"\\\\SERVER\\SHARE"}) {
        EXPECT_EQ(_WCHDIR(path), -1) << support::narrow(path);
        EXPECT_EQ(ReadOnlyFileAccessChDir(path), -1);
    }
    EXPECT_EQ(_WCHDIR(nullptr), -1);
    EXPECT_EQ(current(), folder.z_path());
}

TEST_F(CurrentDirectory, ASmallBufferGetsATerminatedPrefix) {
    std::filesystem::current_path(folder.path());
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(ReadOnlyFileAccessGetDirS(buffer, 8), -1);
    EXPECT_EQ(std::u16string(buffer), u"Z:\\");
    EXPECT_EQ(_WGETCWD(buffer, 1), -1);
    EXPECT_EQ(buffer[0], u'Z');  // no room even for a terminator: untouched

    char16_t whole[1024];
    EXPECT_EQ(ReadOnlyFileAccessGetDir(whole), 0);
    EXPECT_EQ(std::u16string(whole), folder.z_path());
}

TEST_F(CurrentDirectory, DirectoriesThatCannotBeExpressedReadEmpty) {
    // A "\" inside a name would read back as a separator.
    folder.make_folder("a\\b");
    std::filesystem::current_path(folder.path() / "a\\b");
    EXPECT_EQ(current(), u"");

    // Not valid UTF-8.
    folder.make_folder("bad\xFF");
    std::filesystem::current_path(folder.path() / "bad\xFF");
    EXPECT_EQ(current(), u"");

    // Longer than 1023 units.
    std::filesystem::current_path(folder.path());
    std::filesystem::path deep = folder.path();
    while (deep.string().size() <= platform::max_current_directory_units) {
        deep /= std::string(200, 'd');
        std::filesystem::create_directory(deep);
    }
    std::filesystem::current_path(deep);
    char16_t buffer[2048];
    EXPECT_EQ(_WGETCWD(buffer, sizeof buffer), -1);
    EXPECT_EQ(std::u16string(buffer), u"");
}

TEST(ReportedCurrentDirectory, TheHookSetsWhatIsReportedUntilCleared) {
    platform::test::set_reported_current_directory(u"D:\\Work\\App");
    EXPECT_EQ(current(), u"D:\\Work\\App");
    platform::test::set_reported_current_directory(u"D:\\");
    EXPECT_EQ(current(), u"D:\\");
    platform::test::set_reported_current_directory(nullptr);
    EXPECT_EQ(current().substr(0, 3), u"Z:\\");
}

}  // namespace
