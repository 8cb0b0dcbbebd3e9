// The character walk. Characters are read and written by hand (unit sizes,
// lead bytes, UTF-8 and UTF-16 shapes): this is not conversion between code
// pages, which goes through iconv (platform/conv_string.cpp).
#include "platform/char_walk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include "platform/char_format.h"

// The char16_t overloads below hand a wide string's memory to the byte walk, and the kit reads
// wide strings as UTF-16LE, so those bytes are in that order only on a little-endian host; the
// build stops on any other.
static_assert(std::endian::native == std::endian::little, "wide strings are UTF-16LE in memory on this platform");

namespace platform::charcode {

namespace {

// find_format searches this table in order. Each entry gives its shape, which drives reading,
// writing and the unit size. It also gives the byte order of multi-byte units and the iconv name.
// Only encoded_length reads max_single, and only for single-byte entries. Adding a format takes a
// KIT_CHARCODEFORMAT_* value, an entry here and a matching array size.
constexpr std::array<FormatInfo, 12> formats{{
    {KIT_CHARCODEFORMAT_SHIFTJIS, Shape::double_byte, false, 0xFF, "CP932"},
    {KIT_CHARCODEFORMAT_GB2312, Shape::double_byte, false, 0xFF, "CP936"},
    {KIT_CHARCODEFORMAT_UHC, Shape::double_byte, false, 0xFF, "CP949"},
    {KIT_CHARCODEFORMAT_BIG5, Shape::double_byte, false, 0xFF, "CP950"},
    {KIT_CHARCODEFORMAT_UTF16LE, Shape::utf16, false, 0, "UTF-16LE"},
    {KIT_CHARCODEFORMAT_UTF16BE, Shape::utf16, true, 0, "UTF-16BE"},
    {KIT_CHARCODEFORMAT_WINDOWS_1252, Shape::single_byte, false, 0xFF, "CP1252"},
    {KIT_CHARCODEFORMAT_ISO_IEC_8859_15, Shape::single_byte, false, 0xFF, "ISO-8859-15"},
    {KIT_CHARCODEFORMAT_ASCII, Shape::single_byte, false, 0x7F, "ASCII"},
    {KIT_CHARCODEFORMAT_UTF32LE, Shape::utf32, false, 0, "UTF-32LE"},
    {KIT_CHARCODEFORMAT_UTF32BE, Shape::utf32, true, 0, "UTF-32BE"},
    {KIT_CHARCODEFORMAT_UTF8, Shape::utf8, false, 0x7F, "UTF-8"},
}};

// Stands in for any value find_format does not know. It uses one-byte units, so a walk stops at
// the first zero byte, and encoded_length accepts every code up to 0xFF. It has no iconv name.
constexpr FormatInfo unknown_format{0, Shape::single_byte, false, 0xFF, nullptr};

// In 932 a byte opens a double-byte character only in 0x81 to 0x9F or 0xE0 to 0xFC. The other
// double-byte pages take 0x81 to 0xFE. Any other byte is a one-byte character. Only the
// double-byte branches call this.
bool is_lead_byte(int format, unsigned char byte) {
    if (format == KIT_CHARCODEFORMAT_SHIFTJIS) {
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }
    return byte >= 0x81 && byte <= 0xFE;
}

}  // namespace

// A linear search over the twelve entries. It gives null for any other value, including 0, which
// the kit's formats read before _SET_DEFAULT_CHARCODEFORMAT runs.
const FormatInfo* find_format(int format) {
    for (const FormatInfo& info : formats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

const FormatInfo& format_or_bytes(int format) {
    const FormatInfo* info = find_format(format);
    return info != nullptr ? *info : unknown_format;
}

// A unit is what load_unit reads and what a terminator is made of. The byte, double-byte and UTF-8
// shapes all have one-byte units.
int unit_size(const FormatInfo& info) {
    switch (info.shape) {
        case Shape::utf16:
            return 2;
        case Shape::utf32:
            return 4;
        default:
            return 1;
    }
}

// Builds the unit one byte at a time, so the input needs no alignment. For example, the bytes 3D
// D8 give 0xD83D as UTF-16LE and 0x3DD8 as UTF-16BE.
std::uint32_t load_unit(const char* at, const FormatInfo& info) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    switch (info.shape) {
        case Shape::utf16:
            return info.big_endian ? (bytes[0] << 8 | bytes[1]) : (bytes[1] << 8 | bytes[0]);
        case Shape::utf32:
            return info.big_endian ? (std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3])
                                   : (std::uint32_t{bytes[3]} << 24 | bytes[2] << 16 | bytes[1] << 8 | bytes[0]);
        default:
            return bytes[0];
    }
}

// Writes the low unit_size bytes of unit and drops any higher bits. For UTF-16LE, 0xD83D is
// written as 3D then D8; big-endian formats put the most significant of those bytes first.
void store_unit(char* at, std::uint32_t unit, const FormatInfo& info) {
    auto* bytes = reinterpret_cast<unsigned char*>(at);
    const int size = unit_size(info);
    for (int i = 0; i < size; ++i) {
        const int shift = info.big_endian ? 8 * (size - 1 - i) : 8 * i;
        bytes[i] = static_cast<unsigned char>(unit >> shift);
    }
}

// Each branch reads no unit past a terminator and returns at least one byte, so every walk that
// calls this moves on.
Character read_character(const char* string, const FormatInfo& info) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(string);
    switch (info.shape) {
        case Shape::single_byte:
            return {bytes[0], 1};
        case Shape::double_byte:
            // A lead byte is paired only with a non-zero trail, so a lead byte just before the
            // terminator is read alone and the next step stops. In 932, 82 A0 gives code 0x82A0
            // and 2 bytes.
            if (is_lead_byte(info.format, bytes[0]) && bytes[1] != 0) {
                return {std::uint32_t{bytes[0]} << 8 | bytes[1], 2};
            }
            return {bytes[0], 1};
        case Shape::utf8: {
            // The view ends at the terminator or after the longest sequence,
            // so the decoder reads nothing past either.
            const platform::Utf8Character c =
                platform::read_utf8({string, std::max<std::size_t>(1, ::strnlen(string, 4))});
            return {c.code, c.bytes};
        }
        case Shape::utf16: {
            const std::uint32_t first = load_unit(string, info);
            // A high surrogate followed by a low one is combined. For example, D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, in 4 bytes. Any other first unit,
            // including a high surrogate before the terminator, is its own 2-byte character.
            if (first >= 0xD800 && first <= 0xDBFF) {
                const std::uint32_t second = load_unit(string + 2, info);
                if (second >= 0xDC00 && second <= 0xDFFF) {
                    return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 4};
                }
            }
            return {first, 2};
        }
        case Shape::utf32:
            // The unit is returned as it stands, with no range check.
            return {load_unit(string, info), 4};
    }
    // Reached only if shape holds a value outside the enumeration; one byte is read, as for an
    // unknown format.
    return {bytes[0], 1};
}

