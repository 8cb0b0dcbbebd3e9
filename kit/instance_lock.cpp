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

// Makes path and its missing parents with mode 0700. Empty, or the problem
// naming the first folder that could not be made and mkdir's error.
std::string make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot make the lock folder " + folder + ": " + std::strerror(errno);
        }
        if (slash == std::string::npos) return {};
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

}  // namespace

InstanceLock::~InstanceLock() { release(); }

LockOutcome InstanceLock::acquire(const std::string& path, std::string& message) {
    release();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file is opened inside the folder that was checked, so the folder
    // cannot be swapped between the check and the open. A link to the
    // folder is followed: what counts is the folder it leads to, which the
    // check below sees, as lock_path_in's choice did.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        message = "cannot open the lock folder " + folder + ": " + std::strerror(errno);
        return LockOutcome::unavailable;
    }
    struct stat status {};
    if (::fstat(folder_fd, &status) != 0) {
        message = "cannot read the lock folder " + folder + ": " + std::strerror(errno);
        ::close(folder_fd);
        return LockOutcome::unavailable;
    }
    if (!is_private(status)) {
        message = "the lock folder " + folder + " is not ours alone (another user owns or can write it)";
        ::close(folder_fd);
        return LockOutcome::unavailable;
    }
    const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int open_error = errno;
    // Whose the file is counts also when it cannot be opened: another
    // user's file of mode 0600 refuses the open, and its owner may hold it.
    const bool known =
        fd < 0 ? ::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 : ::fstat(fd, &status) == 0;
    const bool others_file = known && S_ISREG(status.st_mode) && status.st_uid != ::geteuid();
    ::close(folder_fd);
    if (others_file) {
        message = "the lock file " + path + " is not ours (another user owns it, and may hold it)";
        if (fd >= 0) ::close(fd);
        return LockOutcome::refused;
    }
    if (fd < 0) {
        message = "cannot make the lock file " + path + ": " + std::strerror(open_error);
        return LockOutcome::unavailable;
    }
    if (!known || !S_ISREG(status.st_mode)) {
        message = "the lock file " + path + " is not a regular file";
        ::close(fd);
        return LockOutcome::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lock_error = errno;
        ::close(fd);
        if (lock_error == EWOULDBLOCK) {
            message = "another copy of the program is already running (" + path + ")";
            return LockOutcome::refused;
        }
        message = "cannot lock " + path + ": " + std::strerror(lock_error);
        return LockOutcome::unavailable;
    }
    fd_ = fd;
    return LockOutcome::held;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing drops the flock
        fd_ = -1;
    }
}

LockPlaces lock_places_from_environment() {
    LockPlaces places{text_of(std::getenv("XDG_RUNTIME_DIR")), text_of(std::getenv("XDG_CACHE_HOME")),
                      text_of(std::getenv("HOME"))};
    if (!is_absolute(places.home)) places.home = password_home();
    return places;
}

LockPath lock_path_in(const LockPlaces& places) {
    if (is_absolute(places.runtime_dir) && is_private_folder(places.runtime_dir)) {
        return {joined(places.runtime_dir, lock_name), {}};
    }
    const std::string cache = is_absolute(places.cache_home) ? places.cache_home
                              : is_absolute(places.home)     ? joined(places.home, ".cache")
                                                             : std::string();
    if (cache.empty()) {
        // A folder in a shared place would let another user hold the lock.
        return {{},
                "no folder of the user's own is known for the lock file (no XDG_RUNTIME_DIR, XDG_CACHE_HOME or "
                "HOME, and no home in the password database)"};
    }
    const std::string folder = joined(cache, "kelmora");
    std::string problem = make_folders(folder);
    if (!problem.empty()) return {{}, std::move(problem)};
    return {joined(folder, lock_name), {}};
}

LockPath default_lock_path() { return lock_path_in(lock_places_from_environment()); }

}  // namespace kit
