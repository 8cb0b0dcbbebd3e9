#include "kit/sound/loop_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/charcode.h"

namespace kit {
namespace {

constexpr int64_t max_value = 2147483647;
constexpr std::size_t no_position = std::u16string_view::npos;

// The examined units come from at most loop_text_units characters of at most
// four bytes each.
constexpr std::size_t most_text_bytes = loop_text_units * 4;

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool continues_with(std::u16string_view text, std::size_t at, std::u16string_view word) {
    return text.substr(at).starts_with(word);
}

// Steps 2 and 3: the next "=" from at, then the first digit after it;
// no_position when either is missing.
std::size_t find_number(std::u16string_view text, std::size_t at) {
    const std::size_t equals = text.find(u'=', at);
    if (equals == no_position) return no_position;
    for (std::size_t i = equals + 1; i < text.size(); ++i) {
        if (is_digit(text[i])) return i;
    }
    return no_position;
}

// Reads the run of digits at at into value and returns the position after
// it. Once above max_value the value stops growing, so it never wraps and
// still reads as too large.
std::size_t read_number(std::u16string_view text, std::size_t at, int64_t& value) {
    value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        if (value <= max_value) value = value * 10 + (text[at] - u'0');
    }
    return at;
}

struct Encoding {
    int format;
    std::size_t offset;
};

Encoding encoding_of(const uint8_t* bytes) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return {KIT_CHARCODEFORMAT_UTF16LE, 2};
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return {KIT_CHARCODEFORMAT_UTF16BE, 2};
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return {KIT_CHARCODEFORMAT_UTF8, 3};
    return {KIT_CHARCODEFORMAT_SHIFTJIS, 0};
}

// Converts the zero-terminated text in format to UTF-16, character by
// character, until its terminator or loop_text_units units. A character that
// does not decode becomes U+FFFD: it can be no keyword letter, "=" or digit,
// so a stray byte in a comment does not cost the whole file.
std::u16string decode_text(const char* source, int format) {
    std::u16string text;
    while (text.size() < loop_text_units) {
        int bytes = 0;
        if (GetCharCode(source, format, &bytes) == 0) break;
        std::array<char, 8> one{};  // one character of at most four bytes, terminated
        std::memcpy(one.data(), source, static_cast<std::size_t>(bytes));
        std::array<char16_t, 3> units{};
        if (ConvString(one.data(), format, reinterpret_cast<char*>(units.data()), sizeof units,
                       KIT_CHARCODEFORMAT_UTF16LE) < 0) {
            units = {u'\uFFFD', 0, 0};
        }
        const std::u16string_view converted(units.data());
        if (text.size() + converted.size() > loop_text_units) break;
        text += converted;
        source += bytes;
    }
    return text;
}

}  // namespace

std::optional<LoopPoints> parse_loop_text(std::u16string_view text) {
    // Step 1: the first "L" must begin the first keyword.
    const std::size_t first_l = text.find(u'L');
    if (first_l == no_position || !continues_with(text, first_l, u"LOOPSTART")) return std::nullopt;

    // Steps 2 to 4: the loop start, and the one character that must end it.
    std::size_t at = find_number(text, first_l + 9);
    if (at == no_position) return std::nullopt;
    int64_t start = 0;
    at = read_number(text, at, start);
    if (at >= text.size()) return std::nullopt;
    ++at;

    // Step 5: on to the next "L" unless already on one (or at the end).
    if (at < text.size() && text[at] != u'L') {
        at = text.find(u'L', at);
        if (at == no_position) at = text.size();
    }

    // Step 6: the second keyword says what the second number is.
    bool is_length = false;
    if (continues_with(text, at, u"LOOPEND")) {
        at += 7;
    } else if (continues_with(text, at, u"LOOPLENGTH")) {
        at += 10;
        is_length = true;
    } else {
        return std::nullopt;
    }

    // Step 7: the second number, which may end the text.
    at = find_number(text, at);
    if (at == no_position) return std::nullopt;
    int64_t second = 0;
    read_number(text, at, second);

    // Step 8, in 64 bits: a value past the signed 32-bit range is refused
    // rather than wrapped into another loop area.
    if (start > max_value || second > max_value) return std::nullopt;
    const int64_t end = is_length ? start + second : second;
    if (end > max_value || start >= end) return std::nullopt;
    return LoopPoints{start, end};
}

std::optional<LoopPoints> parse_loop_file(const uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < 3) return std::nullopt;
    const Encoding encoding = encoding_of(bytes);
    const std::size_t unit = static_cast<std::size_t>(GetCharCodeFormatUnitSize(encoding.format));

    // A zero-filled copy, so the text is terminated in any unit size; an odd
    // last byte of UTF-16 is no whole unit and is dropped.
    std::array<char, most_text_bytes + 4> source{};
    std::size_t length = std::min(size - encoding.offset, most_text_bytes);
    length -= length % unit;
    std::memcpy(source.data(), bytes + encoding.offset, length);
    return parse_loop_text(decode_text(source.data(), encoding.format));
}

}  // namespace kit
