// The string helpers, on the character walk's readers: whole characters
// only, never past a terminator.
#include "platform/string_helpers.h"

#include <cstring>

#include "platform/char_format.h"
#include "platform/path.h"

using namespace platform::charcode;

int CL_strlen(int format, const char* string) {
    // A byte count from byte_length is divided by the unit width, so the result counts code units,
    // not characters: 6 bytes in a two-byte format gives 3.
    const FormatInfo& info = format_or_bytes(format);
    return static_cast<int>(byte_length(string, info) / static_cast<std::size_t>(unit_size(info)));
}

const char* CL_strchr(int format, const char* string, std::uint32_t code) {
    const FormatInfo& info = format_or_bytes(format);
    // The walk advances by whole characters, so a code is compared only where a character starts
    // and a trail unit can never match it.
    while (load_unit(string, info) != 0) {
        const Character c = read_character(string, info);
        if (c.code == code) return string;
        string += c.bytes;
    }
    return nullptr;
}

char* CL_strchr(int format, char* string, std::uint32_t code) {
    // Reuses the const walk; casting the result back is sound because the caller's string was not
    // const.
    return const_cast<char*>(CL_strchr(format, static_cast<const char*>(string), code));
}

char* CL_strupr(int format, char* string) {
    const FormatInfo& info = format_or_bytes(format);
    char* at = string;
    while (load_unit(at, info) != 0) {
        // The whole character is decoded first so that its width (c.bytes) says how far to step.
        const Character c = read_character(at, info);
        // Only a one-unit character can be a to z; its unit keeps its width.
        if (platform::fold_letter(c.code) != c.code) store_unit(at, platform::fold_letter(c.code), info);
        at += c.bytes;
    }
    return string;
}

int CL_strncpy_s(int format, char* destination, std::size_t destination_bytes, const char* source,
                 std::size_t max_units) {
    const FormatInfo& info = format_or_bytes(format);
    const auto unit = static_cast<std::size_t>(unit_size(info));
    // One unit is kept back for the terminator: 8 bytes in a two-byte format leave room for 6.
    if (destination_bytes < unit) return -1;
    const std::size_t room = destination_bytes - unit;
    std::size_t taken = 0;
    bool cut = false;
    while (load_unit(source + taken, info) != 0) {
        const auto bytes = static_cast<std::size_t>(read_character(source + taken, info).bytes);
        // With max_units 3 in a two-byte format, 4 bytes taken plus a 4-byte character gives 8 / 2
        // = 4, which is over 3, so the copy stops there and still returns 0.
        if ((taken + bytes) / unit > max_units) break;
        if (taken + bytes > room) {
            cut = true;
            break;
        }
        taken += bytes;
    }
    std::memmove(destination, source, taken);
    // The terminator is written even when nothing was taken, so the destination always ends as a
    // string.
    store_unit(destination + taken, 0, info);
    return cut ? -1 : 0;
}

int CL_strcpy_s(int format, char* destination, std::size_t destination_bytes, const char* source) {
    // The largest size_t as max_units leaves the room as the only limit.
    return CL_strncpy_s(format, destination, destination_bytes, source, static_cast<std::size_t>(-1));
}

int CL_strcmp_str2_ascii(int format, const char* string, const char* ascii) {
    const FormatInfo& info = format_or_bytes(format);
    const auto* a = reinterpret_cast<const unsigned char*>(ascii);
    for (;; ++a) {
        const Character c = read_character(string, info);
        const bool string_ended = load_unit(string, info) == 0;
        // An end on either side decides: string ending first gives -1, ascii ending first gives 1.
        if (string_ended || *a == 0) {
            if (string_ended && *a == 0) return 0;
            return string_ended ? -1 : 1;
        }
        if (c.code != *a) return c.code < *a ? -1 : 1;
        string += c.bytes;
    }
}

std::size_t _STRLEN(const char* string) { return std::strlen(string); }

char* _STRCPY(char* destination, const char* source) { return std::strcpy(destination, source); }

int _WCSCMP(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int _WCSCPY_S(char16_t* destination, std::size_t destination_bytes, const char16_t* source) {
    const std::size_t room_units = destination_bytes / 2;
    if (room_units == 0) return -1;
    std::size_t i = 0;
    // i + 1 < room_units keeps the last unit for the terminator: 6 bytes give 3 units, so at most
    // 2 are copied.
    while (source[i] != 0 && i + 1 < room_units) {
        destination[i] = source[i];
        ++i;
    }
    const bool cut = source[i] != 0;
    // Never leave half of a surrogate pair at a cut.
    if (cut && i > 0 && source[i - 1] >= 0xD800 && source[i - 1] <= 0xDBFF && source[i] >= 0xDC00 &&
        source[i] <= 0xDFFF) {
        --i;
    }
    destination[i] = 0;
    return cut ? -1 : 0;
}

char16_t* _WCSUPR(char16_t* string) {
    // Only a to z change, so surrogates and every other unit stay as they are.
    for (char16_t* at = string; *at != 0; ++at) *at = platform::fold_letter(*at);
    return string;
}
