// Path primitives shared by the platform services, the archive layer and the
// kit: the two rules that every path walker applies to a single character,
// and the folder part of a POSIX path.
//
// Contract
// - A character is given as a code of any width: a byte, a UTF-16 unit or a
//   decoded code point. Both rules look at ASCII alone, so a unit of a
//   multi-unit character (a surrogate, a UTF-8 lead or trail byte) never
//   matches them.
// - Pure, any thread; the character rules constexpr.
#pragma once

#include <string>

namespace platform {

// Whether `code` separates path components: "\" or "/" (the archive layer's
// Windows form takes both, and the disk's form has "/").
template <typename Code>
constexpr bool is_separator(Code code) {
    return code == Code('\\') || code == Code('/');
}

// `code` with a to z upper-cased and nothing else changed: names are
// compared with these letters folded, and only these.
template <typename Code>
constexpr Code fold_letter(Code code) {
    return code >= Code('a') && code <= Code('z') ? static_cast<Code>(code - 0x20) : code;
}

// The folder that holds the last component of a POSIX path: "." for a bare
// name, "/" for a name right under the root.
inline std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace platform
