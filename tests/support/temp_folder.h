// A fresh folder under the system's temporary directory for one test,
// removed with everything in it at the end; and small helpers that build
// files in it and name them in the archive layer's Z: form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// UTF-8 to UTF-16 for building test paths (ASCII and valid UTF-8 only).
std::u16string wide(std::string_view utf8);
// UTF-16 to UTF-8 for messages.
std::string narrow(std::u16string_view utf16);

}  // namespace support
