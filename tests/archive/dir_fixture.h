// A fixture for the directory-layer tests: each test works in a temporary
// folder of its own, made the current directory, because the layer's cache
// and tables are never reset (and each test case runs in its own process).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/writer.h"
#include "tests/support/temp_folder.h"

namespace arc::test {

// The tests write their archives with the product writer.
using namespace arc::writer;

inline std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

inline ArchiveEntry entry(const std::string& path, std::vector<std::uint8_t> contents, bool compress = false) {
    ArchiveEntry made;
    made.path = path;
    made.contents = std::move(contents);
    made.compress = compress;
    return made;
}

// n bytes of a pattern that does not repeat every 12 bytes (the key length).
inline std::vector<std::uint8_t> pattern_bytes(std::size_t n, unsigned seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// Everything left in an open stream, read through the directory layer.
inline std::vector<std::uint8_t> read_rest(std::uintptr_t handle) {
    std::int64_t at = ARC_DIR_Tell(handle);
    ARC_DIR_Seek(handle, 0, 2);
    std::int64_t size = ARC_DIR_Tell(handle);
    ARC_DIR_Seek(handle, at, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - at));
    if (!bytes.empty()) {
        EXPECT_EQ(ARC_DIR_Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1, handle), 1u);
    }
    return bytes;
}

// Opens, reads whole and closes a file through the directory layer; empty
// with `opened` false when it does not open.
inline std::vector<std::uint8_t> load(const char16_t* path, bool* opened = nullptr) {
    std::uintptr_t handle = ARC_DIR_Open(path, 0, 1, 0);
    if (opened != nullptr) *opened = handle != 0;
    if (handle == 0) return {};
    std::vector<std::uint8_t> bytes = read_rest(handle);
    EXPECT_EQ(ARC_DIR_Close(handle), 0);
    return bytes;
}

class DirFolder : public testing::Test {
protected:
    void SetUp() override {
        // Archives in a folder or file that others may write are passed over,
        // so what the test makes must not be, whatever umask it inherited.
        // The folder itself is open to reading, as a user's game folder is, so
        // that a case run as another user can walk into it.
        ::umask(022);
        std::filesystem::permissions(folder(), std::filesystem::perms(0755));
    }

    const std::filesystem::path& folder() const { return folder_.path(); }

    void put_file(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::path path = folder() / relative;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(write_file(path, bytes));
    }
    WrittenArchive put_archive(const std::string& relative, const std::vector<ArchiveEntry>& entries,
                               const WriterOptions& options = {}) {
        WrittenArchive archive = write_archive(entries, options);
        put_file(relative, archive.bytes);
        return archive;
    }

    // The full path of a path below the folder: Z:\..., upper-cased.
    std::u16string full(const std::string& relative = "") const { return z_form(relative, true); }
    // The POSIX path of a path below the folder, as UTF-16.
    std::u16string posix(const std::string& relative) const {
        const std::string path = (folder() / relative).string();
        return {path.begin(), path.end()};
    }
    // The folder as the current directory reads: Z:\..., in the disk's case.
    std::u16string current() const { return z_form("", false); }
    // A path below the folder as the layer spells it to the disk: Z:\..., in
    // the case it was written in.
    std::u16string spelled(const std::string& relative) const { return z_form(relative, false); }

private:
    std::u16string z_form(const std::string& relative, bool upper) const {
        std::string posix = (relative.empty() ? folder() : folder() / relative).string();
        std::u16string out = u"Z:";
        for (char c : posix) {
            if (c == '/') c = '\\';
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
            out += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        return out;
    }

    // The current directory for the whole test, left before it goes.
    const support::InTempFolder folder_;
};

}  // namespace arc::test
