// Property: opening any memory image as an archive (private copy, read-only,
// in place) and reading every entry of it never crashes, never reads or
// writes outside the image or the reader's own buffers, never hangs, and
// leaves the caller's image exactly as it was once the archive is closed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "archive/format.h"
#include "archive/stream.h"

namespace {

void read_whole(ARCHIVE& archive, const char* name) {
    ARCHIVE_STREAM stream;
    if (ARC_STREAM_Initialize(&stream, &archive, name, 0) != 0) return;
    unsigned char buffer[4096];
    while (ARC_STREAM_Read(&stream, buffer, sizeof buffer) != 0) {
    }
    ARC_STREAM_Seek(&stream, -7, 2);
    ARC_STREAM_Read(&stream, buffer, 13);
    ARC_STREAM_Terminate(&stream);
}

// Visits every directory of the (validated) tree and opens each file by the
// cased name of its name entry, from its own directory.
void read_every_entry(ARCHIVE& archive) {
    const int version = arc::archive_version(archive);
    const std::size_t stride = arc::file_record_size(version);
    std::vector<std::uint64_t> pending{0};
    std::size_t budget = 4096;
    while (!pending.empty() && budget != 0) {
        const std::uint64_t offset = pending.back();
        pending.pop_back();
        const arc::DirectoryFields directory = arc::read_directory_record(archive.DirectoryTable + offset, version);
        for (std::uint64_t i = 0; i < directory.file_count && budget != 0; ++i, --budget) {
            const arc::FileFields entry =
                arc::read_file_record(archive.FileTable + directory.first_file_offset + i * stride, version);
            if (entry.is_directory()) {
                pending.push_back(entry.data_offset);
                continue;
            }
            const unsigned char* name_entry = archive.NameTable + entry.name_offset;
            const std::size_t words = arc::load_u16(name_entry);
            archive.CurrentDirectory = archive.DirectoryTable + offset;
            read_whole(archive, reinterpret_cast<const char*>(name_entry + 4 + 4 * words));
        }
    }
    archive.CurrentDirectory = archive.DirectoryTable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    for (int way = 0; way < 3; ++way) {
        // An exact-size block, so a byte past the end is a sanitizer report.
        unsigned char* image = static_cast<unsigned char*>(std::malloc(size ? size : 1));
        if (size) std::memcpy(image, data, size);
        ARCHIVE archive;
        ARC_Initialize(&archive);
        if (ARC_OpenArchiveFromMem(&archive, image, static_cast<int>(size), way == 0, way == 1, nullptr, nullptr) ==
            0) {
            read_every_entry(archive);
            ARC_CloseArchive(&archive);
        }
        if (size && std::memcmp(image, data, size) != 0) __builtin_trap();
        std::free(image);
    }
    return 0;
}
