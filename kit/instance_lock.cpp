#include "kit/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kit {

namespace {

constexpr const char* lock_name = "kelmora.lock";

bool is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// A folder of ours that no one else can write: nobody else can put a file
// in it, or take ours away.
bool is_private(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_private_folder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && is_private(status);
}

// folder + "/" + name, without a doubled slash when folder is "/" (HOME=/).
std::string joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Makes the folder at path (absolute) with mode 0700 unless it is there,
// and only inside a folder that the running user owns. false, with the
// problem naming the folder and the cause in why, when it is not made.
bool make_folder(const std::string& path, std::string& why) {
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const char* const name = path.c_str() + slash + 1;
    if (*name == '\0') return true;  // a doubled slash names no folder of its own
    // The folder is looked for, and made, inside the parent whose owner was
    // checked, whatever is put under the parent's name meanwhile.
    const platform::Descriptor parent_fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd.valid()) {
        why = "cannot make the lock folder " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstatat(parent_fd.get(), name, &status, 0) == 0) return true;  // there already: acquire says if it serves
    if (errno != ENOENT) {
        why = "cannot make the lock folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::fstat(parent_fd.get(), &status) != 0) {
        why = "cannot read the folder " + parent + ": " + std::strerror(errno);
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        why = "no lock folder is made in " + parent + ", which belongs to uid " + std::to_string(status.st_uid) +
              ", not to the running user (uid " + std::to_string(::geteuid()) + ")";
        return false;
    }
    if (::mkdirat(parent_fd.get(), name, 0700) != 0 && errno != EEXIST) {
        why = "cannot make the lock folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Makes path (absolute) and its missing parents, each as make_folder does.
// false, with the problem of the first folder not made in why.
bool make_folders(const std::string& path, std::string& why) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (!make_folder(path.substr(0, slash), why)) return false;
        if (slash == std::string::npos) return true;
    }
}

std::string text_of(const char* value) { return value != nullptr ? value : ""; }

std::string password_home() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return text_of(found->pw_dir);
}

// kelmora/kelmora.lock in the cache folder, whose missing folders are made
// here; or nullopt and why there is none.
std::optional<LockPath> cache_lock_path(const LockPlaces& places, std::string& why) {
    const std::string cache = is_absolute(places.cache_home) ? places.cache_home
                              : is_absolute(places.home)     ? joined(places.home, ".cache")
                                                             : std::string();
    if (cache.empty()) {
        // A folder in a shared place would let another user hold the lock.
        why =
            "no folder of the user's own is known for the lock file (no XDG_RUNTIME_DIR, XDG_CACHE_HOME or "
            "HOME, and no home in the password database)";
        return std::nullopt;
    }
    const std::string folder = joined(cache, "kelmora");
    if (!make_folders(folder, why)) return std::nullopt;
    return LockPath{joined(folder, lock_name)};
}

}  // namespace

InstanceLock::~InstanceLock() { release(); }

LockOutcome InstanceLock::acquire(const std::string& path, std::string& message) {
    release();
    return take(path, message);
}

LockOutcome InstanceLock::acquire(const LockPath& place, std::string& message) {
    release();
    std::string first_problem;
    for (const std::string* path : {&place.path, &place.also}) {
        if (path->empty()) continue;
        std::string problem;
        const LockOutcome outcome = take(*path, problem);
        if (outcome == LockOutcome::refused) {
            release();
            message = problem;
            return LockOutcome::refused;
        }
        if (outcome == LockOutcome::unavailable && first_problem.empty()) first_problem = problem;
    }
    if (held()) return LockOutcome::held;
    message = first_problem;
    return LockOutcome::unavailable;
}

LockOutcome InstanceLock::take(const std::string& path, std::string& message) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file is opened inside the folder that was checked, so the folder
    // cannot be swapped between the check and the open. A link to the
    // folder is followed: what counts is the folder it leads to, which the
    // check below sees, as lock_path_in's choice did.
    const platform::Descriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd.valid()) {
        message = "cannot open the lock folder " + folder + ": " + std::strerror(errno);
        return LockOutcome::unavailable;
    }
    struct stat status {};
    if (::fstat(folder_fd.get(), &status) != 0) {
        message = "cannot read the lock folder " + folder + ": " + std::strerror(errno);
        return LockOutcome::unavailable;
    }
    if (!is_private(status)) {
        message = "the lock folder " + folder + " is not ours alone (another user owns or can write it)";
        return LockOutcome::unavailable;
    }
    platform::Descriptor fd(
        ::openat(folder_fd.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    const int open_error = errno;
    // Whose the file is counts also when it cannot be opened: another
    // user's file of mode 0600 refuses the open, and its owner may hold it.
    const bool known = !fd.valid() ? ::fstatat(folder_fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                                   : ::fstat(fd.get(), &status) == 0;
    const bool others_file = known && S_ISREG(status.st_mode) && status.st_uid != ::geteuid();
    if (others_file) {
        message = "the lock file " + path + " is not ours (another user owns it, and may hold it)";
        return LockOutcome::refused;
    }
    if (!fd.valid()) {
        message = "cannot make the lock file " + path + ": " + std::strerror(open_error);
        return LockOutcome::unavailable;
    }
    if (!known || !S_ISREG(status.st_mode)) {
        message = "the lock file " + path + " is not a regular file";
        return LockOutcome::unavailable;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int lock_error = errno;
        if (lock_error == EWOULDBLOCK) {
            message = "another copy of the program is already running (" + path + ")";
            return LockOutcome::refused;
        }
        message = "cannot lock " + path + ": " + std::strerror(lock_error);
        return LockOutcome::unavailable;
    }
    fds_.push_back(std::move(fd));
    return LockOutcome::held;
}

void InstanceLock::release() {
    fds_.clear();  // closing drops the flock
}

LockPlaces lock_places_from_environment() {
    LockPlaces places{text_of(std::getenv("XDG_RUNTIME_DIR")), text_of(std::getenv("XDG_CACHE_HOME")),
                      text_of(std::getenv("HOME"))};
    if (!is_absolute(places.home)) places.home = password_home();
    return places;
}

std::optional<LockPath> lock_path_in(const LockPlaces& places, std::string& why) {
    std::optional<LockPath> in_cache = cache_lock_path(places, why);
    if (is_absolute(places.runtime_dir) && is_private_folder(places.runtime_dir)) {
        why.clear();  // the cache folder's problem only matters when it was the one place
        return LockPath{joined(places.runtime_dir, lock_name), in_cache ? in_cache->path : std::string()};
    }
    return in_cache;
}

std::optional<LockPath> default_lock_path(std::string& why) {
    return lock_path_in(lock_places_from_environment(), why);
}

}  // namespace kit
