// The trust check: owners, modes and folders of an opened plain file, and
// of every link and folder on the way to it, found by resolving its name one
// component at a time.
#include "platform/file_exposure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/path_mapper.h"
#include "platform/recent_table.h"

namespace {

using platform::Exposure;
using platform::GroupStanding;

// The kernel's own limit on the links one resolution follows.
constexpr int max_links = 40;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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

// The name of the account `uid`, or nullopt when it cannot be looked up.
std::optional<std::string> account_name(uid_t uid) {
    std::vector<char> buffer(account_record_bytes);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
    return std::string(entry.pw_name);
}

enum class Members { only_the_owner, others, unknown_group };

// Whether the group lists a member other than `owner_name`.
Members members_of(gid_t group, const std::string& owner_name) {
    std::vector<char> buffer(account_record_bytes);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return Members::unknown_group;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (owner_name != *member) return Members::others;
    return Members::only_the_owner;
}

// Whether an account other than `owner` has `group` as its primary group
// (true too when an account cannot be read). The account list is one stream
// for the whole process, so the walk holds a lock.
bool primary_group_of_another(gid_t group, uid_t owner) {
    static std::mutex walk;
    std::lock_guard lock(walk);
    std::vector<char> buffer(account_record_bytes);
    struct passwd entry;
    struct passwd* found = nullptr;
    bool another = false;
    ::setpwent();
    for (;;) {
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ENOENT) break;
        if (error != 0 || found == nullptr || (entry.pw_gid == group && entry.pw_uid != owner)) {
            another = true;
            break;
        }
    }
    ::endpwent();
    return another;
}

// Why `group` is not the private group of `owner` (umask 002 with a group
// per user, where the owner alone writes through it); nullopt when it is.
// Kept simple: the group's member list and every account's primary group
// are all that is looked at.
std::optional<GroupStanding> group_standing(gid_t group, uid_t owner) {
    const std::optional<std::string> name = account_name(owner);
    if (!name) return GroupStanding::unknown_owner;
    switch (members_of(group, *name)) {
        case Members::unknown_group:
            return GroupStanding::unknown_group;
        case Members::others:
            return GroupStanding::shared;
        case Members::only_the_owner:
            break;
    }
    if (primary_group_of_another(group, owner)) return GroupStanding::shared;
    return std::nullopt;
}

// Whether users other than the owner may write through the mode: o+w, or
// g+w for a group that is not the owner's own (then named in `exposure`).
bool others_may_write(const struct stat& status, platform::FileExposure& exposure) {
    if ((status.st_mode & S_IWOTH) != 0) return true;
    if ((status.st_mode & S_IWGRP) == 0) return false;
    const std::optional<GroupStanding> standing = group_standing(status.st_gid, status.st_uid);
    if (!standing) return false;
    exposure.shared_group = status.st_gid;
    exposure.group_standing = *standing;
    return true;
}

