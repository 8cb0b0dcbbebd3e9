// The loaders' bytes, through the installed stream-function table: out of
// an archive on the path, or else the loose file.
#include "kit/file_source.h"

#include <string>

#include "archive/stream_table.h"
#include "platform/log.h"
#include "kit/draw/utf8.h"

namespace kit {
namespace {

// Everything between the Open and the Close of read_file.
ReadResult read_open_file(const tagSTREAMDATASHREDTYPE2W& table, std::uintptr_t handle, SizeBound bound,
                          const Room& room) {
    if (table.Seek(handle, 0, 2) != 0) return ReadResult::unreadable;
    int64_t size = table.Tell(handle);
    if (size < 0) return ReadResult::unreadable;
    if (size > bound.bytes) {
        if (bound.past == PastBound::refuse) return ReadResult::too_large;
        size = bound.bytes;  // later bytes are never asked for: a huge file costs no more than the bound
    }
    if (table.Seek(handle, 0, 0) != 0) return ReadResult::unreadable;
    if (size == 0) return ReadResult::read;
    uint8_t* place = room(static_cast<std::size_t>(size));
    if (place == nullptr) return ReadResult::no_memory;
    if (table.Read(place, static_cast<uint32_t>(size), 1, handle) != 1) return ReadResult::unreadable;
    return ReadResult::read;
}

}  // namespace

ReadResult read_file(const char16_t* name, SizeBound bound, const Room& room) {
    const tagSTREAMDATASHREDTYPE2W& table = StreamFunctionW;
    if (!table.Open || !table.Close || !table.Seek || !table.Tell || !table.Read) return ReadResult::missing;
    const std::uintptr_t handle = table.Open(name, 0, 1, 0);
    if (handle == 0) return ReadResult::missing;
    const ReadResult result = read_open_file(table, handle, bound, room);
    table.Close(handle);
    return result;
}

ReadResult read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::u16string wide;
    if (!path || !utf8::to_utf16(path, wide)) return ReadResult::missing;
    const ReadResult result = read_file(wide.c_str(), {max_file_bytes, PastBound::refuse}, [&bytes](std::size_t size) {
        bytes.resize(size);
        return bytes.data();
    });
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
        case ReadResult::no_memory:
            return "no memory for its bytes";
    }
    return "cannot be read";
}

void report_not_loaded(const char* path, const std::string& why) {
    platform::report_problem(std::string(path ? path : "(null)") + ": " + why);
}

}  // namespace kit
