// Character codes. Characters are walked by hand (unit sizes, lead bytes,
// UTF-8 and UTF-16 shapes); every conversion between code pages goes
// through iconv, never through tables of our own (pure ASCII text is carried
// over unit for unit only for pairs that iconv itself maps that way).
#include "platform/charcode.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/text.h"

// utf8_from_utf16 and utf16_from_utf8 copy char16_t memory as UTF-16LE bytes, which holds only on
// a little-endian host.
static_assert(std::endian::native == std::endian::little, "wide strings are UTF-16LE in memory on this platform");

namespace {

enum class Shape { single_byte, double_byte, utf8, utf16, utf32 };

struct FormatInfo {
    int format;
    Shape shape;
    bool big_endian;
    std::uint32_t max_single;  // highest code of a one-byte character
    const char* iconv_name;    // CP932, never SHIFT_JIS: that one maps 0x5C to the yen sign
};

// iconv_open takes iconv_name for both sides of a pair. The conversions refuse formats missing
// from this table, while the walks fall back to bytes.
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

const FormatInfo* find_format(int format) {
    for (const FormatInfo& info : formats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

// Unknown formats are walked as bytes, so a walk still ends at a terminator.
constexpr FormatInfo unknown_format{0, Shape::single_byte, false, 0xFF, nullptr};

// The walks below use this so that an unknown format is still read up to its first zero byte.
const FormatInfo& format_or_bytes(int format) {
    const FormatInfo* info = find_format(format);
    return info != nullptr ? *info : unknown_format;
}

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

void store_unit(char* at, std::uint32_t unit, const FormatInfo& info) {
    auto* bytes = reinterpret_cast<unsigned char*>(at);
    const int size = unit_size(info);
    for (int i = 0; i < size; ++i) {
        const int shift = info.big_endian ? 8 * (size - 1 - i) : 8 * i;
        bytes[i] = static_cast<unsigned char>(unit >> shift);
    }
}

// Only the double-byte shape uses this. In 932 the lead ranges are narrower, so 0xA0 to 0xDF are
// one-byte characters there.
bool is_lead_byte(int format, unsigned char byte) {
    if (format == KIT_CHARCODEFORMAT_SHIFTJIS) {
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    }
    return byte >= 0x81 && byte <= 0xFE;
}

// bytes is at least 1 in every reader here, so a walk always advances.
struct Character {
    std::uint32_t code;
    int bytes;
};

// A well-formed UTF-8 sequence at s, or a one-byte character holding the
// byte. Stops at the terminator: a continuation byte is never 0.
Character read_utf8(const unsigned char* s) {
    // Works on a zero-terminated string and returns a bare one-byte character on any malformed or
    // cut input, with no form reported. For example, C3 A9 gives 0xE9 in 2 bytes, while C3 00
    // gives 0xC3 in 1 byte.
    const unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1};
    int length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return {lead, 1};
    }
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return {lead, 1};  // also stops at the terminator
        code = code << 6 | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and codes above 0x10FFFF are refused in the same way as a bad
    // continuation. For example, E0 80 80 builds 0, below the minimum of 0x800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {lead, 1};
    return {code, length};
}

// UTF-16 reads the second unit only after a non-zero high surrogate, so the read never passes the
// terminator.
Character read_character(const char* string, const FormatInfo& info) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(string);
    switch (info.shape) {
        case Shape::single_byte:
            return {bytes[0], 1};
        case Shape::double_byte:
            if (is_lead_byte(info.format, bytes[0]) && bytes[1] != 0) {
                return {std::uint32_t{bytes[0]} << 8 | bytes[1], 2};
            }
            return {bytes[0], 1};
        case Shape::utf8:
            return read_utf8(bytes);
        case Shape::utf16: {
            const std::uint32_t first = load_unit(string, info);
            if (first >= 0xD800 && first <= 0xDBFF) {
                const std::uint32_t second = load_unit(string + 2, info);
                if (second >= 0xDC00 && second <= 0xDFFF) {
                    return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 4};
                }
            }
            return {first, 2};
        }
        case Shape::utf32:
            return {load_unit(string, info), 4};
    }
    return {bytes[0], 1};
}

