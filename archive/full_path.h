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
#pragma once

#include <cstddef>

namespace arc {
// Every full-path buffer of the directory layer: 1535 UTF-16 units and the
// terminator.
constexpr std::size_t full_path_bytes = 3072;
}  // namespace arc

// source: a zero-terminated UTF-16 path, or null for the current directory
// itself. destination: destination_bytes bytes (3072 at every caller),
// always zero-terminated when destination_bytes >= 2. Returns 0.
int ARC_DIR_ConvertFullPath(const char16_t* source, char16_t* destination, std::size_t destination_bytes);
