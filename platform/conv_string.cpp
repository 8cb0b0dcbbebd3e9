// Conversion between code pages: always through iconv, never through tables
// of our own (pure ASCII text is carried over unit for unit only for pairs
// that iconv itself maps that way). Also serves the whole-string conversions
// between UTF-8 and UTF-16 for paths, which alone stand in for what iconv
// cannot convert: a byte path that is not UTF-8 still names its file.
#include "platform/conv_string.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/char_format.h"

using namespace platform::charcode;

namespace {

// Bytes of the whole characters of string that fit in limit bytes.
std::size_t whole_characters_within(const char* string, std::size_t length, std::size_t limit, const FormatInfo& info) {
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
    return info.big_endian ? static_cast<std::size_t>(unit_size(info)) - 1 : 0;
}

// Whether units of `bytes` (whole ones) in `info` are all below 0x80. In
// every format these shapes describe, such a unit is one ASCII character.
bool all_ascii(std::string_view bytes, const FormatInfo& info) {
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

    ~ConverterCache() {
        for (Entry& entry : entries_) {
            if (entry.used) iconv_close(entry.handle);
        }
    }

    // The entry of the pair, or null when iconv cannot convert it.
    const Entry* get(const FormatInfo& from, const FormatInfo& to) {
        for (Entry& entry : entries_) {
            if (entry.used && entry.from == from.format && entry.to == to.format) return &entry;
        }
        const iconv_t handle = iconv_open(to.iconv_name, from.iconv_name);
        if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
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

thread_local ConverterCache converters;

// What a conversion does where iconv stops at a unit it cannot convert.
enum class StandIn {
    none,               // the conversion fails
    byte_to_surrogate,  // UTF-8 to UTF-16LE: the byte 0x80+n becomes U+DC80+n
    surrogate_to_byte,  // UTF-16LE to UTF-8: a lone U+DC80+n becomes the byte 0x80+n,
                        // and U+DC5C the byte 0x5C
};

// Writes at out[written] the stand-in for the unit at `in` and steps past
// it; false when the unit has none (the conversion then fails).
bool stand_in_for(StandIn stand_in, char*& in, std::size_t& in_left, std::string& out, std::size_t& written) {
    if (stand_in == StandIn::byte_to_surrogate) {
        const auto byte = static_cast<unsigned char>(in[0]);
        if (byte < 0x80) return false;  // ASCII always decodes: iconv failed for another reason
        const std::uint32_t unit = 0xDC00u + byte;
        out.resize(std::max(out.size(), written + 2));
        out[written] = static_cast<char>(unit & 0xFF);
        out[written + 1] = static_cast<char>(unit >> 8);
        written += 2;
        in += 1;
        in_left -= 1;
        return true;
    }
    if (stand_in == StandIn::surrogate_to_byte) {
        if (in_left < 2) return false;  // half a unit
        const std::uint32_t unit =
            static_cast<unsigned char>(in[0]) | static_cast<std::uint32_t>(static_cast<unsigned char>(in[1])) << 8;
        // No byte stands behind any other lone surrogate.
        if ((unit < 0xDC80 || unit > 0xDCFF) && unit != platform::escaped_backslash) return false;
        out.resize(std::max(out.size(), written + 1));
        out[written] = static_cast<char>(unit - 0xDC00);
        written += 1;
        in += 2;
        in_left -= 2;
        return true;
    }
    return false;
}

bool convert_into(std::string_view bytes, const FormatInfo& from, const FormatInfo& to, std::string& out,
                  StandIn stand_in = StandIn::none) {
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
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    out.resize(bytes.size() * 4 + 16);
    std::size_t written = 0;
    for (;;) {
        char* out_at = out.data() + written;
        std::size_t out_left = out.size() - written;
        const std::size_t result = iconv(handle, &in, &in_left, &out_at, &out_left);
        written = out.size() - out_left;
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: `in` is at the unit that iconv could not take.
        // Strict unless a stand-in is asked for; nothing else is substituted.
        if (!stand_in_for(stand_in, in, in_left, out, written)) return false;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(written);
    return true;
}

// bytes (in from_format) converted to to_format; nullopt when a character
// cannot be decoded or represented (and has no stand-in), or a format is
// unknown.
std::optional<std::string> convert_text(std::string_view bytes, int from_format, int to_format,
                                        StandIn stand_in = StandIn::none) {
    const FormatInfo* from = find_format(from_format);
    const FormatInfo* to = find_format(to_format);
    if (from == nullptr || to == nullptr) return std::nullopt;
    std::string out;
    if (!convert_into(bytes, *from, *to, out, stand_in)) return std::nullopt;
    return out;
}

bool holds_escaped_byte(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; });
}

// text with U+DC5C read as the "\" whose byte it stands for.
std::u16string backslashes_plain(std::u16string_view text) {
    std::u16string plain(text);
    std::replace(plain.begin(), plain.end(), platform::escaped_backslash, u'\\');
    return plain;
}

}  // namespace

namespace platform {

std::optional<std::string> utf8_from_utf16(std::u16string_view text) {
    if (text.find(u'\0') != std::u16string_view::npos) return std::nullopt;
    std::optional<std::string> bytes =
        convert_text({reinterpret_cast<const char*>(text.data()), text.size() * 2}, KIT_CHARCODEFORMAT_UTF16LE,
                     KIT_CHARCODEFORMAT_UTF8, StandIn::surrogate_to_byte);
    // Escaped bytes that together form a character ("\xC3\xA9" as U+DCC3
    // U+DCA9) would name the file of that character ("é"): only the form that
    // the bytes read back as names a file. The byte 0x5C is ASCII, part of no
    // other character, whichever way it was written.
    if (bytes && holds_escaped_byte(text) && utf16_from_utf8(*bytes) != backslashes_plain(text)) return std::nullopt;
    return bytes;
}

std::optional<std::u16string> utf16_from_utf8(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::optional<std::string> bytes =
        convert_text(text, KIT_CHARCODEFORMAT_UTF8, KIT_CHARCODEFORMAT_UTF16LE, StandIn::byte_to_surrogate);
    if (!bytes) return std::nullopt;
    std::u16string wide(bytes->size() / 2, u'\0');
    std::memcpy(wide.data(), bytes->data(), wide.size() * 2);
    return wide;
}

std::optional<std::u16string> utf16_from_disk(std::string_view text) {
    std::optional<std::u16string> wide = utf16_from_utf8(text);
    // In UTF-8 the byte 0x5C is only ever "\" itself, and a byte that is not
    // UTF-8 reads as U+DC80 or above: every "\" came from a 0x5C byte.
    if (wide) std::replace(wide->begin(), wide->end(), u'\\', escaped_backslash);
    return wide;
}

}  // namespace platform

int ConvString(const char* source, int source_format, char* destination, std::size_t destination_bytes,
               int destination_format) {
    const FormatInfo* from = find_format(source_format);
    const FormatInfo* to = find_format(destination_format);
    const FormatInfo& out_info = to != nullptr ? *to : format_or_bytes(0);
    const auto terminator = static_cast<std::size_t>(unit_size(out_info));
    const bool room_for_terminator = destination != nullptr && destination_bytes >= terminator;
    if (room_for_terminator) store_unit(destination, 0, out_info);
    if (source == nullptr || from == nullptr || to == nullptr) return platform::conv_string_invalid;

    thread_local std::string converted;
    if (!convert_into({source, byte_length(source, *from)}, *from, *to, converted)) {
        return platform::conv_string_invalid;
    }
    if (!room_for_terminator) return platform::conv_string_cut;
    const std::size_t room = destination_bytes - terminator;
    const std::size_t kept = converted.size() <= room
                                 ? converted.size()
                                 : whole_characters_within(converted.data(), converted.size(), room, *to);
    std::memcpy(destination, converted.data(), kept);
    store_unit(destination + kept, 0, *to);
    if (kept < converted.size()) return platform::conv_string_cut;
    return static_cast<int>(kept);
}
