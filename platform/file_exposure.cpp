// The trust check: owners, modes and folders of an opened plain file, and
// of every link and folder on the way to it, found by resolving its name one
// component at a time.
#include "platform/file_exposure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/path.h"
#include "platform/recent_table.h"

namespace {

using platform::Exposure;
using platform::folder_of;
using platform::GroupStanding;
using platform::WriteRoute;

// The kernel's own limit on the links one resolution follows.
constexpr int max_links = 40;

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

// The current folder, as the kernel names it (no link in it); nullopt when
// it has none (removed, or outside the root).
std::optional<std::string> current_folder() {
    char* name = ::getcwd(nullptr, 0);
    if (name == nullptr) return std::nullopt;
    std::string folder(name);
    std::free(name);
    if (folder.empty() || folder[0] != '/') return std::nullopt;
    return folder;
}

// The effective user, read when first asked for: a check that meets only
// root's files and folders never asks.
class User {
public:
    uid_t id() {
        if (!id_) id_ = ::geteuid();
        return *id_;
    }
    bool trusts(uid_t owner) { return owner == 0 || owner == id(); }

private:
    std::optional<uid_t> id_;
};

// Room for one account or group record; a larger one counts as not found.
constexpr std::size_t account_record_bytes = 1 << 16;

// An account as the words name it: by its name where it has one, else by
// its number.
std::string account_words(uid_t uid) {
    std::vector<char> buffer(account_record_bytes);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return "uid " + std::to_string(uid);
    return entry.pw_name;
}

// A group as the words name it, likewise.
std::string group_words(gid_t gid) {
    std::vector<char> buffer(account_record_bytes);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(gid);
    return entry.gr_name;
}

// Who besides the running user and root writes through a group.
struct GroupWriters {
    bool others;
    GroupStanding standing;
    std::string account;  // one other account, when one can be named
};

// Whether the listed member `name` is an account other than the user and
// root (a name with no account counts as another: it may get one).
bool another_member(const char* name, User& user) {
    std::vector<char> buffer(account_record_bytes);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return true;
    return !user.trusts(found->pw_uid);
}

// An account other than the user and root whose primary group is `group`:
// its name; an empty name when the accounts cannot all be read; nullopt when
// there is none. The account list is one stream for the whole process, so
// the walk holds a lock.
std::optional<std::string> primary_group_of_another(gid_t group, User& user) {
    static std::mutex walk;
    std::lock_guard lock(walk);
    std::vector<char> buffer(account_record_bytes);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::optional<std::string> another;
    ::setpwent();
    for (;;) {
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ENOENT) break;
        if (error != 0 || found == nullptr) {
            another = "";
            break;
        }
        if (entry.pw_gid == group && !user.trusts(entry.pw_uid)) {
            another = entry.pw_name;
            break;
        }
    }
    ::endpwent();
    return another;
}

// Whether an account other than the running user and root writes through
// `group`: a group whose every account (its listed members, and every
// account that has it as its primary group) is the user or root is as good
// as the user's own, as with umask 002 and a group per user, or a folder an
// administrator hands over through the user's private group. Kept simple:
// the member list and the accounts' primary groups are all that is looked
// at. A group that cannot be looked up counts as shared.
GroupWriters group_writers(gid_t group, User& user) {
    std::vector<char> buffer(account_record_bytes);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {true, GroupStanding::unknown_group, {}};
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (another_member(*member, user)) return {true, GroupStanding::shared, *member};
    std::optional<std::string> another = primary_group_of_another(group, user);
    if (another) return {true, GroupStanding::shared, std::move(*another)};
    return {false, GroupStanding::shared, {}};
}

// A file or folder being judged: its status, and where its access list is
// read (the descriptor of the opened file, else the name of a folder).
struct Judged {
    const struct stat& status;
    int descriptor;
    const char* path;
    // For the opened file: whether its name's last part is known to be no
    // symbolic link, as its open found.
    bool no_link;
};