int encoded_length(std::uint32_t code, const FormatInfo& info) {
    switch (info.shape) {
        case Shape::single_byte:
            return code <= info.max_single ? 1 : 0;
        case Shape::double_byte:
            if (code <= 0xFF) return 1;
            // A two-byte code must have a lead byte as its high half and a non-zero low half, the
            // same test read_character uses. In 932, 0x82A0 gives 2 and 0x4100 gives 0.
            if (code <= 0xFFFF && is_lead_byte(info.format, static_cast<unsigned char>(code >> 8)) &&
                (code & 0xFF) != 0) {
                return 2;
            }
            return 0;
        case Shape::utf8:
            // Surrogate code points are refused in UTF-8, which matches read_utf8 reading them as
            // malformed.
            if (code >= 0xD800 && code <= 0xDFFF) return 0;
            if (code < 0x80) return 1;
            if (code < 0x800) return 2;
            if (code < 0x10000) return 3;
            return code <= 0x10FFFF ? 4 : 0;
        case Shape::utf16:
            if (code <= 0xFFFF) return 2;
            return code <= 0x10FFFF ? 4 : 0;
        case Shape::utf32:
            return code <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// Nothing here checks code; it relies on encoded_length. The UTF-8 branches pick the length by the
// same thresholds. For example, 0xE9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
void encode(std::uint32_t code, const FormatInfo& info, char* destination) {
    auto* out = reinterpret_cast<unsigned char*>(destination);
    switch (info.shape) {
        case Shape::single_byte:
            out[0] = static_cast<unsigned char>(code);
            return;
        case Shape::double_byte:
            if (code <= 0xFF) {
                out[0] = static_cast<unsigned char>(code);
            } else {
                out[0] = static_cast<unsigned char>(code >> 8);
                out[1] = static_cast<unsigned char>(code);
            }
            return;
        case Shape::utf8:
            if (code < 0x80) {
                out[0] = static_cast<unsigned char>(code);
            } else if (code < 0x800) {
                out[0] = static_cast<unsigned char>(0xC0 | code >> 6);
                out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                out[0] = static_cast<unsigned char>(0xE0 | code >> 12);
                out[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            } else {
                out[0] = static_cast<unsigned char>(0xF0 | code >> 18);
                out[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
                out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
            }
            return;
        case Shape::utf16:
            if (code <= 0xFFFF) {
                store_unit(destination, code, info);
            } else {
                // 0x1F600 − 0x10000 = 0xF600. Its top ten bits, 0x3D, give D83D and its low ten
                // bits, 0x200, give DE00.
                store_unit(destination, 0xD800 + ((code - 0x10000) >> 10), info);
                store_unit(destination + 2, 0xDC00 + ((code - 0x10000) & 0x3FF), info);
            }
            return;
        case Shape::utf32:
            store_unit(destination, code, info);
            return;
    }
}

// Steps by whole units, so a zero byte inside a UTF-16 or UTF-32 unit does not end the string. The
// result is a multiple of the unit size.
std::size_t byte_length(const char* string, const FormatInfo& info) {
    const int size = unit_size(info);
    std::size_t length = 0;
    while (load_unit(string + length, info) != 0) length += static_cast<std::size_t>(size);
    return length;
}

}  // namespace platform::charcode

using namespace platform::charcode;

namespace {

// The kit's two formats, 0 until _SET_DEFAULT_CHARCODEFORMAT runs. They are atomic so any thread
// can read them while another sets them.
std::atomic<int> char_format{0};
std::atomic<int> wchar_format{0};

}  // namespace

namespace platform {

bool is_char_code_format(int format) { return find_format(format) != nullptr; }

int char_code_format() { return char_format.load(); }

int wchar_code_format() { return wchar_format.load(); }

// Lead ranges leave out C0 and C1, which start only overlong forms, and F5 to FF. The lead's
// payload bits are kept and each continuation adds six bits. For example, E2 82 AC gives 2, then
// 0x82, then 0x20AC, which is at least 0x800, so the result is whole in 3 bytes.
Utf8Character read_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1, Utf8Form::whole};
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return {lead, 1, Utf8Form::malformed};  // a continuation byte, C0, C1 or F5 to FF
    }
    for (int i = 1; i < length; ++i) {
        // The end of the text is checked before the byte itself, so a sequence the text ends
        // inside is reported as cut, not malformed.
        if (static_cast<std::size_t>(i) >= text.size()) return {lead, 1, Utf8Form::cut};  // end of text
        const auto next = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) return {lead, 1, Utf8Form::malformed};
        code = code << 6 | (next & 0x3F);
    }
    // For example, E0 80 80 builds 0, below the minimum of 0x800, and F4 90 80 80 builds 0x110000,
    // which is beyond 0x10FFFF.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {lead, 1, Utf8Form::malformed};  // overlong, beyond Unicode, or a surrogate
    }
    return {code, length, Utf8Form::whole};
}

}  // namespace platform