// The bytes code takes in the format, 0 when the format cannot hold it.
int encoded_length(std::uint32_t code, const FormatInfo& info) {
    switch (info.shape) {
        case Shape::single_byte:
            return code <= info.max_single ? 1 : 0;
        // One-byte codes go through whatever their value. A two-byte code needs a lead-byte high
        // half and a non-zero low half, so 0x82A0 in 932 gives 2 and 0x4100 gives 0.
        case Shape::double_byte:
            if (code <= 0xFF) return 1;
            if (code <= 0xFFFF && is_lead_byte(info.format, static_cast<unsigned char>(code >> 8)) &&
                (code & 0xFF) != 0) {
                return 2;
            }
            return 0;
        case Shape::utf8:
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

// Trusts encoded_length: nothing here checks code, and a code it refused would be written cut
// short.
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
                store_unit(destination, 0xD800 + ((code - 0x10000) >> 10), info);
                store_unit(destination + 2, 0xDC00 + ((code - 0x10000) & 0x3FF), info);
            }
            return;
        case Shape::utf32:
            store_unit(destination, code, info);
            return;
    }
}

// Bytes before the terminating zero unit.
std::size_t byte_length(const char* string, const FormatInfo& info) {
    // Whole units only, so the count is a multiple of the unit size and a zero byte inside a wide
    // unit does not end the string.
    const int size = unit_size(info);
    std::size_t length = 0;
    while (load_unit(string + length, info) != 0) length += static_cast<std::size_t>(size);
    return length;
}

// Bytes of the whole characters of string that fit in limit bytes.
std::size_t whole_characters_within(const char* string, std::size_t length, std::size_t limit, const FormatInfo& info) {
    // Stops before the first character that would cross limit, so no character is split. For
    // example, UTF-8 61 C3 A9 with limit 2 gives 1.
    std::size_t taken = 0;
    while (taken < length) {
        const Character c = read_character(string + taken, info);
        if (taken + static_cast<std::size_t>(c.bytes) > limit) break;
        taken += static_cast<std::size_t>(c.bytes);
    }
    return taken;
}

// Where the low byte of a unit lies: the last byte of a big-endian unit.
std::size_t low_byte(const FormatInfo& info) {
    // Gives 0 for little-endian and one-byte units, 1 for UTF-16BE and 3 for UTF-32BE.
    return info.big_endian ? static_cast<std::size_t>(unit_size(info)) - 1 : 0;
}

// Whether units of `bytes` (whole ones) in `info` are all below 0x80. In
// every format these shapes describe, such a unit is one ASCII character.
bool all_ascii(std::string_view bytes, const FormatInfo& info) {
    // A length that is not a multiple of the unit size fails, so such input goes to iconv, which
    // reports it. In each unit the low byte must be below 0x80 and every other byte zero. For
    // example, UTF-16LE 41 00 passes and 41 01 fails.
    const auto size = static_cast<std::size_t>(unit_size(info));
    if (bytes.size() % size != 0) return false;
    const std::size_t low = low_byte(info);
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + i]);
            if (i == low ? byte >= 0x80 : byte != 0) return false;
        }
    }
    return true;
}

// Asks iconv, through `handle`, whether each of the characters 0 to 127 of
// `from` becomes the same character of `to`, one unit each.
bool keeps_ascii(iconv_t handle, const FormatInfo& from, const FormatInfo& to) {
    // Converts the units 0 to 127 of from in one call. The pair passes only if the call succeeds,
    // takes all input, writes exactly 128 units of to, and those match byte for byte. The buffers
    // hold 128 units of the widest size, 4 bytes.
    constexpr std::size_t count = 128;
    char source[count * 4];
    char expected[count * 4];
    char produced[count * 4];
    const auto in_size = static_cast<std::size_t>(unit_size(from));
    const auto out_size = static_cast<std::size_t>(unit_size(to));
    for (std::uint32_t c = 0; c < count; ++c) {
        store_unit(source + c * in_size, c, from);
        store_unit(expected + c * out_size, c, to);
    }
    // A call with all-null arguments puts the handle back in its initial state, so nothing left
    // from an earlier conversion affects this test.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    char* in = source;
    std::size_t in_left = count * in_size;
    char* out = produced;
    std::size_t out_left = sizeof produced;
    const std::size_t result = iconv(handle, &in, &in_left, &out, &out_left);
    return result != static_cast<std::size_t>(-1) && in_left == 0 && sizeof produced - out_left == count * out_size &&
           std::memcmp(produced, expected, count * out_size) == 0;
}

