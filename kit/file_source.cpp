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

// Larger files are refused rather than risk exhausting memory: no resource
// of the program comes near this.
constexpr int64_t max_file_bytes = int64_t{1} << 30;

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

int read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::uintptr_t handle = open_path(path);
    if (handle == 0) return -1;
    int result = -1;
    if (StreamFunctionW.Seek(handle, 0, 2) == 0) {
        const int64_t size = StreamFunctionW.Tell(handle);
        if (size >= 0 && size <= max_file_bytes && StreamFunctionW.Seek(handle, 0, 0) == 0) {
            bytes.resize(static_cast<size_t>(size));
            if (size == 0 || StreamFunctionW.Read(bytes.data(), static_cast<uint32_t>(size), 1, handle) == 1) {
                result = 0;
            }
        }
    }
    StreamFunctionW.Close(handle);
    if (result != 0) bytes.clear();
    return result;
}

}  // namespace kit
