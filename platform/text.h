// Internal to platform: whole-string conversions between UTF-8 and UTF-16
// on explicit lengths (no terminators), shared by the path mapper, the
// current directory, find and the log. Strict, through iconv, as ConvString.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// UTF-16 to UTF-8 and back; nullopt when a character cannot be decoded.
std::optional<std::string> utf8_from_utf16(std::u16string_view text);
std::optional<std::u16string> utf16_from_utf8(std::string_view text);

}  // namespace kit
