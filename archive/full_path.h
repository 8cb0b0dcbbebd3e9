// Full-path conversion: the one absolute form in which the directory layer
// names files and archives, so that image/x.png, .\IMAGE\X.PNG and
// image/sub/../x.png meet in one string.
//
// A full path begins with a drive ("D:") or, for a UNC path, with two
// backslashes; "\" is its only separator, one between two components; a to z
// are upper-cased and nothing else changes case; it holds no empty, "." or
// ".." component. It ends without a separator, except a bare drive root
// reached from a relative or null source that adds nothing (D:\).
//
// On this platform the current directory reads as Z:\... (the POSIX root is
// drive Z:), so the conversion runs on the Windows form unchanged.
//
// Contract
// - Relative sources are taken against the process current directory of the
//   moment (fetched afresh on every call, at most 1023 UTF-16 units).
// - Refusal instead of a cut: when the current directory cannot be read, or
//   the result (or one component) would not fit in the destination, the
//   destination receives the empty string. An empty full path names no
//   archive; a cut one could name another file.
// - No state, no allocation, any thread: every buffer is fixed (3072 bytes).
//
// The path bounds of the archive layer and of its callers are named here,
// once; every buffer of such a path is sized by one of them.
#pragma once

#include <cstddef>

namespace arc {
// Every full-path buffer of the directory layer: 1535 UTF-16 units and the
// terminator.
constexpr std::size_t full_path_bytes = 3072;
constexpr std::size_t full_path_units = full_path_bytes / sizeof(char16_t);
// A path in a char code format that the layer builds or hands on (the inner
// path of a file in its archive, a search pattern, a path given to a
// caller's char table): 1535 bytes and the terminator.
constexpr std::size_t char_path_bytes = 1536;
// A path converted into an archive's code page for a lookup, or a directory
// read back from a caller's char table: 4096 bytes, the terminator included.
constexpr std::size_t converted_path_bytes = 4096;
// The current directory as the layer reads it, and what every caller of
// GetDir provides: 1024 UTF-16 units, the terminator included.
constexpr std::size_t current_directory_units = 1024;
constexpr std::size_t current_directory_bytes = current_directory_units * sizeof(char16_t);
}  // namespace arc

// source: a zero-terminated UTF-16 path, or null for the current directory
// itself. destination: destination_bytes bytes (full_path_bytes at every
// caller),
// always zero-terminated when destination_bytes >= 2. Returns 0.
int ARC_DIR_ConvertFullPath(const char16_t* source, char16_t* destination, std::size_t destination_bytes);

namespace arc {
// The full path of source into `full`, and beside it into `spelled` the same
// path as it was spelled: the current directory as the system gives it and
// each component as the caller wrote it, nothing upper-cased. Upper-casing
// a to z never changes a character's length, so the two lie offset for
// offset, and `full` is `spelled` with a to z upper-cased: the disk is asked
// for the name as spelled before any folded name (platform/path_mapper.h),
// while the layer's tables keep the full path. Each buffer is
// full_path_bytes; both are empty when the full path is.
void convert_full_path_spelled(const char16_t* source, char16_t* full, char16_t* spelled);
}  // namespace arc
