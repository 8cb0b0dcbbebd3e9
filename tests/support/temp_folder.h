// A fresh folder under the system's temporary directory for one test,
// removed with everything in it at the end; small helpers that build files
// in it and name them in the archive layer's Z: form; and the one way a test
// enters a folder and comes back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes bytes to the file at relative, making its folders.
    void write(const std::string& relative, std::string_view bytes) const;
    void make_folder(const std::string& relative) const;

    // The Z: form of relative (or of the folder itself), e.g. Z:\tmp\x\a.
    std::u16string z_path(const std::string& relative = "") const;

private:
    std::filesystem::path path_;
};

// Enters a folder and comes back: the current directory of the moment it is
// made is entered again when it goes, whatever the scope entered between
// (a test may change directories freely inside it). Quietly, since a test
// whose folder went away has failed already.
class InFolder {
public:
    // Only comes back.
    InFolder();
    // Enters folder; throws std::filesystem::filesystem_error when it cannot.
    explicit InFolder(const std::filesystem::path& folder);
    // Enters folder; error says why it could not, the directory then unchanged.
    InFolder(const std::filesystem::path& folder, std::error_code& error);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// A fresh TempFolder that is the current directory while it lives: it is
// left before it is removed.
class InTempFolder : public TempFolder {
public:
    // Provided, so that a const member of this type needs no initializer.
    InTempFolder();

private:
    InFolder in_{path()};
};

// UTF-8 to UTF-16 for building test paths (ASCII and valid UTF-8 only).
std::u16string wide(std::string_view utf8);
// UTF-16 to UTF-8 for messages.
std::string narrow(std::u16string_view utf16);

}  // namespace support
