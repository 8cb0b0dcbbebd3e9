// Conversion of whole strings between code formats (platform/char_walk.h).
//
// Contract
// - ConvString goes through the C library's iconv, strictly: a character that
//   the source cannot decode (a stray or cut UTF-8 sequence, an overlong
//   form, a surrogate, a lone UTF-16 surrogate) or the destination cannot
//   hold fails the whole conversion; nothing is ever substituted. U+FFFD is a
//   character like any other.
// - Thread-safe: every thread converts with iconv handles of its own, kept
//   open for the thread's life (a few per pair of formats in use).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/char_walk.h"

namespace platform {

// ConvString's failure values.
constexpr int conv_string_invalid = -1;  // undecodable, unrepresentable, unknown format
constexpr int conv_string_cut = -2;      // did not fit the destination

// Whole-string conversions between UTF-8 and UTF-16 on explicit lengths (no
// terminators), for paths, the current directory, find and the log, in this
// layer and above it: the one UTF-16 path conversion of the program.
// - Any byte path round-trips: a byte that is not part of well-formed UTF-8
//   (a folder name in Shift_JIS bytes, as unzip leaves it) becomes the lone
//   surrogate U+DC80 + (byte - 0x80), and that lone surrogate becomes the
//   byte again, so such a folder works like any other.
// - A name read from the disk may hold the byte 0x5C, which is part of the
//   name there (the second byte of ソ, 表 or 予 in Shift_JIS) while "\" is a
//   separator in the archive layer's paths. utf16_from_disk keeps it apart
//   as U+DC5C; utf8_from_utf16 turns both U+DC5C and "\" into the byte, so a
//   caller that gives "\" the meaning of a separator replaces it first.
// - Otherwise strict, as ConvString: nullopt for any other lone surrogate,
//   for a text holding a NUL (a path would end there and name another file),
//   and for escaped bytes that together spell well-formed UTF-8 (U+DCC3
//   U+DCA9 would name the file "é", whose one UTF-16 form is U+00E9).
std::optional<std::string> utf8_from_utf16(std::u16string_view text);
std::optional<std::u16string> utf16_from_utf8(std::string_view text);

// utf16_from_utf8 for a name or path that comes from the disk (the current
// directory, a folder listing, a file's name on disk): a 0x5C byte becomes
// U+DC5C, never a separator.
std::optional<std::u16string> utf16_from_disk(std::string_view text);

// The escape of the byte 0x5C in a name from the disk.
constexpr char16_t escaped_backslash = 0xDC5C;

}  // namespace platform

// Converts the zero-terminated string source from source_format into
// destination_format, into destination_bytes bytes at destination, always
// terminated there (when there is room for a terminator at all).
// Returns the bytes written without the terminator. Failures:
// - platform::conv_string_invalid: source holds a character that source_format
//   cannot decode or destination_format cannot hold, or a format is unknown;
//   destination then holds the empty string.
// - platform::conv_string_cut: the whole string does not fit; destination holds
//   the longest run of whole characters that fits, terminated. A caller for
//   whom a cut string would name something else must treat this as failure.
int ConvString(const char* source, int source_format, char* destination, std::size_t destination_bytes,
               int destination_format);
