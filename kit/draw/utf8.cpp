/*
 * Turns UTF-8 into code points and trims a sequence cut at the end, both by stepping
 * platform::read_utf8.
 */
#include "kit/draw/utf8.h"

#include "platform/char_walk.h"

namespace kit::utf8 {

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count bounds the output.
    out.reserve(text.size());
    while (!text.empty()) {
        const platform::Utf8Character c = platform::read_utf8(text);
        out.push_back(c.form == platform::Utf8Form::whole ? c.code : U'\uFFFD');
        text.remove_prefix(static_cast<std::size_t>(c.bytes));
    }
    return out;
}

std::string_view without_cut_end(std::string_view text) {
    // A cut sequence starts at most three bytes before the end.
    const std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
    // The earliest cut start wins: text ending in E3 81 is cut back by two bytes.
    for (std::size_t at = from; at < text.size(); ++at) {
        if (platform::read_utf8(text.substr(at)).form == platform::Utf8Form::cut) return text.substr(0, at);
    }
    return text;
}

}  // namespace kit::utf8
