// UTF-8 for the text the kit draws, on the platform's one decoder
// (platform::read_utf8, platform/char_walk.h). Paths convert through the
// platform's own conversion (platform::utf16_from_utf8,
// platform/conv_string.h).
#pragma once

#include <string_view>
#include <vector>

namespace kit::utf8 {

// The code points of text, for drawing. Never fails: each byte that does
// not start a well-formed sequence (overlong forms, surrogates, values above
// U+10FFFF, cut sequences) decodes as U+FFFD and decoding goes on at the
// next byte.
std::vector<char32_t> decode(std::string_view text);

// text without a sequence cut short at its very end (as a bounded format
// leaves it); any other malformed byte stays for decode to show.
std::string_view without_cut_end(std::string_view text);

}  // namespace kit::utf8
