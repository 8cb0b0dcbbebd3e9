// The trust check: owners, modes and folders of an opened plain file, and
// the names (links, real folders) that led to it.
#include "platform/file_exposure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/path_mapper.h"

namespace {

// The folder that holds the file at a POSIX path.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The name the file at a POSIX path has in its folder.
std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The path with every link and "." or ".." resolved, or nullopt.
std::optional<std::string> real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The name of the file open at `descriptor` as the kernel keeps it, every
// link and folder resolved. A file whose name was removed or renamed over
// since the open keeps the name it had, which the kernel marks with
// " (deleted)": the mark is dropped, as the folder is what counts. nullopt
// when it cannot be read, or is no path of this process's file tree.
std::optional<std::string> opened_name(int descriptor, const struct stat& status) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    std::string name(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link, name.data(), name.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) return std::nullopt;  // cut
    name.resize(static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (status.st_nlink == 0 && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    if (name.empty() || name[0] != '/') return std::nullopt;
    return name;
}

bool owned_by_user_or_root(uid_t owner) { return owner == ::geteuid() || owner == 0; }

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

// Whether the group lists no member but `owner_name`; false when it cannot
// be looked up.
bool lists_only(gid_t group, const std::string& owner_name) {
    std::vector<char> buffer(account_record_bytes);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        if (owner_name != *member) return false;
    return true;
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

// Whether `group` is the private group of `owner`, who alone can then write
// through it (umask 002 with a group per user). Kept simple: the group's
// member list and every account's primary group are all that is looked at.
bool private_group(gid_t group, uid_t owner) {
    const std::optional<std::string> name = account_name(owner);
    return name && lists_only(group, *name) && !primary_group_of_another(group, owner);
}

// Whether users other than the owner may write through the mode: o+w, or
// g+w for a group that is not the owner's own (then named in shared_group).
bool others_may_write(const struct stat& status, std::optional<std::uint32_t>& shared_group) {
    if ((status.st_mode & S_IWOTH) != 0) return true;
    if ((status.st_mode & S_IWGRP) == 0 || private_group(status.st_gid, status.st_uid)) return false;
    shared_group = status.st_gid;
    return true;
}

// Whether others may add, rename and remove entries of a folder. The sticky
// bit lets only an entry's owner rename or remove it, so a file of ours
// cannot be replaced there (as in /tmp).
bool open_folder(const struct stat& folder, std::optional<std::uint32_t>& shared_group) {
    return (folder.st_mode & S_ISVTX) == 0 && others_may_write(folder, shared_group);
}

// What was found of the opened file and the name that led to it.
struct Findings {
    struct stat file;
    struct stat folder;  // the real folder that holds the file
    // When the name is a symbolic link to the file: the link, and its folder.
    std::optional<struct stat> link;
    struct stat link_folder;
    std::string link_folder_name;
};

// The first exposure of the findings, in the order of the enum; the owner
// or folder its words name are set in `exposure`.
platform::Exposure exposure_of(const Findings& found, platform::FileExposure& exposure) {
    if (!owned_by_user_or_root(found.file.st_uid)) return platform::Exposure::foreign_owner;
    if (found.link && !owned_by_user_or_root(found.link->st_uid)) {
        exposure.owner = found.link->st_uid;
        return platform::Exposure::foreign_link;
    }
    if (others_may_write(found.file, exposure.shared_group)) return platform::Exposure::writable_by_others;
    if (open_folder(found.folder, exposure.shared_group)) return platform::Exposure::open_folder;
    if (found.link && open_folder(found.link_folder, exposure.shared_group)) {
        exposure.folder = found.link_folder_name;
        return platform::Exposure::open_folder;
    }
    return platform::Exposure::none;
}

std::string through_group(const platform::FileExposure& exposure) {
    if (!exposure.shared_group) return {};
    return " (through group " + std::to_string(*exposure.shared_group) + ", which others share)";
}

}  // namespace

namespace platform {

FileExposure file_exposure(DWORD_PTR handle, const char16_t* path) {
    FileExposure exposure{Exposure::unchecked, {}, {}, 0, std::nullopt};
    std::optional<std::string> disk = path != nullptr ? map_path(path) : std::nullopt;
    if (!disk && path != nullptr) disk = posix_path(path);
    if (disk) {
        exposure.path = *disk;
        exposure.folder = folder_of(*disk);
    }
    const int descriptor = file_descriptor(handle);
    Findings found{};
    if (descriptor < 0 || ::fstat(descriptor, &found.file) != 0) return exposure;
    exposure.owner = found.file.st_uid;
    if (!disk) return exposure;
    const std::optional<std::string> opened = opened_name(descriptor, found.file);
    const std::optional<std::string> name_folder = real_path(folder_of(*disk));
    if (!opened || !name_folder) return exposure;
    exposure.folder = folder_of(*opened);
    if (::stat(exposure.folder.c_str(), &found.folder) != 0) return exposure;
    // The opened file lies elsewhere than the name (its folders resolved)
    // says: the name is a link to it. Anything else there now (the name
    // moved on since the open) cannot be judged.
    if (*opened != joined(*name_folder, base_of(*disk))) {
        struct stat link;
        if (::lstat(disk->c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
            ::stat(name_folder->c_str(), &found.link_folder) != 0)
            return exposure;
        found.link = link;
        found.link_folder_name = *name_folder;
    }
    exposure.kind = exposure_of(found, exposure);
    return exposure;
}

std::string exposure_reason(const FileExposure& exposure) {
    switch (exposure.kind) {
        case Exposure::none:
            return {};
        case Exposure::foreign_owner:
            return "owned by uid " + std::to_string(exposure.owner) + ", not by you or root";
        case Exposure::foreign_link:
            return "a symbolic link owned by uid " + std::to_string(exposure.owner) + ", not by you or root";
        case Exposure::writable_by_others:
            return "writable by other users" + through_group(exposure);
        case Exposure::open_folder:
            return "its folder " + exposure.folder + " is writable by other users and not sticky" +
                   through_group(exposure);
        case Exposure::unchecked:
            break;
    }
    return "its owner and permissions cannot be read";
}

}  // namespace platform
