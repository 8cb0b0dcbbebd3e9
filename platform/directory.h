// The process's current directory in the archive layer's path form.
//
// Contract
// - The POSIX root is drive Z:, so /home/a/game reads as Z:\home\a\game and
//   / reads as Z:\. The directory is read afresh from the system each time.
// - Its bytes convert as a name from the disk does (platform/conv_string.h):
//   a name that is not UTF-8 holds lone surrogates U+DC80-U+DCFF, one a
//   byte, and a 0x5C byte (the second byte of ソ or 表 in Shift_JIS) reads
//   as U+DC5C, part of its name and never a separator.
// - A directory that cannot be expressed reads as the empty string: one of
//   more than 1023 UTF-16 units, one outside the process's root or one that
//   cannot be read. One line on stderr (platform::report_problem)
//   names it and says why, once for as long as the same line would be said.
// - The change of directory maps its path like a plain open (platform/file.h):
//   Z: paths, relative paths, a to z folded lookup of missing components.
// - Process-wide state: a change affects every thread's relative paths.
// - Tests can make _WGETCWD report a directory of their choice
//   (platform/instruments.h).
#pragma once

#include <cstddef>

// Maximum UTF-16 units of a current directory, without the terminator.
namespace platform {
constexpr std::size_t max_current_directory_units = 1023;
}

// Writes the current directory into buffer_bytes bytes at buffer, always
// terminated (when there is room for a terminator). 0 when it fitted whole;
// -1 when it was cut to fit (buffer holds the units that fit) or cannot be
// expressed (buffer holds the empty string).
int _WGETCWD(char16_t* buffer, std::size_t buffer_bytes);

// Makes path the current directory. 0, or -1 when path names no directory,
// is longer than 1023 units, or the system refuses; the directory is then
// unchanged.
int _WCHDIR(const char16_t* path);
