// Internal to platform: the table of code formats and the reading and
// writing of one character in a format, shared by the character walk, the
// conversions and the string helpers.
//
// Every reader stops at a string's terminator: a zero unit is never part of
// a longer character. No reader needs its input aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::charcode {

enum class Shape { single_byte, double_byte, utf8, utf16, utf32 };

struct FormatInfo {
    int format;
    Shape shape;
    bool big_endian;
    std::uint32_t max_single;  // highest code of a one-byte character
    const char* iconv_name;    // CP932, never SHIFT_JIS: that one maps 0x5C to the yen sign
};

// The format's entry, or null for a value that names no format.
const FormatInfo* find_format(int format);

// The format's entry; an unknown format is walked as bytes, so that a walk
// still ends at a terminator.
const FormatInfo& format_or_bytes(int format);

// Bytes in one code unit: 1, 2 or 4.
int unit_size(const FormatInfo& info);

// The code unit at `at`, and writing one there, in the format's byte order.
std::uint32_t load_unit(const char* at, const FormatInfo& info);
void store_unit(char* at, std::uint32_t unit, const FormatInfo& info);

struct Character {
    std::uint32_t code;
    int bytes;
};

// The character at string (its code as the public contract defines it, see
// platform/char_walk.h); malformed input is one unit whose code is that unit.
Character read_character(const char* string, const FormatInfo& info);

// The bytes code takes in the format, 0 when the format cannot hold it.
int encoded_length(std::uint32_t code, const FormatInfo& info);

// Writes code (encoded_length must have accepted it) at destination.
void encode(std::uint32_t code, const FormatInfo& info, char* destination);

// Bytes before the terminating zero unit.
std::size_t byte_length(const char* string, const FormatInfo& info);

}  // namespace platform::charcode
