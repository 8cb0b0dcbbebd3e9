// Where the kit's loaders get their bytes.
//
// Every loader (pictures, sounds, side files) opens and reads its file
// through read_file or read_whole_file and never opens a file itself, so
// switching the kit from plain files to the archive layer happens here alone.
//
// Paths are the program's own (relative to the current directory, UTF-8,
// "/" or "\" separators); a side file's name is already in the archive
// layer's wide form. Threads: the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// Larger files are refused rather than risk exhausting memory: no resource
// of the program comes near this.
constexpr int64_t max_file_bytes = int64_t{1} << 30;

enum class ReadResult {
    read,
    missing,      // cannot be opened (no such file, or a path that is not UTF-8)
    passed_over,  // there, but another user could have put it there or changed
                  // it: the directory layer has said so in a line of its own
    too_large,    // over the bound, which refuses longer files
    unreadable,   // opened, but its size could not be read
    cut_short,    // opened, but it gave fewer bytes than its size: cut short
                  // (as an archive cut while open)
    no_memory,    // no room could be had for its bytes
};

// What a read does with a file longer than its bound.
enum class PastBound {
    refuse,     // too_large, nothing read
    read_head,  // its first bound bytes only
};

// The most bytes a read takes of a file (at most max_file_bytes), and what
// it does with a longer one.
struct SizeBound {
    int64_t bytes;
    PastBound past;
};

// Gives the room for the size bytes about to be read (size > 0), or null
// when none can be had.
using Room = std::function<uint8_t*(std::size_t size)>;

// Reads the file called name (UTF-16, as the stream-function table takes it)
// through the installed table: Open(name, 0, 1, 0), Seek to the end, Tell,
// Seek to the start, one Read of the whole size (or of bound.bytes, when the
// bound says read_head) into room(size), Close. An empty file is read
// without asking for room. Returns read, or why not (what room gave then
// holds nothing of use). A table with an empty slot finds nothing: missing.
ReadResult read_file(const char16_t* name, SizeBound bound, const Room& room);

// Reads the whole file at path into bytes (replacing what it held), bound by
// max_file_bytes and refused past it. Returns read, or why not (bytes is
// then empty).
ReadResult read_whole_file(const char* path, std::vector<uint8_t>& bytes);

// The directory that the installed table looks in, as its GetDirS reads it
// (empty when it cannot say).
std::u16string searched_directory();

// The words for a failed read in a problem line: "missing", ...
const char* describe(ReadResult result);

// One line on stderr for a resource whose read failed (result is not read),
// naming it and why, whatever the log switch says: otherwise a lost file
// only leaves a black screen or silence. When result is missing, the first
// such line for a folder comes after one naming the folder that was searched
// ("resources searched for in /home/a/game"), said again only when the
// folder changes. A file passed over has had its line from the directory
// layer: nothing more is said.
void report_not_loaded(const char* path, ReadResult result);

// One line on stderr for a resource that was read but cannot be used,
// naming it and the decoder's words for why. A damaged file is no sign of a
// wrong folder, so no folder line comes with it.
void report_not_decoded(const char* path, const std::string& why);

}  // namespace kit
