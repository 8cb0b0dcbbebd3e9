#include "kit/draw/utf8.h"

#include "platform/conv_string.h"

namespace kit::utf8 {

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    while (!text.empty()) {
        const platform::Utf8Character c = platform::read_utf8(text);
        out.push_back(c.form == platform::Utf8Form::whole ? c.code : U'\uFFFD');
        text.remove_prefix(static_cast<std::size_t>(c.bytes));
    }
    return out;
}

bool to_utf16(std::string_view text, std::u16string& out) {
    out.clear();
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string source(text);
    // UTF-16 never takes more units than UTF-8 takes bytes.
    std::u16string converted(text.size() + 1, u'\0');
    const int bytes = ConvString(source.c_str(), KIT_CHARCODEFORMAT_UTF8, reinterpret_cast<char*>(converted.data()),
                                 converted.size() * 2, KIT_CHARCODEFORMAT_UTF16LE);
    if (bytes < 0) return false;
    converted.resize(static_cast<std::size_t>(bytes) / 2);
    out = std::move(converted);
    return true;
}

std::string_view without_cut_end(std::string_view text) {
    // A cut sequence starts at most three bytes before the end.
    const std::size_t from = text.size() > 3 ? text.size() - 3 : 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        if (platform::read_utf8(text.substr(at)).form == platform::Utf8Form::cut) return text.substr(0, at);
    }
    return text;
}

}  // namespace kit::utf8