// The entries of an access list as the kernel stores it in the attribute
// system.posix_acl_access: a little-endian 32-bit version (2), then 8-byte
// entries of a 16-bit tag, 16-bit permissions and a 32-bit id.
constexpr char access_list_attribute[] = "system.posix_acl_access";
constexpr std::uint32_t access_list_version = 2;
constexpr std::uint16_t tag_user = 0x02;
constexpr std::uint16_t tag_group_obj = 0x04;
constexpr std::uint16_t tag_group = 0x08;
constexpr std::uint16_t permission_write = 0x02;
constexpr std::size_t access_list_header_bytes = 4;
constexpr std::size_t access_list_entry_bytes = 8;

struct AccessEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};

std::uint32_t little_endian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

enum class AccessList { none, read, unreadable };

// Reads the access list of `judged` into `entries`: none when it has no
// list beyond its mode (or the file system keeps none), unreadable when one
// is there but cannot be read or parsed.
AccessList read_access_list(const Judged& judged, std::vector<AccessEntry>& entries) {
    // A list holds a few entries; one that does not fit this counts as
    // unreadable rather than as absent.
    unsigned char bytes[access_list_header_bytes + 64 * access_list_entry_bytes];
    const ssize_t size = judged.descriptor >= 0
                             ? ::fgetxattr(judged.descriptor, access_list_attribute, bytes, sizeof bytes)
                             : ::lgetxattr(judged.path, access_list_attribute, bytes, sizeof bytes);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP ? AccessList::none : AccessList::unreadable;
    const auto length = static_cast<std::size_t>(size);
    // The header and whole entries only; another version is not understood.
    if (length < access_list_header_bytes || (length - access_list_header_bytes) % access_list_entry_bytes != 0 ||
        little_endian(bytes, 4) != access_list_version)
        return AccessList::unreadable;
    for (std::size_t at = access_list_header_bytes; at < length; at += access_list_entry_bytes) {
        entries.push_back({static_cast<std::uint16_t>(little_endian(bytes + at, 2)),
                           static_cast<std::uint16_t>(little_endian(bytes + at + 2, 2)),
                           little_endian(bytes + at + 4, 4)});
    }
    return AccessList::read;
}

// Whether a group's write counts as others' (then named in `exposure`).
bool group_counts(gid_t group, User& user, platform::FileExposure& exposure, WriteRoute route) {
    GroupWriters writers = group_writers(group, user);
    if (!writers.others) return false;
    exposure.route = route;
    exposure.shared_group = group;
    exposure.group_standing = writers.standing;
    exposure.writer = std::move(writers.account);
    return true;
}

// Whether an entry of the access list of `judged` lets another account
// write (then named in `exposure`). The mask, which the group bits show,
// bounds the named entries; the caller has found write in it.
bool access_list_lets_others_write(const std::vector<AccessEntry>& entries, gid_t owning_group, User& user,
                                   platform::FileExposure& exposure) {
    for (const AccessEntry& entry : entries) {
        if ((entry.permissions & permission_write) == 0) continue;
        if (entry.tag == tag_group_obj && group_counts(owning_group, user, exposure, WriteRoute::group)) return true;
        if (entry.tag == tag_user && !user.trusts(entry.id)) {
            exposure.route = WriteRoute::access_list;
            exposure.writer = account_words(entry.id);
            return true;
        }
        if (entry.tag == tag_group && group_counts(entry.id, user, exposure, WriteRoute::access_list)) return true;
    }
    return false;
}

// Whether users other than the running user and root may write `judged`
// through its mode or its access list: o+w; g+w for a group that others
// share; or, where the file has an access list (its group bits are then the
// list's mask), an entry of the list that grants another account write.
// Only write in the group bits makes the list worth reading: without it, no
// entry can grant write, and nothing more is read.
bool others_may_write(const Judged& judged, User& user, platform::FileExposure& exposure) {
    if ((judged.status.st_mode & S_IWOTH) != 0) {
        exposure.route = WriteRoute::others;
        return true;
    }
    if ((judged.status.st_mode & S_IWGRP) == 0) return false;
    std::vector<AccessEntry> entries;
    switch (read_access_list(judged, entries)) {
        case AccessList::none:
            return group_counts(judged.status.st_gid, user, exposure, WriteRoute::group);
        case AccessList::unreadable:
            exposure.route = WriteRoute::access_list;
            return true;
        case AccessList::read:
            break;
    }
    return access_list_lets_others_write(entries, judged.status.st_gid, user, exposure);
}

