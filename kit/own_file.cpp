// The program's own small files, read straight from disk rather than through
// the stream-function table: the settings belong to the user, so no archive
// may stand in for them, and their name is taken exactly as written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/kit.h"

namespace kit {
namespace {

// A descriptor for reading the regular file at path, or -1. O_NONBLOCK keeps
// the open of a FIFO from waiting for a writer (it changes nothing for a
// regular file's reads); the type is checked on the descriptor itself, so
// nothing can swap the file in between.
int open_regular(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return -1;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

int read_file_start(const char* path, char* buffer, int capacity) {
    if (path == nullptr || buffer == nullptr || capacity < 0) return -1;
    const int descriptor = open_regular(path);
    if (descriptor < 0) return -1;
    int done = 0;
    while (done < capacity) {
        const ssize_t got = ::read(descriptor, buffer + done, static_cast<std::size_t>(capacity - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            done = -1;
            break;
        }
        if (got == 0) break;
        done += static_cast<int>(got);
    }
    ::close(descriptor);
    return done;
}

}  // namespace kit