// iconv handles, one set per thread (a handle keeps conversion state and
// must not be shared between threads), opened on first use.
class ConverterCache {
public:
    struct Entry {
        bool used = false;
        int from = 0;
        int to = 0;
        iconv_t handle{};
        // iconv maps ASCII of `from` to the same ASCII of `to` (asked once).
        bool ascii_kept = false;
    };

    // The cache is thread_local, so this runs when its thread ends and closes every handle it
    // still holds.
    ~ConverterCache() {
        for (Entry& entry : entries_) {
            if (entry.used) iconv_close(entry.handle);
        }
    }

    // The entry of the pair, or null when iconv cannot convert it.
    const Entry* get(const FormatInfo& from, const FormatInfo& to) {
        // A linear search over 16 slots. A pair iconv cannot open is not remembered and is tried
        // again on the next call.
        for (Entry& entry : entries_) {
            if (entry.used && entry.from == from.format && entry.to == to.format) return &entry;
        }
        // iconv_open takes the target name first.
        const iconv_t handle = iconv_open(to.iconv_name, from.iconv_name);
        if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
        // Slots are reused in turn. The 17th distinct pair closes the handle of the slot opened
        // longest ago, so a returned pointer is good only until that slot comes round again.
        // convert_into uses it within one call.
        Entry& slot = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        if (slot.used) iconv_close(slot.handle);
        slot = Entry{true, from.format, to.format, handle, keeps_ascii(handle, from, to)};
        return &slot;
    }

private:
    std::array<Entry, 16> entries_{};
    std::size_t next_ = 0;
};

// One cache per thread, so no handle's state is touched by two threads.
thread_local ConverterCache converters;

// The fast path sizes the output as units × the output unit size in zero bytes and copies each low
// byte into place. For example, UTF-8 "AB" to UTF-16BE gives 00 41 00 42.
bool convert_into(std::string_view bytes, const FormatInfo& from, const FormatInfo& to, std::string& out) {
    out.clear();
    const ConverterCache::Entry* entry = converters.get(from, to);
    if (entry == nullptr) return false;
    // Paths and names are mostly ASCII. When iconv has shown that it maps
    // ASCII of this pair unit for unit, such text is carried over directly:
    // the result is the one iconv would give, without its per-call cost.
    if (entry->ascii_kept && all_ascii(bytes, from)) {
        const auto in_size = static_cast<std::size_t>(unit_size(from));
        const auto out_size = static_cast<std::size_t>(unit_size(to));
        const std::size_t in_low = low_byte(from);
        const std::size_t out_low = low_byte(to);
        out.assign(bytes.size() / in_size * out_size, '\0');
        for (std::size_t in = 0, at = 0; in < bytes.size(); in += in_size, at += out_size) {
            out[at + out_low] = bytes[in + in_low];
        }
        return true;
    }
    const iconv_t handle = entry->handle;
    // Resets the shift state left by any earlier call on this handle.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    // The first guess is 4 bytes per input byte plus 16, so 10 bytes start at 56. On E2BIG the
    // buffer doubles and iconv goes on from where it stopped, since in, in_left and written keep
    // its progress.
    out.resize(bytes.size() * 4 + 16);
    std::size_t written = 0;
    for (;;) {
        char* out_at = out.data() + written;
        std::size_t out_left = out.size() - written;
        const std::size_t result = iconv(handle, &in, &in_left, &out_at, &out_left);
        // iconv moves out_at and shrinks out_left, so the bytes written so far are worked out from
        // what is left.
        written = out.size() - out_left;
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno != E2BIG) return false;  // EILSEQ or EINVAL: strict, nothing substituted
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return true;
}

std::atomic<int> char_format{0};
std::atomic<int> wchar_format{0};

}  // namespace

