#include "platform/directory.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/instruments.h"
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
    TempFolder folder;
    // Made after the folder, so the test leaves it before it goes.
    const support::InFolder come_back;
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

// Each such directory reads as empty and is named on stderr once, with the
// reason, however often it is read.
TEST_F(CurrentDirectory, DirectoriesThatCannotBeExpressedReadEmptyAndAreSaidOnce) {
    const platform::test::ProblemRecorder problems;
    const auto said_once = [&problems](const std::filesystem::path& directory, const std::string& reason) {
        std::size_t count = 0;
        for (const std::string& line : problems.lines()) {
            if (line.find(directory.string()) != std::string::npos && line.find(reason) != std::string::npos) ++count;
        }
        return count == 1;
    };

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
    EXPECT_EQ(current(), u"");
    EXPECT_TRUE(said_once(deep, "longer than 1023 UTF-16 units"));

    // Past what getcwd is asked to read at all (three bytes a unit).
    while (deep.string().size() <= 3 * platform::max_current_directory_units + 1) {
        deep /= std::string(200, 'e');
        std::filesystem::create_directory(deep);
    }
    std::filesystem::current_path(deep);
    EXPECT_EQ(current(), u"");
    EXPECT_EQ(current(), u"");
    EXPECT_TRUE(said_once(deep, "longer than 1023 UTF-16 units"));
    EXPECT_EQ(problems.lines().size(), 2u);
}

// A name in Shift_JIS bytes (計算ドリル in CP932, as unzip leaves it) reads
// with each byte that is not UTF-8 as U+DC80 + (byte - 0x80), and the
// directory is entered again by that form.
TEST_F(CurrentDirectory, NamesThatAreNotUtf8ReadWithTheirBytesEscaped) {
    const platform::test::ProblemRecorder problems;
    const std::string name = "\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b";
    const std::u16string escaped = u"\xDC8Cv\xDC8EZ\xDC83h\xDC83\xDC8A\xDC83\xDC8B";
    folder.make_folder(name + "/sub");
    std::filesystem::current_path(folder.path() / name / "sub");
    EXPECT_EQ(current(), folder.z_path() + u"\\" + escaped + u"\\sub");

    std::filesystem::current_path("/");
    EXPECT_EQ(_WCHDIR((folder.z_path() + u"\\" + escaped).c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), folder.path() / name);
    EXPECT_TRUE(problems.lines().empty());
}

// A 0x5C byte in a name is part of that name: ソロバン, 表計算 and 予定 in
// CP932 (0x5C as a second byte) and a UTF-8 name holding "\" read with it
// as U+DC5C, which no path takes for a separator, and are entered again by
// that form, without a word.
TEST_F(CurrentDirectory, ABackslashByteInANameIsPartOfIt) {
    const platform::test::ProblemRecorder problems;
    struct Case {
        std::string name;
        std::u16string read;
    };
    const Case cases[] = {
        {"\x83\x5c\x83\x8d\x83\x6f\x83\x93", u"\xDC83\xDC5C\xDC83\xDC8D\xDC83o\xDC83\xDC93"},
        {"\x95\x5c\x8c\x76\x8e\x5a", u"\xDC95\xDC5C\xDC8Cv\xDC8EZ"},
        {"\x97\x5c\x92\xe8", u"\xDC97\xDC5C\xDC92\xDCE8"},
        {"a\\z", u"a\xDC5Cz"},
    };
    for (const Case& c : cases) {
        folder.make_folder(c.name + "/sub");
        std::filesystem::current_path(folder.path() / c.name / "sub");
        EXPECT_EQ(current(), folder.z_path() + u"\\" + c.read + u"\\sub");

        std::filesystem::current_path("/");
        EXPECT_EQ(_WCHDIR((folder.z_path() + u"\\" + c.read + u"\\sub").c_str()), 0);
        EXPECT_EQ(std::filesystem::current_path(), folder.path() / c.name / "sub");
    }
    EXPECT_TRUE(problems.lines().empty());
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
