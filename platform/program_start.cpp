#include "platform/program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/log.h"

namespace {

bool is_open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// The path the link names, read whole however long it is; nullopt when it
// cannot be read as a link.
std::optional<std::string> link_target(const char* link) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link, target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        // readlink cuts without saying so: read again with more room.
        target.resize(target.size() * 2);
    }
}

// The folder part of an absolute path ("/a/b/kelmora" gives "/a/b", and the
// " (deleted)" the system appends to a removed executable's name goes with
// the name); nullopt for a path that is not absolute.
std::optional<std::string> folder_of(const std::string& executable) {
    if (executable.empty() || executable[0] != '/') return std::nullopt;
    const std::size_t last = executable.rfind('/');
    return executable.substr(0, last == 0 ? 1 : last);
}

}  // namespace

namespace platform {

StandardDescriptors open_closed_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (is_open(descriptor)) continue;
        // Every lower standard descriptor is open by now, so the lowest free
        // number, which open takes, is this one.
        if (::open("/dev/null", O_RDWR) < 0) {
            report_problem(std::string("cannot open /dev/null for closed standard descriptor ") +
                           std::to_string(descriptor) + ": " + std::strerror(errno));
            return StandardDescriptors::cannot_open;
        }
    }
    return StandardDescriptors::open;
}

ProgramFolder enter_program_folder() { return enter_folder_of_executable("/proc/self/exe"); }

ProgramFolder enter_folder_of_executable(const char* executable_link) {
    const std::optional<std::string> executable = link_target(executable_link);
    const int link_error = errno;
    const std::optional<std::string> folder = executable ? folder_of(*executable) : std::nullopt;
    if (!folder) {
        const std::string why = executable ? "names no absolute path: " + *executable : std::strerror(link_error);
        report_problem("the program's own folder cannot be found (" + std::string(executable_link) + ": " + why +
                       "); resources are looked for in the current folder");
        return ProgramFolder::not_found;
    }
    if (::chdir(folder->c_str()) != 0) {
        report_problem("cannot enter the program's own folder " + *folder + ": " + std::strerror(errno) +
                       "; resources are looked for in the current folder");
        return ProgramFolder::cannot_enter;
    }
    return ProgramFolder::entered;
}

}  // namespace platform
