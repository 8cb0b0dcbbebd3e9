// UTF-8 for the kit's text and paths, on the platform's one decoder
// (platform::read_utf8, platform/char_walk.h) and its strict conversion
// (ConvString, platform/conv_string.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit::utf8 {

// The code points of text, for drawing. Never fails: each byte that does
// not start a well-formed sequence (overlong forms, surrogates, values above
// U+10FFFF, cut sequences) decodes as U+FFFD and decoding goes on at the
// next byte.
std::vector<char32_t> decode(std::string_view text);

// Strict conversion to UTF-16, for paths: false (out emptied) when text is
// not well-formed UTF-8 or holds a NUL, since a replaced character would
// name another file. U+FFFD itself is a valid character of a name.
bool to_utf16(std::string_view text, std::u16string& out);

// text without a sequence cut short at its very end (as a bounded format
// leaves it); any other malformed byte stays for decode to show.
std::string_view without_cut_end(std::string_view text);

}  // namespace kit::utf8
