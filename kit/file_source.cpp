// The loaders' bytes, through the installed stream-function table: out of
// an archive on the path, or else the loose file.
#include "kit/file_source.h"

#include <string>

#include "archive/dir.h"
#include "archive/full_path.h"
#include "archive/stream_table.h"
#include "platform/conv_string.h"
#include "platform/log.h"
#include "platform/path_mapper.h"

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
    if (table.Read(place, static_cast<uint32_t>(size), 1, handle) != 1) return ReadResult::cut_short;
    return ReadResult::read;
}

// The folder on disk that a directory of the table names (Z:\a\b is /a/b),
// for a user to read.
std::string folder_for_people(const std::u16string& directory) {
    if (directory.empty()) return "the current folder, which cannot be named (see above)";
    if (std::optional<std::string> posix = platform::posix_path(directory)) return *posix;
    return platform::utf8_from_utf16(directory).value_or("the current folder");
}

// Without this line a program started from the wrong folder only says that
// each resource is missing; the folder searched is said once, not per file,
// again only when it changes.
void say_searched_folder() {
    static std::string last_folder;
    std::string folder = folder_for_people(searched_directory());
    if (folder == last_folder) return;
    platform::report_problem("resources searched for in " + folder);
    last_folder = std::move(folder);
}

}  // namespace

std::u16string searched_directory() {
    char16_t directory[arc::full_path_units] = {};
    StreamFunctionW.GetDirS(directory, sizeof directory);
    return directory;
}

ReadResult read_file(const char16_t* name, SizeBound bound, const Room& room) {
    const tagSTREAMDATASHREDTYPE2W& table = StreamFunctionW;
    if (!table.Open || !table.Close || !table.Seek || !table.Tell || !table.Read) return ReadResult::missing;
    const std::uint64_t passed_over = arc::loose_files_passed_over();
    const std::uintptr_t handle = table.Open(name, 0, 1, 0);
    if (handle == 0)
        return arc::loose_files_passed_over() != passed_over ? ReadResult::passed_over : ReadResult::missing;
    const ReadResult result = read_open_file(table, handle, bound, room);
    table.Close(handle);
    return result;
}

ReadResult read_whole_file(const char* path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::optional<std::u16string> wide = path ? platform::utf16_from_utf8(path) : std::nullopt;
    if (!wide) return ReadResult::missing;
    const ReadResult result = read_file(wide->c_str(), {max_file_bytes, PastBound::refuse}, [&bytes](std::size_t size) {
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
        case ReadResult::passed_over:
            return "passed over";
        case ReadResult::too_large:
            return "file too large";
        case ReadResult::unreadable:
            return "cannot be read";
        case ReadResult::cut_short:
            return "damaged: cut short";
        case ReadResult::no_memory:
            return "no memory for its bytes";
    }
    return "cannot be read";
}

void report_not_loaded(const char* path, ReadResult result) {
    if (result == ReadResult::passed_over) return;
    if (result == ReadResult::missing) say_searched_folder();
    report_not_decoded(path, describe(result));
}

void report_not_decoded(const char* path, const std::string& why) {
    platform::report_problem(std::string(path ? path : "(null)") + ": " + why);
}

}  // namespace kit
