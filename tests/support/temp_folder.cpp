/*
 * Implements the test helpers. TempFolder makes a unique folder with mkdtemp and removes it
 * recursively when it goes. InFolder records the current directory when made and restores it when
 * it goes. wide and narrow convert test strings through the platform's UTF-16 conversion.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/conv_string.h"

namespace support {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kit_sys_XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the created folder's name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Errors are ignored, so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& relative, std::string_view bytes) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Failures to open or write are not reported.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempFolder::make_folder(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
}

std::u16string TempFolder::z_path(const std::string& relative) const {
    // An empty relative yields the folder itself, not the folder with a trailing separator.
    std::string posix = relative.empty() ? path_.string() : (path_ / relative).string();
    for (char& c : posix) {
        // Only '/' is swapped; backslashes already present stay.
        if (c == '/') c = '\\';
    }
    return u"Z:" + wide(posix);
}

// The other constructors delegate here, so the directory is recorded before any change.
InFolder::InFolder() : previous_(std::filesystem::current_path()) {}

InFolder::InFolder(const std::filesystem::path& folder) : InFolder() { std::filesystem::current_path(folder); }

InFolder::InFolder(const std::filesystem::path& folder, std::error_code& error) : InFolder() {
    // On failure the directory is unchanged, and the destructor still returns to previous_.
    std::filesystem::current_path(folder, error);
}

InFolder::~InFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

InTempFolder::InTempFolder() = default;

// value() throws bad_optional_access for input that does not convert, such as a string with a NUL
// inside.
std::u16string wide(std::string_view utf8) { return platform::utf16_from_utf8(utf8).value(); }

// Gives a fixed placeholder instead of throwing, so a message can always be built.
std::string narrow(std::u16string_view utf16) { return platform::utf8_from_utf16(utf16).value_or("(invalid UTF-16)"); }

}  // namespace support
