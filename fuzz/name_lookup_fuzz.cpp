// Property: looking names up in an archive whose table block is fuzzed never
// crashes and never reads outside the archive: the open either refuses the
// tables or every search, name comparison, file test and stream open over
// them terminates inside the table block.
//
// Input: byte 0 chooses the version (0 to 6) and the code page; then a
// search pattern up to the first zero byte (also used as a file path); the
// rest overwrites the plain table block from its start before the archive
// is scrambled again and opened from memory (read-only, so the image is
// checked exactly as it lies).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/find.h"
#include "archive/stream.h"
#include "archive/writer.h"
#include "platform/charcode.h"

namespace {

arc::writer::ArchiveEntry entry(const std::string& path, const std::string& contents, bool directory = false) {
    arc::writer::ArchiveEntry made;
    made.path = path;
    made.contents.assign(contents.begin(), contents.end());
    made.directory = directory;
    made.compress = contents.size() > 8;
    return made;
}

const arc::writer::WrittenArchive& base_archive(std::uint8_t selector) {
    static const std::vector<arc::writer::WrittenArchive> archives = [] {
        std::vector<arc::writer::WrittenArchive> made;
        const int code_pages[] = {932, 65001, 1200};
        for (int version = 0; version <= 6; ++version) {
            for (int code_page : code_pages) {
                arc::writer::WriterOptions options;
                options.version = version;
                options.code_page = version >= 4 ? code_page : 932;
                made.push_back(arc::writer::write_archive(
                    {entry("a.png", "aaaa"), entry("B.PNG", "bbbbbbbbbbbbbbbbbbbb"), entry("sub", "", true),
                     entry("sub/c.txt", "c"), entry("sub/deeper/d.bin", "dddddddddddd")},
                    options));
            }
        }
        return made;
    }();
    return archives[selector % archives.size()];
}

// Strings handed to the archive end with four zero bytes, a terminator in
// every code page (UTF-16 and UTF-32 ones too).
std::string terminated(const std::string& text) { return text + std::string(4, '\0'); }

void look_up(ARCHIVE& archive, const std::string& text) {
    const std::string pattern = terminated(text);
    const std::string png = terminated("*.PNG");
    const std::string sub = terminated("SUB");
    tagFILEINFOW info;
    DWORD_PTR find = ARC_FindFirst(&archive, pattern.c_str(), &info);
    if (find != arc::find_failed) {
        for (int i = 0; i < 1000 && ARC_FindNext(find, &info) == 0; ++i) {
        }
        ARC_FindClose(find);
    }
    ARC_GetFileInfo(&archive, archive.CharCodeFormat, pattern.c_str(), nullptr, nullptr);
    ARCHIVE_STREAM stream;
    if (ARC_STREAM_Initialize(&stream, &archive, pattern.c_str(), 0) == 0) {
        unsigned char buffer[64];
        while (ARC_STREAM_Read(&stream, buffer, sizeof buffer) != 0) {
        }
        ARC_STREAM_Terminate(&stream);
    }
    ARC_DIR_FileNameCmp(&archive, pattern.c_str(), png.c_str());
    ARC_DIR_FileNameCmp(&archive, sub.c_str(), pattern.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    _SET_DEFAULT_CHARCODEFORMAT();
    const arc::writer::WrittenArchive& base = base_archive(data[0]);
    size_t at = 1;
    std::string pattern;
    while (at < size && data[at] != 0) pattern += static_cast<char>(data[at++]);
    ++at;

    std::vector<std::uint8_t> plain = base.plain;
    const arc::writer::FieldMap& fields = base.fields;
    for (std::uint64_t i = 0; at < size && i < fields.table_block_size; ++i) plain[fields.table_block + i] = data[at++];
    std::vector<std::uint8_t> image = arc::writer::scramble(plain, fields, base.key);

    ARCHIVE archive;
    ARC_Initialize(&archive);
    if (ARC_OpenArchiveFromMem(&archive, image.data(), static_cast<int>(image.size()), 0, 1, nullptr, nullptr) != 0)
        return 0;
    look_up(archive, pattern.empty() ? std::string("*") : pattern);
    look_up(archive, "SUB\\*");
    ARC_Terminate(&archive);
    return 0;
}
