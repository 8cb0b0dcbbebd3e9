// The loaders' bytes, through the installed stream-function table: out of
// an archive on the path, or else the loose file.
#include "kit/file_source.h"

#include <string>

#include "archive/full_path.h"
#include "archive/stream_table.h"
#include "platform/conv_string.h"
#include "platform/log.h"
#include "platform/path_mapper.h"

namespace kit {
namespace {

std::uintptr_t open_path(const char* path) {
    if (path == nullptr) return 0;
    const std::optional<std::u16string> wide = platform::utf16_from_utf8(path);
    if (!wide) return 0;
    return StreamFunctionW.Open(wide->c_str(), 0, 1, 0);
}

// The directory that the installed table looks in, as the table reads it.
std::u16string searched_directory() {
    char16_t directory[arc::full_path_units] = {};
    StreamFunctionW.GetDirS(directory, sizeof directory);
    return directory;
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

bool probe_file(const char* path) {
    const std::uintptr_t handle = open_path(path);
    if (handle == 0) {
        // The log line names the picture with the directory it was looked for
        // in, read through the same table.
        const std::u16string wide_path = platform::utf16_from_utf8(path ? path : "").value_or(u"");
        const std::u16string line = u"Graph File Load Failed : " + searched_directory() + u" : " + wide_path + u"\n";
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
    if (why == describe(ReadResult::missing)) say_searched_folder();
    platform::report_problem(std::string(path ? path : "(null)") + ": " + why);
}

}  // namespace kit
