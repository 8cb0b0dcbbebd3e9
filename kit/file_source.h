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
#include <vector>

namespace kit {

// Opens path and closes it at once: true when it could be opened.
bool probe_file(const char* path);

// Reads the whole file at path into bytes (replacing what it held).
// Returns 0, or -1 when it cannot be opened or read (bytes is then empty).
int read_whole_file(const char* path, std::vector<uint8_t>& bytes);

}  // namespace kit