// What another user could do to a folder passed through: own it (and so
// change it at will), or add, rename and remove its entries. The sticky bit
// lets only an entry's owner rename or remove it, so nothing of ours can be
// replaced there (as in /tmp).
Exposure folder_exposure(const std::string& path, const struct stat& folder, User& user,
                         platform::FileExposure& exposure) {
    if (!user.trusts(folder.st_uid)) return Exposure::foreign_folder;
    if ((folder.st_mode & S_ISVTX) == 0 && others_may_write({folder, -1, path.c_str(), false}, user, exposure))
        return Exposure::open_folder;
    return Exposure::none;
}

// One step of the real path: a folder entered, or at the end the file.
struct Step {
    std::string path;
    struct stat status;
};

using Chain = std::vector<Step>;

// Real folders found closed to other users, together with every folder above
// them up to / (each the user's or root's, none open to others). Nobody but
// the owners of such a chain (the user, root) can change it, so a folder is
// kept for the process: a later check of a file straight in it reads the
// status of the file alone, where a check costs about a system call a
// component, on every open of a loose file. What the user or root changes in
// a kept chain later is not seen. A folder whose chain holds a folder of the
// user, or one whose group may write, is kept for that effective user only. The 32 folders used last are
// kept, behind one lock; any thread.
struct KnownFolder {
    std::string folder;
    std::optional<uid_t> user;  // set when the chain holds a folder of this user
};

platform::RecentTable<KnownFolder, 32>& known_folders() {
    static platform::RecentTable<KnownFolder, 32> known;
    return known;
}

bool known_folder(const std::string& folder, User& user) {
    return known_folders().use_first(
        [&](const KnownFolder& known) { return known.folder == folder && (!known.user || *known.user == user.id()); },
        [](const KnownFolder&) {});
}

// Keeps the last folder of `chain`, a chain from / found closed. A folder
// of the user's is another user's folder to the next effective user, and a
// group or an access list that lets only the user and root write a folder
// that is not sticky is shared to the next one: such a chain is kept for
// this user only.
void keep_known_folder(const Chain& chain, User& user) {
    std::optional<uid_t> holder;
    for (const Step& step : chain)
        if (step.status.st_uid != 0 || (step.status.st_mode & (S_IWGRP | S_ISVTX)) == S_IWGRP) holder = user.id();
    KnownFolder made{chain.back().path, holder};
    known_folders().keep(
        made, [&made](const KnownFolder& known) { return known.folder == made.folder && known.user == made.user; });
}

// What the resolution of a name met on its way.
struct Walk {
    User user;
    Chain real;  // "/", each folder entered, then what the name names
    int links = 0;
    // The first link of another user, and the first folder another user
    // could change (with what names them).
    std::optional<Step> foreign_link;
    platform::FileExposure folder_finding;
};

void enter(Walk& walk, Step step) {
    walk.real.push_back(std::move(step));
    const Step& entered = walk.real.back();
    if (!S_ISDIR(entered.status.st_mode) || walk.folder_finding.kind != Exposure::none) return;
    walk.folder_finding.kind = folder_exposure(entered.path, entered.status, walk.user, walk.folder_finding);
    walk.folder_finding.culprit = entered.path;
    walk.folder_finding.owner = entered.status.st_uid;
}

// Puts the components of `path` on the stack `pending`, the first on top.
void push_components(std::vector<std::string>& pending, std::string_view path) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) pending.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

