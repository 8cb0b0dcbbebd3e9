#include "kit/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Makes path and its missing parents with mode 0700; an error shows later,
// when acquire cannot open the folder, and names it there.
void make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) return;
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

int InstanceLock::acquire(const std::string& path, std::string& message) {
    release();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file is opened inside the folder that was checked, so the folder
    // cannot be swapped between the check and the open.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder_fd < 0) {
        message = "cannot open the lock folder " + folder + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(folder_fd, &status) != 0 || !is_private(status)) {
        message = "the lock folder " + folder + " is not ours alone (another user owns or can write it)";
        ::close(folder_fd);
        return -1;
    }
    const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int open_error = errno;
    ::close(folder_fd);
    if (fd < 0) {
        message = "cannot open the lock file " + path + ": " + std::strerror(open_error);
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        message = "the lock file " + path + " is not ours (another user owns it, or it is not a regular file)";
        ::close(fd);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        message = errno == EWOULDBLOCK ? "another copy of the program is already running (" + path + ")"
                                       : "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    fd_ = fd;
    return 0;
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

std::string lock_path_in(const LockPlaces& places) {
    if (is_absolute(places.runtime_dir) && is_private_folder(places.runtime_dir)) {
        return places.runtime_dir + "/" + lock_name;
    }
    const std::string cache = is_absolute(places.cache_home) ? places.cache_home
                              : is_absolute(places.home)     ? places.home + "/.cache"
                                                             : std::string();
    if (cache.empty()) {
        // No folder of the user's own is known: a path that acquire refuses
        // with a message naming it, rather than one in a shared folder.
        return std::string("~/.cache/kelmora/") + lock_name;
    }
    const std::string folder = cache + "/kelmora";
    make_folders(folder);
    return folder + "/" + lock_name;
}

std::string default_lock_path() { return lock_path_in(lock_places_from_environment()); }

}  // namespace kit
