// What another user could have done to a plain file (platform::file_exposure),
// reached directly, through symbolic links (in folder parts and chains),
// through a group's write bit or an access list, below folders of every
// kind, with or without /proc. Files, links and folders owned by another
// user or group are made with chown, so those cases need root and skip
// without it.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_exposure.h"
#include "tests/support/temp_folder.h"

namespace {

using support::TempFolder;

// A uid that no file of the test's own has.
constexpr std::uint32_t stranger = 4242;

// The file "above/box/image.dat", its folder "box" and the folder "above".
struct ExposureCase {
    const char* name;
    bool foreign;  // the file is chowned to the stranger
    mode_t file_mode;
    mode_t folder_mode;   // of "box"
    bool foreign_folder;  // "box" is chowned to the stranger
    mode_t above_mode;
    platform::Exposure kind;
    const char* culprit;  // the folder the words name, below the test's
    const char* reason;   // what the words begin with
};

const ExposureCase exposure_cases[] = {
    {"own_and_closed", false, 0644, 0755, false, 0755, platform::Exposure::none, "", ""},
    {"group_writable_is_not_others", false, 0664, 0775, false, 0755, platform::Exposure::none, "", ""},
    {"foreign_owner", true, 0644, 0755, false, 0755, platform::Exposure::foreign_owner, "",
     "owned by uid 4242, not by you or root"},
    {"foreign_owner_in_sticky_folder", true, 0644, 01777, false, 0755, platform::Exposure::foreign_owner, "",
     "owned by uid 4242"},
    {"writable_by_others", false, 0646, 0755, false, 0755, platform::Exposure::writable_by_others, "",
     "writable by other users"},
    {"folder_writable_by_others", false, 0644, 0777, false, 0755, platform::Exposure::open_folder, "above/box",
     "its folder "},
    {"sticky_folder_writable_by_others", false, 0644, 01777, false, 0755, platform::Exposure::none, "", ""},
    {"folder_above_writable_by_others", false, 0644, 0755, false, 0777, platform::Exposure::open_folder, "above",
     "the folder "},
    {"sticky_folder_above", false, 0644, 0755, false, 01777, platform::Exposure::none, "", ""},
    {"folder_of_another_user", false, 0644, 0755, true, 0755, platform::Exposure::foreign_folder, "above/box",
     "its folder "},
    {"sticky_folder_of_another_user", false, 0644, 01777, true, 0755, platform::Exposure::foreign_folder, "above/box",
     "its folder "},
};

void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

class Exposure : public testing::TestWithParam<ExposureCase> {
protected:
    TempFolder folder;
};

TEST_P(Exposure, IsReadFromTheOpenFileAndTheFoldersAboveIt) {
    const ExposureCase& c = GetParam();
    if ((c.foreign || c.foreign_folder) && ::geteuid() != 0) GTEST_SKIP() << "chown to another uid needs root";
    folder.write("above/box/image.dat", "bytes");
    const std::filesystem::path file = folder.path() / "above/box/image.dat";
    const std::filesystem::path box = folder.path() / "above/box";
    ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(box.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chmod((folder.path() / "above").c_str(), c.above_mode), 0);
    if (c.foreign) {
        ASSERT_EQ(::chown(file.c_str(), stranger, stranger), 0);
    }
    if (c.foreign_folder) {
        ASSERT_EQ(::chown(box.c_str(), stranger, stranger), 0);
    }

    const std::u16string path = folder.z_path("ABOVE\\BOX\\IMAGE.DAT");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    const platform::FileExposure exposure = platform::file_exposure(handle);
    ReadOnlyFileAccessClose(handle);

    EXPECT_EQ(exposure.kind, c.kind);
    EXPECT_EQ(exposure.path, file.string());  // the name on disk, not the upper-cased one
    EXPECT_EQ(exposure.folder, box.string());
    const std::string reason = platform::exposure_reason(exposure);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    if (*c.culprit != 0) {
        EXPECT_EQ(exposure.culprit, (folder.path() / c.culprit).string());
        EXPECT_NE(reason.find(exposure.culprit), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Exposure, testing::ValuesIn(exposure_cases),
                         [](const testing::TestParamInfo<ExposureCase>& info) { return std::string(info.param.name); });

// The check is of the opened file: once another file is renamed over the
// name after the open, the name no longer vouches for the opened one, and
// the planted file, opened afresh, is judged as itself.
TEST(ExposureOfAnOpenFile, ANameThatMovedOnSinceTheOpenVouchesForNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "chown to another uid needs root";
    TempFolder folder;
    folder.write("image.dat", "own");
    folder.write("planted.dat", "foreign");
    ASSERT_EQ(::chown((folder.path() / "planted.dat").c_str(), stranger, stranger), 0);
    const std::u16string path = folder.z_path("image.dat");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(std::rename((folder.path() / "planted.dat").c_str(), (folder.path() / "image.dat").c_str()), 0);
    const platform::FileExposure moved = platform::file_exposure(handle);
    EXPECT_EQ(moved.kind, platform::Exposure::replaced);
    EXPECT_EQ(platform::exposure_reason(moved), "it was moved or replaced while it was opened");
    ReadOnlyFileAccessClose(handle);

    const DWORD_PTR planted = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ASSERT_NE(planted, 0u);
    EXPECT_EQ(platform::file_exposure(planted).kind, platform::Exposure::foreign_owner);
    ReadOnlyFileAccessClose(planted);
}

bool root() { return ::geteuid() == 0; }

// The exposure of the file that `name` (below the folder) opens.
platform::FileExposure exposure_of(const TempFolder& folder, const std::string& name) {
    const std::u16string path = folder.z_path(name);
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    EXPECT_NE(handle, 0u) << name;
    platform::FileExposure exposure = platform::file_exposure(handle);
    ReadOnlyFileAccessClose(handle);
    return exposure;
}

// The way to "files/target.dat" through symbolic links: the link named, a
// link as a folder part, chains of links. Every link met must be the user's
// or root's, and every folder passed through closed to others.
struct Link {
    const char* path;    // below the test's folder
    const char* target;  // as the link holds it; "@" stands for the test's folder
    bool foreign;        // lchowned to the stranger
};

struct Folder {
    const char* path;
    mode_t mode;
};

struct LinkCase {
    const char* name;
    std::vector<Folder> folders;  // made before the links, "files" among them
    std::vector<Link> links;
    const char* opened;  // the name opened, below the test's folder
    platform::Exposure kind;
    const char* culprit;  // the link or folder the words name, below the test's
    const char* reason;   // what the words begin with
};

const LinkCase link_cases[] = {
    {"own_link_to_a_closed_folder",
     {{"files", 0755}, {"links", 0755}},
     {{"links/image.dat", "../files/target.dat", false}},
     "links/image.dat",
     platform::Exposure::none,
     "",
     ""},
    {"own_link_from_a_sticky_folder",
     {{"files", 0755}, {"links", 01777}},
     {{"links/image.dat", "../files/target.dat", false}},
     "links/image.dat",
     platform::Exposure::none,
     "",
     ""},
    {"link_into_an_open_folder",
     {{"files", 0777}, {"links", 0755}},
     {{"links/image.dat", "../files/target.dat", false}},
     "links/image.dat",
     platform::Exposure::open_folder,
     "files",
     "its folder "},
    {"link_into_a_sticky_folder",
     {{"files", 01777}, {"links", 0755}},
     {{"links/image.dat", "../files/target.dat", false}},
     "links/image.dat",
     platform::Exposure::none,
     "",
     ""},
    {"link_in_an_open_folder",
     {{"files", 0755}, {"links", 0777}},
     {{"links/image.dat", "../files/target.dat", false}},
     "links/image.dat",
     platform::Exposure::open_folder,
     "links",
     "its folder "},
    {"foreign_link_in_a_sticky_folder",
     {{"files", 0755}, {"links", 01777}},
     {{"links/image.dat", "../files/target.dat", true}},
     "links/image.dat",
     platform::Exposure::foreign_link,
     "links/image.dat",
     "a symbolic link owned by uid 4242, not by you or root"},
    {"foreign_link_as_a_folder_part",
     {{"files", 0755}},
     {{"via", "files", true}},
     "via/target.dat",
     platform::Exposure::foreign_link,
     "via",
     "reached through the symbolic link "},
    {"own_link_to_a_foreign_link",
     {{"files", 0755}},
     {{"second.dat", "files/target.dat", true}, {"first.dat", "second.dat", false}},
     "first.dat",
     platform::Exposure::foreign_link,
     "second.dat",
     "reached through the symbolic link "},
    {"own_chain_through_an_open_folder",
     {{"files", 0755}, {"open", 0777}},
     {{"open/second.dat", "../files/target.dat", false}, {"first.dat", "open/second.dat", false}},
     "first.dat",
     platform::Exposure::open_folder,
     "open",
     "the folder "},
    {"own_chain_with_an_absolute_link",
     {{"files", 0755}, {"links", 0755}},
     {{"links/second.dat", "@/files/target.dat", false}, {"first.dat", "links/second.dat", false}},
     "first.dat",
     platform::Exposure::none,
     "",
     ""},
    {"own_folder_link_and_dot_dot",
     {{"files", 0755}, {"deep/er", 0755}},
     {{"up", "deep/er", false}},
     "up/../../files/target.dat",
     platform::Exposure::none,
     "",
     ""},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ExposureThroughALink : public testing::TestWithParam<LinkCase> {
protected:
    TempFolder folder;
};

TEST_P(ExposureThroughALink, IsTheRealFoldersAndEveryLinksOwners) {
    const LinkCase& c = GetParam();
    for (const Link& link : c.links) {
        if (link.foreign && !root()) GTEST_SKIP() << "lchown to another uid needs root";
    }
    for (const Folder& made : c.folders) folder.make_folder(made.path);
    folder.write("files/target.dat", "bytes");
    for (const Folder& made : c.folders) {
        ASSERT_EQ(::chmod((folder.path() / made.path).c_str(), made.mode), 0);
    }
    for (const Link& link : c.links) {
        std::string target = link.target;
        if (target[0] == '@') target = folder.path().string() + target.substr(1);
        const std::filesystem::path made = folder.path() / link.path;
        std::filesystem::create_symlink(target, made);
        if (link.foreign) {
            ASSERT_EQ(::lchown(made.c_str(), stranger, stranger), 0);
        }
    }

    const platform::FileExposure exposure = exposure_of(folder, c.opened);
    EXPECT_EQ(exposure.kind, c.kind);
    EXPECT_EQ(exposure.path, (folder.path() / c.opened).string());  // the name the program knows it by
    EXPECT_EQ(exposure.folder, (folder.path() / "files").string());
    const std::string reason = platform::exposure_reason(exposure);
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    if (*c.culprit != 0) {
        EXPECT_EQ(exposure.culprit, (folder.path() / c.culprit).string());
        // The line names the file before the words: they name another culprit.
        if (exposure.culprit != exposure.path) {
            EXPECT_NE(reason.find(exposure.culprit), std::string::npos) << reason;
        }
    }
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

// Group write bits: a group with an account other than the user and root,
// or one that cannot be looked up, is as good as others; the user's own
// private group (umask 002 with a group per user) is not.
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

// A group as the words name it: its name, else its number.
std::string group_name(gid_t gid) {
    const struct group* entry = ::getgrgid(gid);
    return entry != nullptr ? std::string(entry->gr_name) : std::to_string(gid);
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
     "writable by other users (through group 4242, which cannot be looked up)"},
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
        EXPECT_NE(reason.find(group_name(*group)), std::string::npos) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExposureThroughAGroup, testing::ValuesIn(group_cases),
                         [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// An account other than root whose primary group has no other account and
// lists no member but it: the group of that account alone.
struct Account {
    uid_t uid;
    gid_t group;
    std::string name;
};

std::optional<Account> account_with_a_group_of_its_own() {
    std::vector<Account> accounts;
    ::setpwent();
    while (const struct passwd* account = ::getpwent())
        accounts.push_back({account->pw_uid, account->pw_gid, account->pw_name});
    ::endpwent();
    for (const Account& candidate : accounts) {
        if (candidate.uid == 0) continue;
        bool alone = true;
        for (const Account& other : accounts)
            if (other.group == candidate.group && other.uid != candidate.uid) alone = false;
        const struct group* entry = ::getgrgid(candidate.group);
        if (entry == nullptr) continue;
        for (char** member = entry->gr_mem; *member != nullptr; ++member)
            if (candidate.name != *member) alone = false;
        if (alone) return candidate;
    }
    return std::nullopt;
}

// A folder that an administrator hands over to a user through the user's
// own group (root's, group-writable): to that user the group is theirs and
// root's alone, so nothing in it is passed over. To any other user (root
// here), the group is shared, and the words name the account that shares
// it.
TEST(ExposureThroughAGroup, AGroupOfOnlyTheUserAndRootIsNotShared) {
    if (!root()) GTEST_SKIP() << "taking another uid needs root";
    const std::optional<Account> account = account_with_a_group_of_its_own();
    if (!account) GTEST_SKIP() << "no account with a group of its own on this machine";
    TempFolder folder;
    folder.write("box/image.dat", "bytes");
    const std::filesystem::path box = folder.path() / "box";
    const std::filesystem::path file = box / "image.dat";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    for (const std::filesystem::path& made : {file, box}) ASSERT_EQ(::chown(made.c_str(), 0, account->group), 0);
    ASSERT_EQ(::chmod(box.c_str(), 02775), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

    ASSERT_EQ(::seteuid(account->uid), 0);
    const platform::FileExposure as_the_user = exposure_of(folder, "box/image.dat");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(as_the_user.kind, platform::Exposure::none) << platform::exposure_reason(as_the_user);

    const platform::FileExposure as_root = exposure_of(folder, "box/image.dat");
    EXPECT_EQ(as_root.kind, platform::Exposure::writable_by_others);
    EXPECT_EQ(platform::exposure_reason(as_root), "writable by other users (through group " +
                                                      group_name(account->group) + ", which " + account->name +
                                                      " shares)");
}

// An account is named by its name where it has one, by its number
// otherwise.
TEST(ExposureWords, NameAnAccountByItsNameWhereItHasOne) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    const struct passwd* named = ::getpwuid(1);
    if (named == nullptr) GTEST_SKIP() << "no account of uid 1 here";
    const std::string name = named->pw_name;
    TempFolder folder;
    folder.write("named.dat", "bytes");
    folder.write("unnamed.dat", "bytes");
    ASSERT_EQ(::chown((folder.path() / "named.dat").c_str(), 1, 0), 0);
    ASSERT_EQ(::chown((folder.path() / "unnamed.dat").c_str(), stranger, 0), 0);
    EXPECT_EQ(platform::exposure_reason(exposure_of(folder, "named.dat")), "owned by " + name + ", not by you or root");
    EXPECT_EQ(platform::exposure_reason(exposure_of(folder, "unnamed.dat")), "owned by uid 4242, not by you or root");
}

// Access lists (made with setfacl): where the group bits, the list's mask,
// hold write, a named entry that grants another account write counts as
// others' write; the owning group's entry is judged as the group bits are
// without a list. "@" in an entry stands for a group another account has.
struct AccessListCase {
    const char* name;
    const char* target;   // "box/image.dat" or the folder "box"
    mode_t folder_mode;   // of "box"
    const char* entries;  // as setfacl -m takes them
    platform::Exposure kind;
    const char* reason;  // what the words begin with, after the folder's name for a folder
};

const AccessListCase access_list_cases[] = {
    {"user_entry_of_another_account", "box/image.dat", 0755, "u:4242:rw", platform::Exposure::writable_by_others,
     "writable by uid 4242 through an access list"},
    {"user_entry_of_root", "box/image.dat", 0755, "u:0:rw", platform::Exposure::none, ""},
    {"user_entry_without_write", "box/image.dat", 0755, "u:4242:r", platform::Exposure::none, ""},
    {"user_entry_held_back_by_the_mask", "box/image.dat", 0755, "u:4242:rw,m::r", platform::Exposure::none, ""},
    {"group_entry_of_a_shared_group", "box/image.dat", 0755, "g:@:rw", platform::Exposure::writable_by_others,
     "writable by "},
    {"group_entry_of_an_unknown_group", "box/image.dat", 0755, "g:4242:rw", platform::Exposure::writable_by_others,
     "writable by group 4242 through an access list"},
    {"group_entry_of_roots_group", "box/image.dat", 0755, "g:0:rw", platform::Exposure::none, ""},
    {"folder_entry_of_another_account", "box", 0755, "u:4242:rwx", platform::Exposure::open_folder,
     " is writable by uid 4242 through an access list and not sticky"},
    {"sticky_folder_entry_of_another_account", "box", 01755, "u:4242:rwx", platform::Exposure::none, ""},
};

void PrintTo(const AccessListCase& c, std::ostream* os) { *os << c.name; }

using ExposureThroughAnAccessList = testing::TestWithParam<AccessListCase>;

TEST_P(ExposureThroughAnAccessList, CountsAnEntryForAnotherAccountAsOthers) {
    const AccessListCase& c = GetParam();
    if (!root()) GTEST_SKIP() << "the group and root entries are judged as root";
    TempFolder folder;
    if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "setfacl is not installed";
    std::string entries = c.entries;
    if (const std::size_t at = entries.find('@'); at != std::string::npos) {
        const std::optional<gid_t> group = group_of(GroupOf::another_account);
        if (!group) GTEST_SKIP() << "no account of another primary group on this machine";
        entries.replace(at, 1, std::to_string(*group));
    }
    folder.write("box/image.dat", "bytes");
    const std::filesystem::path box = folder.path() / "box";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(box.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chmod((box / "image.dat").c_str(), 0644), 0);
    const std::filesystem::path target = folder.path() / c.target;
    ASSERT_EQ(std::system(("setfacl -m '" + entries + "' '" + target.string() + "'").c_str()), 0);

    const platform::FileExposure exposure = exposure_of(folder, "box/image.dat");
    EXPECT_EQ(exposure.kind, c.kind);
    const std::string reason = platform::exposure_reason(exposure);
    if (c.kind == platform::Exposure::open_folder) {
        EXPECT_EQ(reason, "its folder " + box.string() + c.reason);
    } else {
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExposureThroughAnAccessList, testing::ValuesIn(access_list_cases),
                         [](const testing::TestParamInfo<AccessListCase>& info) {
                             return std::string(info.param.name);
                         });

// A named account in an access list is named by its name where it has one.
TEST(ExposureThroughAnAccessList, NamesTheAccountByItsName) {
    if (std::system("command -v setfacl >/dev/null") != 0) GTEST_SKIP() << "setfacl is not installed";
    const struct passwd* named = ::getpwuid(1);
    if (named == nullptr || ::geteuid() == 1) GTEST_SKIP() << "no other account of uid 1 here";
    const std::string name = named->pw_name;
    TempFolder folder;
    folder.write("image.dat", "bytes");
    ASSERT_EQ(std::system(("setfacl -m u:1:rw '" + (folder.path() / "image.dat").string() + "'").c_str()), 0);
    EXPECT_EQ(platform::exposure_reason(exposure_of(folder, "image.dat")),
              "writable by " + name + " through an access list");
}

// A chain of folders found closed is remembered for the process, but only
// for the effective user it was found closed for: a folder of the user's
// own is another user's folder to the next effective user.
TEST(ExposureOfAKnownFolder, HoldsOnlyForTheUserItWasCheckedFor) {
    if (!root()) GTEST_SKIP() << "taking another uid needs root";
    TempFolder folder;
    folder.write("box/image.dat", "bytes");
    const std::filesystem::path box = folder.path() / "box";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(box.c_str(), 0755), 0);
    ASSERT_EQ(::chown(box.c_str(), stranger, stranger), 0);
    ASSERT_EQ(::seteuid(stranger), 0);
    const platform::FileExposure as_owner = exposure_of(folder, "box/image.dat");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(as_owner.kind, platform::Exposure::none);
    const platform::FileExposure as_root = exposure_of(folder, "box/image.dat");
    EXPECT_EQ(as_root.kind, platform::Exposure::foreign_folder);
    EXPECT_EQ(as_root.culprit, box.string());
}

// Once a folder is known, the files named in it are still judged each time:
// a name that has become another user's link, and another user's file.
TEST(ExposureOfAKnownFolder, StillJudgesEachFileAndLinkInIt) {
    if (!root()) GTEST_SKIP() << "chown to another uid needs root";
    TempFolder folder;
    folder.write("box/image.dat", "own");
    folder.write("box/planted.dat", "foreign");
    folder.write("other/target.dat", "elsewhere");
    ASSERT_EQ(exposure_of(folder, "box/image.dat").kind, platform::Exposure::none);
    const std::filesystem::path name = folder.path() / "box/image.dat";
    ASSERT_TRUE(std::filesystem::remove(name));
    std::filesystem::create_symlink("../other/target.dat", name);
    ASSERT_EQ(::lchown(name.c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chown((folder.path() / "box/planted.dat").c_str(), stranger, stranger), 0);
    EXPECT_EQ(exposure_of(folder, "box/image.dat").kind, platform::Exposure::foreign_link);
    EXPECT_EQ(exposure_of(folder, "box/planted.dat").kind, platform::Exposure::foreign_owner);
}

// Where /proc is not mounted (a container, a chroot) the check still sees
// the file, its folders and the links on the way. The check runs in a child
// whose own mount namespace hides /proc under an empty file system.
TEST(ExposureWithoutProc, IsFoundByWalkingTheName) {
    if (!root()) GTEST_SKIP() << "a mount namespace needs root";
    TempFolder folder;
    folder.write("files/target.dat", "bytes");
    std::filesystem::create_directory_symlink("files", folder.path() / "via");
    ASSERT_EQ(::lchown((folder.path() / "via").c_str(), stranger, stranger), 0);
    constexpr int no_namespace = 100;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            ::_exit(no_namespace);
        // Each kind as a digit: the own file's, then the one through the link.
        int kinds = 0;
        for (const char* name : {"files/target.dat", "via/target.dat"}) {
            const std::u16string path = folder.z_path(name);
            const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
            kinds = kinds * 10 + static_cast<int>(platform::file_exposure(handle).kind);
            ReadOnlyFileAccessClose(handle);
        }
        ::_exit(kinds);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == no_namespace) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status),
              static_cast<int>(platform::Exposure::none) * 10 + static_cast<int>(platform::Exposure::foreign_link));
}

// The check judges the file by the name its open found: a case twin made
// after the open, which the name as written would now find, is not taken
// for the name of the opened file.
TEST(ExposureOfAnOpenFile, IsJudgedByTheNameItsOpenFound) {
    TempFolder folder;
    folder.write("image.dat", "own");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(folder.z_path("IMAGE.DAT").c_str(), 0, 1, 0);
    ASSERT_NE(handle, 0u);
    folder.write("IMAGE.DAT", "twin");
    const platform::FileExposure exposure = platform::file_exposure(handle);
    ReadOnlyFileAccessClose(handle);
    EXPECT_EQ(exposure.kind, platform::Exposure::none) << platform::exposure_reason(exposure);
    EXPECT_EQ(exposure.path, (folder.path() / "image.dat").string());
}

TEST(ExposureOfAnOpenFile, AHandleThatIsNotLiveCannotBeChecked) {
    TempFolder folder;
    folder.write("image.dat", "own");
    const std::u16string path = folder.z_path("image.dat");
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
    ReadOnlyFileAccessClose(handle);
    for (DWORD_PTR dead : {handle, DWORD_PTR{0}}) {
        const platform::FileExposure exposure = platform::file_exposure(dead);
        EXPECT_EQ(exposure.kind, platform::Exposure::unchecked);
        EXPECT_EQ(platform::exposure_reason(exposure), "its owner and permissions cannot be read");
    }
}

}  // namespace
