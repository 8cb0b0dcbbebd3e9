// UTF-8 decoding for the kit's text.
//
// Never fails: each byte that does not start a well-formed sequence
// (overlong forms, surrogates, values above U+10FFFF, cut sequences) decodes
// as U+FFFD and decoding goes on at the next byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit::utf8 {

std::vector<char32_t> decode(std::string_view text);

// Strict conversion to UTF-16, for paths: false (out emptied) when text is
// not well-formed UTF-8 or holds a NUL, since a replaced character would
// name another file.
bool to_utf16(std::string_view text, std::u16string& out);

}  // namespace kit::utf8
