// What another user could have done to a plain file (platform::file_exposure),
// and the name a file has on disk (platform::disk_name). Files owned by another
// user are made with chown, so those cases need root and skip without it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

// A uid that no file of the test's own has.
constexpr std::uint32_t stranger = 4242;

struct ExposureCase {
    const char* name;
    bool foreign;  // the file is chowned to the stranger
    mode_t file_mode;
    mode_t folder_mode;  // of the folder "box" that holds it
    platform::Exposure kind;
    const char* reason;  // what the words begin with
};

const ExposureCase exposure_cases[] = {
    {"own_and_closed", false, 0644, 0755, platform::Exposure::none, ""},
    {"group_writable_is_not_others", false, 0664, 0775, platform::Exposure::none, ""},
    {"foreign_owner", true, 0644, 0755, platform::Exposure::foreign_owner, "owned by uid 4242, not by you or root"},
    {"foreign_owner_in_sticky_folder", true, 0644, 01777, platform::Exposure::foreign_owner, "owned by uid 4242"},
    {"writable_by_others", false, 0646, 0755, platform::Exposure::writable_by_others, "writable by other users"},
    {"folder_writable_by_others", false, 0644, 0777, platform::Exposure::open_folder, "its folder "},
    {"sticky_folder_writable_by_others", false, 0644, 01777, platform::Exposure::none, ""},
};

void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

class Exposure : public testing::TestWithParam<ExposureCase> {
protected:
    TempFolder folder;
};

TEST_P(Exposure, IsReadFromTheOpenFileAndItsFolder) {
    const ExposureCase& c = GetParam();
    if (c.foreign && ::geteuid() != 0) GTEST_SKIP() << "chown to another uid needs root";
    folder.write("box/image.dat", "bytes");
    const std::filesystem::path file = folder.path() / "box/image.dat";
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod((folder.path() / "box").c_str(), c.folder_mode), 0);
    if (c.foreign) {
        ASSERT_EQ(::chown(file.c_str(), stranger, stranger), 0);
    }

    const std::u16string path = folder.z_path("BOX\\IMAGE.DAT");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    const platform::FileExposure exposure = platform::file_exposure(handle, path.c_str());
    ReadOnlyFileAccessClose(handle);

    EXPECT_EQ(exposure.kind, c.kind);
    EXPECT_EQ(exposure.path, file.string());  // the name on disk, not the upper-cased one
    EXPECT_EQ(exposure.folder, (folder.path() / "box").string());
    const std::string reason = platform::exposure_reason(exposure);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    if (c.kind == platform::Exposure::open_folder) {
        EXPECT_NE(reason.find(exposure.folder), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Exposure, testing::ValuesIn(exposure_cases),
                         [](const testing::TestParamInfo<ExposureCase>& info) { return std::string(info.param.name); });

// The owner is read from the open descriptor: a file renamed over the name
// after the open does not change what the check says of the opened one.
TEST(ExposureOfAnOpenFile, IsTheOpenedFilesEvenWhenTheNameMovesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "chown to another uid needs root";
    TempFolder folder;
    folder.write("image.dat", "own");
    folder.write("planted.dat", "foreign");
    ASSERT_EQ(::chown((folder.path() / "planted.dat").c_str(), stranger, stranger), 0);
    const std::u16string path = folder.z_path("image.dat");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(std::rename((folder.path() / "planted.dat").c_str(), (folder.path() / "image.dat").c_str()), 0);
    EXPECT_EQ(platform::file_exposure(handle, path.c_str()).kind, platform::Exposure::none);
    ReadOnlyFileAccessClose(handle);

    const DWORD_PTR planted = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(planted, 0u);
    EXPECT_EQ(platform::file_exposure(planted, path.c_str()).kind, platform::Exposure::foreign_owner);
    ReadOnlyFileAccessClose(planted);
}

TEST(ExposureOfAnOpenFile, AHandleThatIsNotLiveCannotBeChecked) {
    TempFolder folder;
    folder.write("image.dat", "own");
    const std::u16string path = folder.z_path("image.dat");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ReadOnlyFileAccessClose(handle);
    for (DWORD_PTR dead : {handle, DWORD_PTR{0}}) {
        const platform::FileExposure exposure = platform::file_exposure(dead, path.c_str());
        EXPECT_EQ(exposure.kind, platform::Exposure::unchecked);
        EXPECT_EQ(platform::exposure_reason(exposure), "its owner and permissions cannot be read");
    }
}

TEST(DiskName, IsThePosixNameAsFoundOnDisk) {
    TempFolder folder;
    folder.write("Image/x.Png", "x");
    const std::string on_disk = (folder.path() / "Image/x.Png").string();
    EXPECT_EQ(platform::disk_name(folder.z_path("IMAGE\\X.PNG").c_str()),
              std::u16string(on_disk.begin(), on_disk.end()));
    EXPECT_EQ(platform::disk_name(folder.z_path("IMAGE\\Y.PNG").c_str()), std::nullopt);
    EXPECT_EQ(platform::disk_name(u"D:\\IMAGE\\X.PNG"), std::nullopt);
    EXPECT_EQ(platform::disk_name(nullptr), std::nullopt);
}

}  // namespace
