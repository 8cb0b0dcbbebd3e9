#include "platform/directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charcode.h"
#include "platform/conv_string.h"
#include "platform/file.h"
#include "platform/instruments.h"
#include "platform/log.h"
#include "platform/path_mapper.h"

namespace {

struct ReportedDirectory {
    std::mutex mutex;
    std::optional<std::u16string> directory;
};

ReportedDirectory& reported() {
    static ReportedDirectory* const instance = new ReportedDirectory;
    return *instance;
}

std::string too_long_reason() {
    return "longer than " + std::to_string(platform::max_current_directory_units) + " UTF-16 units as a full path";
}

// Bytes of the longest POSIX directory worth reading: UTF-8 takes at most
// three bytes per UTF-16 unit (a byte that is not UTF-8 takes one unit), so a
// longer one has more units than a current directory may have and cannot be
// expressed anyway.
constexpr std::size_t posix_directory_bytes = 3 * platform::max_current_directory_units + 1;

// One stderr line on why the current directory reads as empty: every full
// path made against it is then empty too, so no archive is found there and
// the program would otherwise only report its resources missing. The
// directory is read on every open, so the line is said once for as long as
// it stays the same.
void say_not_expressed(std::string_view folder, std::string_view reason) {
    static std::mutex mutex;
    static std::string last_line;
    std::string line = "current folder ";
    line.append(folder);
    line += ": ";
    line.append(reason);
    line += "; no archive is looked for there";
    std::lock_guard lock(mutex);
    if (line == last_line) return;
    platform::report_problem(line);
    last_line = std::move(line);
}

// A directory that getcwd could not give in posix_directory_bytes: named
// whole in the line when the system can give it at all.
void say_not_read(int error) {
    if (error != ERANGE) {
        say_not_expressed("(unknown)", std::string("cannot be read: ") + std::strerror(error));
        return;
    }
    const std::unique_ptr<char, void (*)(void*)> whole(::getcwd(nullptr, 0), std::free);
    say_not_expressed(whole ? whole.get() : "(unknown)", too_long_reason());
}

// Writes the directory in the Z: form into `out`; false when it cannot be
// expressed, after saying why. Everything stays on the stack but the
// converted name: this runs on every open through the archive layer.
bool current_directory(char16_t (&out)[platform::max_current_directory_units + 1]) {
    char buffer[posix_directory_bytes];
    if (::getcwd(buffer, sizeof buffer) == nullptr) {
        say_not_read(errno);
        return false;
    }
    const std::string_view posix(buffer);
    // Anything but an absolute path (Linux reports "(unreachable)/..." for a
    // directory outside the process's root) would read back as another
    // directory.
    if (posix.empty() || posix[0] != '/') {
        say_not_expressed(posix, "outside the process's root");
        return false;
    }
    // Any bytes convert (platform/conv_string.h), a 0x5C byte as part of its
    // name; the result must fit after the drive.
    const std::optional<std::u16string> wide = platform::utf16_from_disk(posix);
    if (!wide || wide->size() + 2 > platform::max_current_directory_units) {
        say_not_expressed(posix, too_long_reason());
        return false;
    }
    out[0] = u'Z';
    out[1] = u':';
    std::size_t at = 2;
    for (const char16_t unit : *wide) out[at++] = unit == u'/' ? u'\\' : unit;
    out[at] = 0;
    return true;
}

}  // namespace

int _WGETCWD(char16_t* buffer, std::size_t buffer_bytes) {
    if (buffer == nullptr || buffer_bytes < sizeof(char16_t)) return -1;
    {
        ReportedDirectory& r = reported();
        std::lock_guard lock(r.mutex);
        if (r.directory) {
            const int copied = _WCSCPY_S(buffer, buffer_bytes, r.directory->c_str());
            return r.directory->empty() || copied != 0 ? -1 : 0;
        }
    }
    char16_t directory[platform::max_current_directory_units + 1];
    if (!current_directory(directory)) {
        buffer[0] = 0;
        return -1;
    }
    return _WCSCPY_S(buffer, buffer_bytes, directory) != 0 ? -1 : 0;
}

int _WCHDIR(const char16_t* path) {
    if (path == nullptr) return -1;
    const std::u16string_view view(path);
    if (view.size() > platform::max_current_directory_units) return -1;
    const std::optional<std::string> posix = platform::map_path(view);
    if (!posix) return -1;
    return ::chdir(posix->c_str()) == 0 ? 0 : -1;
}

int ReadOnlyFileAccessChDir(const char16_t* path) { return _WCHDIR(path); }

int ReadOnlyFileAccessGetDir(char16_t* buffer) {
    return _WGETCWD(buffer, (platform::max_current_directory_units + 1) * sizeof(char16_t));
}

int ReadOnlyFileAccessGetDirS(char16_t* buffer, std::uint32_t buffer_bytes) { return _WGETCWD(buffer, buffer_bytes); }

namespace platform::test {

void set_reported_current_directory(const char16_t* directory) {
    ReportedDirectory& r = reported();
    std::lock_guard lock(r.mutex);
    if (directory == nullptr) {
        r.directory.reset();
    } else {
        r.directory = std::u16string(directory);
    }
}

}  // namespace platform::test