// Whether the absolute `path` names its folders plainly: no empty, "." or
// ".." component, so that the text before its last "/" is its folder's real
// name when that folder is known.
bool plain_path(std::string_view path) {
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// What the link at `path` holds, or nullopt.
std::optional<std::string> link_target(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;  // cut
    target.resize(static_cast<std::size_t>(length));
    return target;
}

enum class Reached { something, missing, too_many_links };

// Resolves the absolute name `name` as the kernel does, one component at a
// time, noting every link and folder met. Since the real path is built down
// from /, ".." steps back along it: each folder there was entered before.
Reached resolve(const std::string& name, Walk& walk) {
    std::vector<std::string> pending;
    push_components(pending, name);
    struct stat root;
    if (::lstat("/", &root) != 0) return Reached::missing;
    enter(walk, {"/", root});
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (!S_ISDIR(walk.real.back().status.st_mode)) return Reached::missing;  // a name below a file
        if (part == "..") {
            if (walk.real.size() > 1) walk.real.pop_back();
            continue;
        }
        Step next{joined(walk.real.back().path, part), {}};
        if (::lstat(next.path.c_str(), &next.status) != 0) return Reached::missing;
        if (!S_ISLNK(next.status.st_mode)) {
            enter(walk, std::move(next));
            continue;
        }
        if (++walk.links > max_links) return Reached::too_many_links;
        const std::optional<std::string> target = link_target(next.path);
        if (!target) return Reached::missing;
        if (!walk.foreign_link && !walk.user.trusts(next.status.st_uid)) walk.foreign_link = next;
        if ((*target)[0] == '/') walk.real.resize(1);
        push_components(pending, *target);
    }
    return Reached::something;
}

// Whether the name led to the opened file: else it is no name of it any
// more.
bool same_file(const struct stat& named, const struct stat& opened) {
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The opened file itself, by its owner and then its mode: another user's,
// writable by others, or none (`exposure` names who writes).
Exposure file_itself(const Judged& file, User& user, platform::FileExposure& exposure) {
    if (!user.trusts(file.status.st_uid)) return Exposure::foreign_owner;
    if (others_may_write(file, user, exposure)) return Exposure::writable_by_others;
    return Exposure::none;
}

// A name straight in a known folder: unless it is a link, only the file
// itself is left to judge (`exposure` is set). False for a link: the walk
// then follows it.
bool in_known_folder(const Judged& opened, User& user, platform::FileExposure& exposure) {
    if (!plain_path(exposure.path)) return false;
    std::string folder = folder_of(exposure.path);
    if (!known_folder(folder, user)) return false;
    // Where the open found no link, only the user or root could have put
    // another file under the name since, in a folder closed to others: the
    // name is not looked at again.
    if (!opened.no_link) {
        struct stat named;
        const bool found = ::lstat(exposure.path.c_str(), &named) == 0;
        if (found && S_ISLNK(named.st_mode)) return false;
        if (!found || !same_file(named, opened.status)) {
            exposure.kind = Exposure::replaced;
            return true;
        }
    }
    exposure.folder = std::move(folder);
    exposure.kind = file_itself(opened, user, exposure);
    return true;
}

// The first exposure of what the walk found, in the order of the enum.
Exposure exposure_of(const Judged& file, Walk& walk, platform::FileExposure& exposure) {
    // A link of another user's on the way goes before the file's mode, whose
    // judgement may cost a read of its access list and of the accounts.
    if (walk.foreign_link && walk.user.trusts(file.status.st_uid)) {
        exposure.culprit = walk.foreign_link->path;
        exposure.owner = walk.foreign_link->status.st_uid;
        return Exposure::foreign_link;
    }
    const Exposure itself = file_itself(file, walk.user, exposure);
    if (itself != Exposure::none) return itself;
    if (walk.folder_finding.kind != Exposure::none) {
        // The folder's words, for the file's name.
        platform::FileExposure found = walk.folder_finding;
        found.path = std::move(exposure.path);
        found.folder = std::move(exposure.folder);
        exposure = std::move(found);
    }
    return walk.folder_finding.kind;
}

// Who else may write, in words: "other users", "u2 through an access
// list"; and for a group's write, what follows the rest of the line: " (through
// group staff, which u2 shares)".
struct WritersWords {
    std::string who;
    std::string through;
};

WritersWords writers_words(const platform::FileExposure& exposure) {
    const std::string group = exposure.shared_group ? group_words(*exposure.shared_group) : std::string();
    switch (exposure.route) {
        case WriteRoute::others:
            return {"other users", {}};
        case WriteRoute::group:
            break;
        case WriteRoute::access_list:
            if (!exposure.shared_group)
                return {exposure.writer.empty() ? "other users through an access list that cannot be read"
                                                : exposure.writer + " through an access list",
                        {}};
            if (exposure.group_standing == GroupStanding::unknown_group)
                return {"group " + group + " through an access list, a group that cannot be looked up", {}};
            return {(exposure.writer.empty() ? "other users" : exposure.writer) + " through an access list (group " +
                        group + ")",
                    {}};
    }
    if (exposure.group_standing == GroupStanding::unknown_group)
        return {"other users", " (through group " + group + ", which cannot be looked up)"};
    const std::string sharers = exposure.writer.empty() ? "others share" : exposure.writer + " shares";
    return {"other users", " (through group " + group + ", which " + sharers + ")"};
}

// How the words name the culprit folder: the one that holds the file (or
// the name it was opened by) is "its folder".
std::string folder_words(const platform::FileExposure& exposure) {
    if (exposure.culprit == exposure.folder || exposure.culprit == folder_of(exposure.path))
        return "its folder " + exposure.culprit;
    return "the folder " + exposure.culprit + " on the way to it";
}

platform::FileExposure unchecked(const std::string& path) {
    platform::FileExposure exposure;
    exposure.kind = Exposure::unchecked;
    exposure.path = path;
    return exposure;
}

// The exposure of the opened file `opened`, opened by the POSIX name `path`
// (see descriptor_exposure).
platform::FileExposure exposure_of_opened(const Judged& opened, const std::string& path) {
    platform::FileExposure exposure = unchecked(path);
    exposure.owner = opened.status.st_uid;
    if (path.empty()) return exposure;
    if (path[0] != '/') {
        const std::optional<std::string> current = current_folder();
        if (!current) return exposure;
        exposure.path = joined(*current, path);
    }
    Walk walk;
    if (in_known_folder(opened, walk.user, exposure)) return exposure;
    const Reached reached = resolve(exposure.path, walk);
    if (reached == Reached::too_many_links) return exposure;
    if (reached == Reached::missing || walk.real.size() < 2 || !same_file(walk.real.back().status, opened.status)) {
        exposure.kind = Exposure::replaced;
        return exposure;
    }
    exposure.folder = walk.real[walk.real.size() - 2].path;
    exposure.kind = exposure_of(opened, walk, exposure);
    if (walk.folder_finding.kind == Exposure::none) {
        walk.real.pop_back();
        keep_known_folder(walk.real, walk.user);
    }
    return exposure;
}

}  // namespace