namespace kit {

bool is_char_code_format(int format) { return find_format(format) != nullptr; }

int char_code_format() { return char_format.load(); }

int wchar_code_format() { return wchar_format.load(); }

// Gives nullopt for an unknown format or input iconv refuses. An empty string is a real result for
// empty input.
std::optional<std::string> convert_text(std::string_view bytes, int from_format, int to_format) {
    const FormatInfo* from = find_format(from_format);
    const FormatInfo* to = find_format(to_format);
    if (from == nullptr || to == nullptr) return std::nullopt;
    std::string out;
    if (!convert_into(bytes, *from, *to, out)) return std::nullopt;
    return out;
}

// Passes text.size() × 2 bytes of the char16_t memory as UTF-16LE.
std::optional<std::string> utf8_from_utf16(std::u16string_view text) {
    return convert_text({reinterpret_cast<const char*>(text.data()), text.size() * 2}, KIT_CHARCODEFORMAT_UTF16LE,
                        KIT_CHARCODEFORMAT_UTF8);
}

std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
    const std::optional<std::string> bytes = convert_text(text, KIT_CHARCODEFORMAT_UTF8, KIT_CHARCODEFORMAT_UTF16LE);
    if (!bytes) return std::nullopt;
    // UTF-16LE output comes in 2-byte units, so size / 2 units hold every byte written.
    std::u16string wide(bytes->size() / 2, u'\0');
    std::memcpy(wide.data(), bytes->data(), wide.size() * 2);
    return wide;
}

}  // namespace kit

void _SET_DEFAULT_CHARCODEFORMAT() {
    int unset = 0;
    char_format.compare_exchange_strong(unset, KIT_CHARCODEFORMAT_UTF8);
    unset = 0;
    wchar_format.compare_exchange_strong(unset, KIT_CHARCODEFORMAT_UTF16LE);
}

int GetCharCodeFormatUnitSize(int format) { return unit_size(format_or_bytes(format)); }

// A terminator is written first, so where the destination has room for one, it holds an empty
// string after every failure. Unknown formats and a null source return invalid, and a refused
// conversion does too. With no room for a terminator the result is cut. Otherwise the function
// copies the whole characters that fit and returns their byte count, not counting the terminator.
// For example, UTF-16LE "aé" to UTF-8 with 3 bytes leaves room 2: it keeps "a", writes "a\0" and
// returns cut.
int ConvString(const char* source, int source_format, char* destination, std::size_t destination_bytes,
               int destination_format) {
    const FormatInfo* from = find_format(source_format);
    const FormatInfo* to = find_format(destination_format);
    // An unknown destination format still gets a one-byte terminator, so the caller sees an empty
    // string.
    const FormatInfo& out_info = to != nullptr ? *to : unknown_format;
    const auto terminator = static_cast<std::size_t>(unit_size(out_info));
    const bool room_for_terminator = destination != nullptr && destination_bytes >= terminator;
    if (room_for_terminator) store_unit(destination, 0, out_info);
    if (source == nullptr || from == nullptr || to == nullptr) return kit::conv_string_invalid;

    // Kept per thread between calls so its capacity is reused.
    thread_local std::string converted;
    if (!convert_into({source, byte_length(source, *from)}, *from, *to, converted)) {
        return kit::conv_string_invalid;
    }
    if (!room_for_terminator) return kit::conv_string_cut;
    const std::size_t room = destination_bytes - terminator;
    const std::size_t kept = converted.size() <= room
                                 ? converted.size()
                                 : whole_characters_within(converted.data(), converted.size(), room, *to);
    std::memcpy(destination, converted.data(), kept);
    store_unit(destination + kept, 0, *to);
    if (kept < converted.size()) return kit::conv_string_cut;
    return static_cast<int>(kept);
}

// Reads in the same way as the walk in platform/char_walk.cpp. At the terminator it gives code 0
// and the unit size.
std::uint32_t GetCharCode(const char* string, int format, int* byte_count) {
    const FormatInfo& info = format_or_bytes(format);
    const Character c = read_character(string, info);
    if (byte_count != nullptr) *byte_count = c.bytes;
    return c.code;
}

std::uint32_t GetCharCode(const char16_t* string, int format, int* byte_count) {
    return GetCharCode(reinterpret_cast<const char*>(string), format, byte_count);
}

// A null destination returns the length it would take. A code the format cannot hold returns 0,
// and so does one that does not fit room; nothing is written in either case.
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

// Each character moves at least one unit, so the loop always reaches the terminator.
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

// An index past the end gives the terminator's address. A negative one gives null before any read.
const char* GetStringCharAddress(const char* string, int format, int index) {
    if (index < 0) return nullptr;
    const FormatInfo& info = format_or_bytes(format);
    for (int i = 0; i < index && load_unit(string, info) != 0; ++i) {
        string += read_character(string, info).bytes;
    }
    return string;
}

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

