// Internal to platform: whole-string conversions between code formats on
// explicit lengths (no terminators), shared by the path mapper, the current
// directory, find and the log. Strict, through iconv, as ConvString.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// bytes (in from_format) converted to to_format; nullopt when a character
// cannot be decoded or represented, or a format is unknown.
std::optional<std::string> convert_text(std::string_view bytes, int from_format, int to_format);

std::optional<std::string> utf8_from_utf16(std::u16string_view text);
std::optional<std::u16string> utf16_from_utf8(std::string_view text);

}  // namespace kit