// What another user could do to a folder passed through: own it (and so
// change it at will), or add, rename and remove its entries. The sticky bit
// lets only an entry's owner rename or remove it, so nothing of ours can be
// replaced there (as in /tmp).
Exposure folder_exposure(const struct stat& folder, User& user, platform::FileExposure& exposure) {
    if (!user.trusts(folder.st_uid)) return Exposure::foreign_folder;
    if ((folder.st_mode & S_ISVTX) == 0 && others_may_write(folder, exposure)) return Exposure::open_folder;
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
// user is kept for that effective user only. The 32 folders used last are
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

// Keeps the last folder of `chain`, a chain from / found closed.
void keep_known_folder(const Chain& chain, User& user) {
    std::optional<uid_t> holder;
    for (const Step& step : chain)
        if (step.status.st_uid != 0) holder = user.id();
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
    platform::FileExposure folder_finding{Exposure::none, {}, {}, {}, 0, std::nullopt, GroupStanding::shared};
};

void enter(Walk& walk, Step step) {
    walk.real.push_back(std::move(step));
    const Step& entered = walk.real.back();
    if (!S_ISDIR(entered.status.st_mode) || walk.folder_finding.kind != Exposure::none) return;
    walk.folder_finding.kind = folder_exposure(entered.status, walk.user, walk.folder_finding);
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

// A name straight in a known folder: unless it is a link, only the file
// itself is left to judge, by its owner and then its mode (`exposure` is
// set). False for a link: the walk then follows it.
bool in_known_folder(const struct stat& opened, User& user, platform::FileExposure& exposure) {
    if (!plain_path(exposure.path)) return false;
    std::string folder = folder_of(exposure.path);
    if (!known_folder(folder, user)) return false;
    struct stat named;
    const bool found = ::lstat(exposure.path.c_str(), &named) == 0;
    if (found && S_ISLNK(named.st_mode)) return false;
    if (!found || !same_file(named, opened)) {
        exposure.kind = Exposure::replaced;
        return true;
    }
    exposure.folder = std::move(folder);
    if (!user.trusts(opened.st_uid)) {
        exposure.kind = Exposure::foreign_owner;
    } else if (others_may_write(opened, exposure)) {
        exposure.kind = Exposure::writable_by_others;
    } else {
        exposure.kind = Exposure::none;
    }
    return true;
}

// The first exposure of what the walk found, in the order of the enum.
Exposure exposure_of(const struct stat& file, Walk& walk, platform::FileExposure& exposure) {
    if (!walk.user.trusts(file.st_uid)) return Exposure::foreign_owner;
    if (walk.foreign_link) {
        exposure.culprit = walk.foreign_link->path;
        exposure.owner = walk.foreign_link->status.st_uid;
        return Exposure::foreign_link;
    }
    if (others_may_write(file, exposure)) return Exposure::writable_by_others;
    const platform::FileExposure& found = walk.folder_finding;
    if (found.kind != Exposure::none) {
        exposure.culprit = found.culprit;
        exposure.owner = found.owner;
        exposure.shared_group = found.shared_group;
        exposure.group_standing = found.group_standing;
    }
    return found.kind;
}

std::string through_group(const platform::FileExposure& exposure) {
    if (!exposure.shared_group) return {};
    const std::string group = " (through group " + std::to_string(*exposure.shared_group);
    switch (exposure.group_standing) {
        case GroupStanding::shared:
            break;
        case GroupStanding::unknown_group:
            return group + ", which cannot be looked up)";
        case GroupStanding::unknown_owner:
            return group + ", whose owner uid " + std::to_string(exposure.owner) + " cannot be looked up)";
    }
    return group + ", which others share)";
}

// How the words name the culprit folder: the one that holds the file (or
// the name it was opened by) is "its folder".
std::string folder_words(const platform::FileExposure& exposure) {
    if (exposure.culprit == exposure.folder || exposure.culprit == folder_of(exposure.path))
        return "its folder " + exposure.culprit;
    return "the folder " + exposure.culprit + " on the way to it";
}

platform::FileExposure unchecked(const std::string& path) {
    return {Exposure::unchecked, path, {}, {}, 0, std::nullopt, GroupStanding::shared};
}

// The exposure of the file of status `opened`, opened by the POSIX name
// `path` (see descriptor_exposure).
platform::FileExposure exposure_of_opened(const struct stat& opened, const std::string& path) {
    platform::FileExposure exposure = unchecked(path);
    exposure.owner = opened.st_uid;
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
    if (reached == Reached::missing || walk.real.size() < 2 || !same_file(walk.real.back().status, opened)) {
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
    return exposure_of_opened(opened, path);
}

FileExposure file_exposure(DWORD_PTR handle, const char16_t* path) {
    const struct stat* opened = opened_status(handle);
    const std::optional<std::string> written = path != nullptr ? posix_path(path) : std::nullopt;
    if (opened == nullptr || !written) return unchecked(written.value_or(""));
    FileExposure exposure = exposure_of_opened(*opened, *written);
    if (exposure.kind != Exposure::replaced) return exposure;
    // Missing as written, the open looked the name up with a to z folded.
    const std::optional<std::string> resolved = resolve_path(*written);
    if (!resolved || *resolved == *written) return exposure;
    return exposure_of_opened(*opened, *resolved);
}

std::string exposure_reason(const FileExposure& exposure) {
    const std::string owner = "uid " + std::to_string(exposure.owner) + ", not by you or root";
    switch (exposure.kind) {
        case Exposure::none:
            return {};
        case Exposure::foreign_owner:
            return "owned by " + owner;
        case Exposure::foreign_link:
            if (exposure.culprit == exposure.path) return "a symbolic link owned by " + owner;
            return "reached through the symbolic link " + exposure.culprit + ", owned by " + owner;
        case Exposure::writable_by_others:
            return "writable by other users" + through_group(exposure);
        case Exposure::foreign_folder:
            return folder_words(exposure) + " is owned by " + owner;
        case Exposure::open_folder:
            return folder_words(exposure) + " is writable by other users and not sticky" + through_group(exposure);
        case Exposure::replaced:
            return "it was moved or replaced while it was opened";
        case Exposure::unchecked:
            break;
    }
    return "its owner and permissions cannot be read";
}

std::string passed_over_line(const char* what, const FileExposure& exposure) {
    return std::string("passed over ") + what + " " + exposure.path + ": " + exposure_reason(exposure);
}

}  // namespace platform