namespace platform {

FileExposure descriptor_exposure(int descriptor, const std::string& path) {
    struct stat opened;
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0) return unchecked(path);
    return exposure_of_opened({opened, descriptor, nullptr, false}, path);
}

FileExposure file_exposure(DWORD_PTR handle) {
    const std::optional<OpenedFile> opened = opened_file(handle);
    if (!opened) return unchecked("");
    return exposure_of_opened({*opened->status, opened->descriptor, nullptr, !opened->through_link}, opened->name);
}

std::string exposure_reason(const FileExposure& exposure) {
    const std::string owner = account_words(exposure.owner) + ", not by you or root";
    const WritersWords writers = writers_words(exposure);
    switch (exposure.kind) {
        case Exposure::none:
            return {};
        case Exposure::foreign_owner:
            return "owned by " + owner;
        case Exposure::foreign_link:
            if (exposure.culprit == exposure.path) return "a symbolic link owned by " + owner;
            return "reached through the symbolic link " + exposure.culprit + ", owned by " + owner;
        case Exposure::writable_by_others:
            return "writable by " + writers.who + writers.through;
        case Exposure::foreign_folder:
            return folder_words(exposure) + " is owned by " + owner;
        case Exposure::open_folder:
            return folder_words(exposure) + " is writable by " + writers.who + " and not sticky" + writers.through;
        case Exposure::replaced:
            return "it was moved or replaced while it was opened";
        case Exposure::unchecked:
            break;
    }
    return "its owner and permissions cannot be read";
}

void report_passed_over(const char* what, const FileExposure& exposure) {
    if (!first_report(exposure.path)) return;
    report_problem(std::string("passed over ") + what + " " + exposure.path + ": " + exposure_reason(exposure));
}

}  // namespace platform
