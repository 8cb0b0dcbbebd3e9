// Where the kit's loaders get their bytes.
//
// Every loader (pictures, sounds, side files) reads its file whole through
// these two functions and never opens a file itself, so switching the kit
// from plain files to the archive layer happens here alone.
//
// Paths are the program's own (relative to the current directory, UTF-8,
// "/" or "\" separators). Threads: the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Opens path and closes it at once: true when it could be opened.
bool probe_file(const char* path);

// Larger files are refused rather than risk exhausting memory: no resource
// of the program comes near this.
constexpr int64_t max_file_bytes = int64_t{1} << 30;

enum class ReadResult {
    read,
    missing,     // cannot be opened
    too_large,   // over max_file_bytes
    unreadable,  // opened, but its size or bytes could not be read
};

// Reads the whole file at path into bytes (replacing what it held).
// Returns read, or why not (bytes is then empty).
ReadResult read_whole_file(const char* path, std::vector<uint8_t>& bytes);

// The words for a failed read in a problem line: "missing", ...
const char* describe(ReadResult result);

// One line on stderr for a resource that could not be loaded, naming it and
// why, whatever the log switch says: otherwise a damaged or missing file
// only leaves a black screen or silence. When why is
// describe(ReadResult::missing), the first such line for a folder comes
// after one naming the folder that was searched ("resources searched for in
// /home/a/game"), said again only when the folder changes.
void report_not_loaded(const char* path, const std::string& why);

}  // namespace kit
