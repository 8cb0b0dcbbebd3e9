// Shared by the archive tests: the five ways of opening an archive and
// reading an entry whole through the archive file stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "archive/writer.h"
#include "platform/charcode.h"
#include "tests/support/temp_folder.h"

namespace arc::test {

// The tests write their archives with the product writer; those on disk go
// in a TempFolder.
using namespace arc::writer;
using support::TempFolder;

enum class OpenWay { file, whole_file, memory_copy, memory_read_only, memory_in_place };

inline const char* open_way_name(OpenWay way) {
    switch (way) {
        case OpenWay::file:
            return "file";
        case OpenWay::whole_file:
            return "whole_file";
        case OpenWay::memory_copy:
            return "memory_copy";
        case OpenWay::memory_read_only:
            return "memory_read_only";
        case OpenWay::memory_in_place:
            return "memory_in_place";
    }
    return "?";
}

inline constexpr OpenWay all_open_ways[] = {OpenWay::file, OpenWay::whole_file, OpenWay::memory_copy,
                                            OpenWay::memory_read_only, OpenWay::memory_in_place};

// An archive opened one of the five ways. For the memory ways the caller's
// image is a heap block of exactly the archive's size, so a read or write
// past its end is an AddressSanitizer report; for the file ways the bytes go
// to disk.
class OpenedArchive {
public:
    OpenedArchive(const std::vector<std::uint8_t>& bytes, OpenWay way, const char* key_string = nullptr)
        : image_(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), image_.get());
        ARC_Initialize(&archive_);
        if (way == OpenWay::file || way == OpenWay::whole_file) {
            const std::filesystem::path file = folder_.path() / "test.dat";
            write_file(file, bytes);
            path_ = file.u16string();
            result_ = way == OpenWay::file ? ARC_OpenArchiveFromFile(&archive_, path_.c_str(), key_string)
                                           : ARC_OpenArchiveFromFileUseMem(&archive_, path_.c_str(), key_string, 0);
        } else {
            result_ =
                ARC_OpenArchiveFromMem(&archive_, image_.get(), static_cast<int>(size_), way == OpenWay::memory_copy,
                                       way == OpenWay::memory_read_only, key_string, nullptr);
        }
    }
    ~OpenedArchive() { ARC_CloseArchive(&archive_); }
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    int result() const { return result_; }
    ARCHIVE* archive() { return &archive_; }
    // The caller's image as it is now.
    std::vector<std::uint8_t> image() const { return {image_.get(), image_.get() + size_}; }
    const std::uint8_t* image_data() const { return image_.get(); }
    void close() { ARC_CloseArchive(&archive_); }

private:
    TempFolder folder_;
    std::u16string path_;
    std::unique_ptr<std::uint8_t[]> image_;
    std::size_t size_;
    ARCHIVE archive_;
    int result_ = -1;
};

// `path` (UTF-8) in the archive's code page, with its zero unit.
inline std::string archive_path(const ARCHIVE& archive, const std::string& path) {
    std::optional<std::string> encoded = encode_name(path, archive.CharCodeFormat);
    if (!encoded) return std::string();
    encoded->append(static_cast<std::size_t>(GetCharCodeFormatUnitSize(archive.CharCodeFormat)), '\0');
    return *encoded;
}

// The entry's bytes read through the archive file stream in pieces of
// `piece` bytes, or nullopt when it does not open.
inline std::optional<std::vector<std::uint8_t>> read_entry(ARCHIVE& archive, const std::string& path,
                                                           std::uint32_t piece = 4096) {
    const std::string inner = archive_path(archive, path);
    ARCHIVE_STREAM stream;
    if (ARC_STREAM_Initialize(&stream, &archive, inner.c_str(), 0) != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(piece);
    for (;;) {
        const std::uint32_t got = ARC_STREAM_Read(&stream, buffer.data(), piece);
        if (got == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    ARC_STREAM_Terminate(&stream);
    return out;
}

// A deterministic byte pattern that compresses somewhat.
inline std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] =
            (state >> 16) % 5 == 0 ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>('a' + i % 7);
    }
    return out;
}

}  // namespace arc::test