// Counts units, not characters or bytes. For example, UTF-8 "é" gives 2, and UTF-16 "aé" also
// gives 2.
int CL_strlen(int format, const char* string) {
    const FormatInfo& info = format_or_bytes(format);
    return static_cast<int>(byte_length(string, info) / static_cast<std::size_t>(unit_size(info)));
}

// Matches whole character codes, so in 932 a trail byte 0x5C inside a pair does not match '\\',
// because the pair's code is at least 0x8100. The loop stops before the terminator, so searching
// for 0 gives null.
const char* CL_strchr(int format, const char* string, std::uint32_t code) {
    const FormatInfo& info = format_or_bytes(format);
    while (load_unit(string, info) != 0) {
        const Character c = read_character(string, info);
        if (c.code == code) return string;
        string += c.bytes;
    }
    return nullptr;
}

char* CL_strchr(int format, char* string, std::uint32_t code) {
    return const_cast<char*>(CL_strchr(format, static_cast<const char*>(string), code));
}

// Changes the string in place and returns the same pointer. Only one-unit characters a to z
// change.
char* CL_strupr(int format, char* string) {
    const FormatInfo& info = format_or_bytes(format);
    char* at = string;
    while (load_unit(at, info) != 0) {
        const Character c = read_character(at, info);
        // Only a one-unit character can be a to z; its unit keeps its width.
        if (c.code >= 'a' && c.code <= 'z') store_unit(at, c.code - 0x20, info);
        at += c.bytes;
    }
    return string;
}

// Copies whole characters only. max_units counts units, and stopping there is not a cut, so it
// returns 0. Running out of room returns -1. Either way the copied part is terminated, and memmove
// lets the two strings overlap. For example, UTF-8 "aé" into 3 bytes leaves room 2: "a\0" is
// written and -1 returned.
int CL_strncpy_s(int format, char* destination, std::size_t destination_bytes, const char* source,
                 std::size_t max_units) {
    const FormatInfo& info = format_or_bytes(format);
    const auto unit = static_cast<std::size_t>(unit_size(info));
    if (destination_bytes < unit) return -1;
    const std::size_t room = destination_bytes - unit;
    std::size_t taken = 0;
    bool cut = false;
    while (load_unit(source + taken, info) != 0) {
        const auto bytes = static_cast<std::size_t>(read_character(source + taken, info).bytes);
        if ((taken + bytes) / unit > max_units) break;
        if (taken + bytes > room) {
            cut = true;
            break;
        }
        taken += bytes;
    }
    std::memmove(destination, source, taken);
    store_unit(destination + taken, 0, info);
    return cut ? -1 : 0;
}

int CL_strcpy_s(int format, char* destination, std::size_t destination_bytes, const char* source) {
    // The largest size_t removes the unit limit, so only destination_bytes can cut the copy.
    return CL_strncpy_s(format, destination, destination_bytes, source, static_cast<std::size_t>(-1));
}

// Compares character codes with the bytes of ascii and gives −1, 0 or 1. When one side ends first,
// that side is smaller. For example, "ab" against "abc" gives −1. At the terminator read_character
// returns code 0, so reading before the end test is harmless.
int CL_strcmp_str2_ascii(int format, const char* string, const char* ascii) {
    const FormatInfo& info = format_or_bytes(format);
    const auto* a = reinterpret_cast<const unsigned char*>(ascii);
    for (;; ++a) {
        const Character c = read_character(string, info);
        const bool string_ended = load_unit(string, info) == 0;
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

// Compares unit by unit as unsigned values, so a surrogate pair sorts by its units, not by its
// code point. It gives −1, 0 or 1.
int _WCSCMP(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) ++a, ++b;
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

// Room is whole units, so an odd last byte is unused, and one unit is kept for the terminator. For
// example, with 3 units and source "a" D83D DE00, "a" and D83D are copied, then the pair would be
// split, so D83D is dropped, "a\0" is written and −1 returned.
int _WCSCPY_S(char16_t* destination, std::size_t destination_bytes, const char16_t* source) {
    const std::size_t room_units = destination_bytes / 2;
    if (room_units == 0) return -1;
    std::size_t i = 0;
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

// Only units a to z change. Surrogate units lie outside that range, so pairs stay whole.
char16_t* _WCSUPR(char16_t* string) {
    for (char16_t* at = string; *at != 0; ++at) {
        if (*at >= u'a' && *at <= u'z') *at = static_cast<char16_t>(*at - 0x20);
    }
    return string;
}