// Each format is swapped in only if it still reads 0, so a repeated or racing call keeps a value
// already set. The two formats are set one after the other, so a reader may briefly see one set
// and the other still 0.
void _SET_DEFAULT_CHARCODEFORMAT() {
    int unset = 0;
    char_format.compare_exchange_strong(unset, KIT_CHARCODEFORMAT_UTF8);
    unset = 0;
    wchar_format.compare_exchange_strong(unset, KIT_CHARCODEFORMAT_UTF16LE);
}

int GetCharCodeFormatUnitSize(int format) { return unit_size(format_or_bytes(format)); }

// At the terminator read_character returns code 0 and the unit size, which is what the header
// promises.
std::uint32_t GetCharCode(const char* string, int format, int* byte_count) {
    const Character c = read_character(string, format_or_bytes(format));
    if (byte_count != nullptr) *byte_count = c.bytes;
    return c.code;
}

std::uint32_t GetCharCode(const char16_t* string, int format, int* byte_count) {
    return GetCharCode(reinterpret_cast<const char*>(string), format, byte_count);
}

// The length is worked out first, so a null destination returns the size without writing. A code
// the format cannot hold, and one that does not fit room, both return 0 with nothing written. For
// example, 0x20AC in UTF-8 needs 3 bytes, so room 2 gives 0.
int PutCharCode(std::uint32_t code, int format, char* destination, std::size_t room) {
    const FormatInfo& info = format_or_bytes(format);
    const int length = code == 0 ? unit_size(info) : encoded_length(code, info);
    if (destination == nullptr || length == 0) return length;
    if (static_cast<std::size_t>(length) > room) return 0;
    encode(code, info, destination);
    return length;
}

int PutCharCode(std::uint32_t code, int format, char16_t* destination, std::size_t room) {
    return PutCharCode(code, format, reinterpret_cast<char*>(destination), room);
}

// Each step moves by at least one unit, so the loop ends at the terminator.
int GetStringCharNum(const char* string, int format) {
    const FormatInfo& info = format_or_bytes(format);
    int count = 0;
    while (load_unit(string, info) != 0) {
        string += read_character(string, info).bytes;
        ++count;
    }
    return count;
}

int GetStringCharNum(const char16_t* string, int format) {
    return GetStringCharNum(reinterpret_cast<const char*>(string), format);
}

// The loop stops early at the terminator, so an index past the end gives the terminator's address.
// Index 0 gives string itself.
const char* GetStringCharAddress(const char* string, int format, int index) {
    if (index < 0) return nullptr;
    const FormatInfo& info = format_or_bytes(format);
    for (int i = 0; i < index && load_unit(string, info) != 0; ++i) {
        string += read_character(string, info).bytes;
    }
    return string;
}

// The const version only moves along the same pointer, so casting the constness back is sound for
// the caller's own buffer.
char* GetStringCharAddress(char* string, int format, int index) {
    return const_cast<char*>(GetStringCharAddress(static_cast<const char*>(string), format, index));
}

const char16_t* GetStringCharAddress(const char16_t* string, int format, int index) {
    return reinterpret_cast<const char16_t*>(
        GetStringCharAddress(reinterpret_cast<const char*>(string), format, index));
}

char16_t* GetStringCharAddress(char16_t* string, int format, int index) {
    return const_cast<char16_t*>(GetStringCharAddress(static_cast<const char16_t*>(string), format, index));
}
