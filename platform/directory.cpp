#include "platform/directory.h"

#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/path_mapper.h"
#include "platform/test_hooks.h"

namespace {

struct ReportedDirectory {
    std::mutex mutex;
    std::optional<std::u16string> directory;
};

ReportedDirectory& reported() {
    static ReportedDirectory* const instance = new ReportedDirectory;
    return *instance;
}

// Bytes of the longest POSIX directory worth reading: UTF-8 takes at most
// three bytes per UTF-16 unit, so a longer one has more units than a current
// directory may have and cannot be expressed anyway.
constexpr std::size_t posix_directory_bytes = 3 * platform::max_current_directory_units + 1;

// Writes the directory in the Z: form into `out`; false when it cannot be
// expressed. Everything stays on the stack: this runs on every open through
// the archive layer.
bool current_directory(char16_t (&out)[platform::max_current_directory_units + 1]) {
    // A directory too long for the buffer (ERANGE) cannot be expressed.
    char buffer[posix_directory_bytes];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return false;
    const std::string_view posix(buffer);
    // Anything but an absolute path (Linux reports "(unreachable)/..." for a
    // directory outside the process's root), or a "\" inside a name, would
    // read back as another directory.
    if (posix.empty() || posix[0] != '/' || posix.find('\\') != std::string_view::npos) return false;
    out[0] = u'Z';
    out[1] = u':';
    // Strict; a result that does not fit in the units left is too long.
    if (ConvString(buffer, KIT_CHARCODEFORMAT_UTF8, reinterpret_cast<char*>(out + 2), sizeof out - 2 * sizeof(char16_t),
                   KIT_CHARCODEFORMAT_UTF16LE) < 0)
        return false;
    for (char16_t* c = out + 2; *c != 0; ++c) {
        if (*c == u'/') *c = u'\\';
    }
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
