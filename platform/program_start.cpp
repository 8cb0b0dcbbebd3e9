#include "platform/program_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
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

// dl_iterate_phdr's callback: the address where the first loaded segment of
// the first object listed, the main program, lies.
int first_segment_of_main_program(dl_phdr_info* object, std::size_t, void* address) {
    for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
        if (object->dlpi_phdr[i].p_type == PT_LOAD) {
            *static_cast<std::uintptr_t*>(address) = object->dlpi_addr + object->dlpi_phdr[i].p_vaddr;
            break;
        }
    }
    return 1;  // the main program alone
}

// Whether name, an entry of /proc/self/map_files ("<start>-<end>" in hex),
// is the range that holds address.
bool range_holds(const char* name, std::uintptr_t address) {
    const char* const end_of_name = name + std::strlen(name);
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    const auto [after_start, start_error] = std::from_chars(name, end_of_name, start, 16);
    if (start_error != std::errc() || after_start == end_of_name || *after_start != '-') return false;
    const auto [after_end, end_error] = std::from_chars(after_start + 1, end_of_name, end, 16);
    return end_error == std::errc() && after_end == end_of_name && start <= address && address < end;
}

// The link that names the program's own file. /proc/self/exe names the file
// the kernel started, which is the dynamic loader when the program is
// started through it ("ld-linux-x86-64.so.2 path/to/kelmora", the way round
// a noexec mount); the mapping of the main program's first segment names
// the program's file however it was started, and as the kernel opened it
// (whatever name it was given, and whatever has since been renamed). Where
// no mapping is listed (a kernel or sandbox without map_files),
// /proc/self/exe, which is right whenever the kernel started the program.
std::string program_file_link() {
    std::uintptr_t first_segment = 0;
    ::dl_iterate_phdr(first_segment_of_main_program, &first_segment);
    const std::string mappings = "/proc/self/map_files";
    DIR* listing = ::opendir(mappings.c_str());
    if (listing == nullptr) return "/proc/self/exe";
    std::string link = "/proc/self/exe";
    while (const dirent* entry = ::readdir(listing)) {
        if (range_holds(entry->d_name, first_segment)) {
            link = mappings + "/" + entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return link;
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

ProgramFolder enter_program_folder() { return enter_folder_of_executable(program_file_link().c_str()); }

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
