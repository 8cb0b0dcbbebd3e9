// The program's own small files, read straight from disk rather than through
// the stream-function table: the settings belong to the user, so no archive
// may stand in for them, and their name is taken exactly as written. Another
// user's settings would change the drill as much as their archive would, so
// the file passes the same check.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kit/api/kit.h"
#include "platform/file.h"
#include "platform/file_exposure.h"

namespace kit {
namespace {

// Whether the file open at `descriptor` may be read; one line when not.
bool trusted(int descriptor, const char* path) {
    const platform::FileExposure exposure = platform::descriptor_exposure(descriptor, path);
    if (exposure.kind == platform::Exposure::none) return true;
    platform::report_passed_over("file", exposure);
    return false;
}

}  // namespace

int read_file_start(const char* path, char* buffer, int capacity) {
    if (path == nullptr || buffer == nullptr || capacity < 0) return -1;
    const platform::Descriptor descriptor = platform::open_regular_file(path);
    if (!descriptor.valid() || !trusted(descriptor.get(), path)) return -1;
    int done = 0;
    while (done < capacity) {
        const ssize_t got = ::read(descriptor.get(), buffer + done, static_cast<std::size_t>(capacity - done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<int>(got);
    }
    return done;
}

}  // namespace kit
