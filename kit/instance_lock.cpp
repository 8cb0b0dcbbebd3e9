#include "kit/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kit {

InstanceLock::~InstanceLock() { release(); }

int InstanceLock::acquire(const std::string& path, std::string& message) {
    release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        message = "cannot open the lock file " + path + ": " + std::strerror(errno);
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

std::string default_lock_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/kelmora.lock";
    return "/tmp/kelmora-" + std::to_string(::getuid()) + ".lock";
}

}  // namespace kit
