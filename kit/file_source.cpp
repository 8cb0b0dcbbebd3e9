// The loaders' bytes, through the installed stream-function table: out of
// an archive on the path, or else the loose file.
#include "kit/file_source.h"

#include <string>

#include "archive/full_path.h"
#include "archive/stream_table.h"
#include "platform/log.h"
#include "kit/draw/utf8.h"

namespace kit {
namespace {

std::uintptr_t open_path(const char* path) {
    std::u16string wide;
    if (!path || !utf8::to_utf16(path, wide)) return 0;
    return StreamFunctionW.Open(wide.c_str(), 0, 1, 0);
}

}  // namespace

bool probe_file(const char* path) {
    const std::uintptr_t handle = open_path(path);
    if (handle == 0) {
        // The log line names the picture with the directory it was looked for
        // in, read through the same table.
        char16_t directory[arc::full_path_units] = {};
        StreamFunctionW.GetDirS(directory, sizeof directory);
        std::u16string wide_path;
        utf8::to_utf16(path ? path : "", wide_path);
        const std::u16string line =
            u"Graph File Load Failed : " + std::u16string(directory) + u" : " + wide_path + u"\n";
        ErrorLogAddUTF16LE(line.c_str());
        return false;
    }
    StreamFunctionW.Close(handle);
    return true;
}

ReadResult read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::uintptr_t handle = open_path(path);
    if (handle == 0) return ReadResult::missing;
    ReadResult result = ReadResult::unreadable;
    if (StreamFunctionW.Seek(handle, 0, 2) == 0) {
        const int64_t size = StreamFunctionW.Tell(handle);
        if (size > max_file_bytes) {
            result = ReadResult::too_large;
        } else if (size >= 0 && StreamFunctionW.Seek(handle, 0, 0) == 0) {
            bytes.resize(static_cast<size_t>(size));
            if (size == 0 || StreamFunctionW.Read(bytes.data(), static_cast<uint32_t>(size), 1, handle) == 1) {
                result = ReadResult::read;
            }
        }
    }
    StreamFunctionW.Close(handle);
    if (result != ReadResult::read) bytes.clear();
    return result;
}

const char* describe(ReadResult result) {
    switch (result) {
        case ReadResult::read:
            return "read";
        case ReadResult::missing:
            return "missing";
        case ReadResult::too_large:
            return "file too large";
        case ReadResult::unreadable:
            return "cannot be read";
    }
    return "cannot be read";
}

void report_not_loaded(const char* path, const std::string& why) {
    platform::report_problem(std::string(path ? path : "(null)") + ": " + why);
}

}  // namespace kit
