// What another user could have done to a plain file (platform::file_exposure),
// reached directly, through a symbolic link or through a group's write bit;
// reads at an offset that share one handle (platform::read_file_at); and the
// name a file has on disk (platform::disk_name). Files and links owned by
// another user or group are made with chown, so those cases need root and
// skip without it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_exposure.h"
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

bool root() { return ::geteuid() == 0; }

// The exposure of the file that `name` (below the folder) opens.
platform::FileExposure exposure_of(const TempFolder& folder, const std::string& name) {
    const std::u16string path = folder.z_path(name);
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    EXPECT_NE(handle, 0u) << name;
    platform::FileExposure exposure = platform::file_exposure(handle, path.c_str());
    ReadOnlyFileAccessClose(handle);
    return exposure;
}

// A symbolic link "links/image.dat" to "files/target.dat": the real folder
// of the file is checked, and the link must be the user's or root's.
struct LinkCase {
    const char* name;
    mode_t links_mode;  // of the folder that holds the link
    mode_t files_mode;  // of the folder that holds the file
    bool foreign_link;  // the link itself is lchowned to the stranger
    platform::Exposure kind;
    const char* folder;  // the folder the exposure names, below the test's
    const char* reason;  // what the words begin with
};

const LinkCase link_cases[] = {
    {"own_link_to_a_closed_folder", 0755, 0755, false, platform::Exposure::none, "files", ""},
    {"own_link_from_a_sticky_folder", 01777, 0755, false, platform::Exposure::none, "files", ""},
    {"link_into_an_open_folder", 0755, 0777, false, platform::Exposure::open_folder, "files", "its folder "},
    {"link_into_a_sticky_folder", 0755, 01777, false, platform::Exposure::none, "files", ""},
    {"link_in_an_open_folder", 0777, 0755, false, platform::Exposure::open_folder, "links", "its folder "},
    {"foreign_link_in_a_sticky_folder", 01777, 0755, true, platform::Exposure::foreign_link, "files",
     "a symbolic link owned by uid 4242, not by you or root"},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ExposureThroughALink : public testing::TestWithParam<LinkCase> {
protected:
    TempFolder folder;
};

TEST_P(ExposureThroughALink, IsTheRealFoldersAndTheLinksOwners) {
    const LinkCase& c = GetParam();
    if (c.foreign_link && !root()) GTEST_SKIP() << "chown to another uid needs root";
    folder.write("files/target.dat", "bytes");
    folder.make_folder("links");
    const std::filesystem::path link = folder.path() / "links/image.dat";
    std::filesystem::create_symlink("../files/target.dat", link);
    ASSERT_EQ(::chmod((folder.path() / "links").c_str(), c.links_mode), 0);
    ASSERT_EQ(::chmod((folder.path() / "files").c_str(), c.files_mode), 0);
    if (c.foreign_link) {
        ASSERT_EQ(::lchown(link.c_str(), stranger, stranger), 0);
    }

    const platform::FileExposure exposure = exposure_of(folder, "LINKS\\IMAGE.DAT");
    EXPECT_EQ(exposure.kind, c.kind);
    EXPECT_EQ(exposure.path, link.string());  // the name the program knows it by
    EXPECT_EQ(exposure.folder, (folder.path() / c.folder).string());
    const std::string reason = platform::exposure_reason(exposure);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExposureThroughALink, testing::ValuesIn(link_cases),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A link whose folders are links too: only the last link is the name's own;
// the folders are resolved before the two are compared.
TEST(ExposureThroughALink, AFolderThatIsALinkIsNoLinkToTheFile) {
    TempFolder folder;
    folder.write("real/image.dat", "bytes");
    std::filesystem::create_directory_symlink("real", folder.path() / "alias");
    const platform::FileExposure exposure = exposure_of(folder, "ALIAS\\IMAGE.DAT");
    EXPECT_EQ(exposure.kind, platform::Exposure::none);
    EXPECT_EQ(exposure.folder, (folder.path() / "real").string());
}

// Group write bits: a group with a member other than the owner, or one that
// cannot be looked up, is as good as others; the owner's own private group
// (umask 002 with a group per user) is not.
enum class GroupOf { unknown, another_account, own };

// A gid of the kind asked for, or nullopt when this machine has none.
std::optional<gid_t> group_of(GroupOf kind) {
    switch (kind) {
        case GroupOf::unknown:
            return static_cast<gid_t>(stranger);  // no group has it
        case GroupOf::own:
            return ::getegid();
        case GroupOf::another_account: {
            std::optional<gid_t> found;
            ::setpwent();
            while (const struct passwd* account = ::getpwent()) {
                if (account->pw_uid != ::geteuid() && account->pw_gid != ::getegid()) {
                    found = account->pw_gid;
                    break;
                }
            }
            ::endpwent();
            return found;
        }
    }
    return std::nullopt;
}

struct GroupCase {
    const char* name;
    GroupOf group;  // given to the file and its folder "box"
    mode_t file_mode;
    mode_t folder_mode;
    platform::Exposure kind;
    const char* reason;  // what the words begin with
};

const GroupCase group_cases[] = {
    {"file_of_an_unknown_group", GroupOf::unknown, 0664, 0755, platform::Exposure::writable_by_others,
     "writable by other users (through group 4242, which others share)"},
    {"file_of_another_accounts_group", GroupOf::another_account, 0664, 0755, platform::Exposure::writable_by_others,
     "writable by other users (through group "},
    {"folder_of_an_unknown_group", GroupOf::unknown, 0644, 0775, platform::Exposure::open_folder, "its folder "},
    {"sticky_folder_of_an_unknown_group", GroupOf::unknown, 0644, 01775, platform::Exposure::none, ""},
    {"unknown_group_without_write_bits", GroupOf::unknown, 0644, 0755, platform::Exposure::none, ""},
    {"file_and_folder_of_the_own_private_group", GroupOf::own, 0664, 0775, platform::Exposure::none, ""},
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class ExposureThroughAGroup : public testing::TestWithParam<GroupCase> {
protected:
    TempFolder folder;
};

TEST_P(ExposureThroughAGroup, CountsAGroupWithOthersAsOthers) {
    const GroupCase& c = GetParam();
    if (!root()) GTEST_SKIP() << "chown to another gid needs root";
    const std::optional<gid_t> group = group_of(c.group);
    if (!group) GTEST_SKIP() << "no account of another primary group on this machine";
    folder.write("box/image.dat", "bytes");
    const std::filesystem::path file = folder.path() / "box/image.dat";
    const std::filesystem::path box = folder.path() / "box";
    for (const std::filesystem::path& made : {file, box}) {
        ASSERT_EQ(::chown(made.c_str(), static_cast<uid_t>(-1), *group), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(box.c_str(), c.folder_mode), 0);

    const platform::FileExposure exposure = exposure_of(folder, "box/image.dat");
    EXPECT_EQ(exposure.kind, c.kind);
    const std::string reason = platform::exposure_reason(exposure);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    if (c.kind != platform::Exposure::none) {
        EXPECT_EQ(exposure.shared_group, std::optional<std::uint32_t>(*group));
        EXPECT_NE(reason.find(std::to_string(*group)), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExposureThroughAGroup, testing::ValuesIn(group_cases),
                         [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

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

// Reads at an offset leave the handle's position and end state alone, so
// readers that keep their own positions can share one handle.
TEST(ReadFileAt, ReadsAtTheOffsetAndLeavesThePositionAlone) {
    TempFolder folder;
    folder.write("a.bin", "0123456789");
    const std::u16string path = folder.z_path("a.bin");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    char head[2] = {};
    ASSERT_EQ(ReadOnlyFileAccessRead(head, 1, 2, handle), 2u);
    char piece[4] = {};
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 5), 4u);
    EXPECT_EQ(std::string(piece, 4), "5678");
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 8), 2u);  // the end cuts it
    EXPECT_EQ(std::string(piece, 2), "89");
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 10), 0u);
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, -1), 0u);
    EXPECT_EQ(ReadOnlyFileAccessTell(handle), 2);
    EXPECT_EQ(ReadOnlyFileAccessEof(handle), 0);
    ASSERT_EQ(ReadOnlyFileAccessRead(head, 1, 2, handle), 2u);
    EXPECT_EQ(std::string(head, 2), "23");
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(platform::read_file_at(handle, piece, 4, 0), 0u);
    EXPECT_EQ(platform::read_file_at(0, piece, 4, 0), 0u);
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
