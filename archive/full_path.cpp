#include "archive/full_path.h"

#include "platform/directory.h"
#include "platform/path.h"

namespace {

// Units of the character at s: 2 for a surrogate pair, else 1 (0 at the end).
std::size_t char_units(const char16_t* s) {
    if (*s == 0) return 0;
    if (*s >= 0xD800 && *s <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) return 2;
    return 1;
}

// The result being built: its text, its length, and the write position at
// which the next separator and component go (it sits on a root's separator,
// so "D:\" gains "X" as "D:\X" while ".." still sees "D:").
class Result {
public:
    Result(char16_t* text, std::size_t capacity) : text_(text), capacity_(capacity) {}

    bool append(const char16_t* s, std::size_t n) {
        if (length_ + n > capacity_) return false;  // refuse rather than cut
        for (std::size_t i = 0; i < n; ++i) text_[length_ + i] = s[i];
        length_ += n;
        write_ = length_;
        return true;
    }
    void start_on_trailing_separator() {
        if (length_ > 0 && platform::is_separator(text_[length_ - 1])) write_ = length_ - 1;
    }
    bool add_component(const char16_t* component, std::size_t n) {
        length_ = write_;
        if (length_ > 0 && !append(u"\\", 1)) return false;
        return append(component, n);
    }
    // ".." never climbs above a drive; on a UNC result it eats the share, the
    // server and then the backslashes.
    void remove_component() {
        length_ = write_;
        if (length_ > 0 && platform::is_separator(text_[length_ - 1])) {
            --length_;
        } else {
            while (length_ > 0 && text_[length_ - 1] != u':') {
                bool was_separator = platform::is_separator(text_[length_ - 1]);
                --length_;
                if (was_separator) break;
            }
        }
        write_ = length_;
    }
    void finish() { text_[length_] = 0; }

private:
    char16_t* text_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    std::size_t write_ = 0;
};

bool equals(const char16_t* component, std::size_t n, const char16_t* word) {
    std::size_t i = 0;
    for (; i < n; ++i)
        if (word[i] != component[i]) return false;
    return word[i] == 0;
}

bool resolve(Result& result, const char16_t* component, std::size_t n) {
    if (n == 0 || equals(component, n, u".")) return true;
    if (equals(component, n, u"..")) {
        result.remove_component();
        return true;
    }
    return result.add_component(component, n);
}

// Scans source into result; false when something would not fit.
bool scan(Result& result, const char16_t* source) {
    char16_t component[arc::full_path_units];
    std::size_t n = 0;
    for (;; ++source) {
        char16_t c = *source;
        if (c == 0 || platform::is_separator(c)) {
            if (!resolve(result, component, n)) return false;
            n = 0;
            if (c == 0) return true;
            continue;
        }
        if (n + 1 >= arc::full_path_units) return false;  // component over 1535 units
        component[n++] = c;
    }
}

// The full path as spelled: nothing is upper-cased here (see fold).
bool convert(const char16_t* source, Result& result) {
    char16_t base[arc::current_directory_units];
    // A directory that cannot be read whole names nothing: refuse.
    if (_WGETCWD(base, sizeof base) != 0 || base[0] == 0) return false;
    std::size_t base_length = 0;
    while (base[base_length] != 0) ++base_length;

    if (source == nullptr) return result.append(base, base_length);

    std::size_t first = char_units(source);
    char16_t c1 = source[0];
    char16_t c2 = first == 0 ? char16_t{0} : source[first];

    if (platform::is_separator(c1) && c1 == c2) {  // UNC: two of the same separator
        if (!result.append(u"\\", 1)) return false;
        return scan(result, source + 2);
    }
    if (platform::is_separator(c1)) {  // root of the base's drive
        if (base_length < 2 || !result.append(base, 2)) return false;
        return scan(result, source + 1);
    }
    if (c1 != 0 && c2 == u':') {  // any character before a colon is a drive
        char16_t drive[3] = {source[0], source[1], u':'};
        if (!result.append(drive, first) || !result.append(drive + 2, 1)) return false;
        const char16_t* rest = source + first + 1;
        if (*rest == u'\\') ++rest;
        return scan(result, rest);
    }
    if (!result.append(base, base_length)) return false;
    result.start_on_trailing_separator();
    return scan(result, source);
}

// The spelled full path of source into destination (destination_bytes), or
// the empty string when it cannot be made whole.
void convert_spelled(const char16_t* source, char16_t* destination, std::size_t destination_bytes) {
    std::size_t units = destination_bytes / sizeof(char16_t);
    if (destination == nullptr || units == 0) return;
    Result result(destination, units - 1);
    if (convert(source, result))
        result.finish();
    else
        destination[0] = 0;
}

// Upper-cases a to z from `from` into `to` (which may be from itself). The
// conversion's steps look at separators, colons, "." and ".." alone, which
// no letter is, so folding its result gives what folding each character as
// it is read would.
void fold(const char16_t* from, char16_t* to) {
    std::size_t i = 0;
    for (; from[i] != 0; ++i) to[i] = platform::fold_letter(from[i]);
    to[i] = 0;
}

}  // namespace

int ARC_DIR_ConvertFullPath(const char16_t* source, char16_t* destination, std::size_t destination_bytes) {
    convert_spelled(source, destination, destination_bytes);
    if (destination != nullptr && destination_bytes >= sizeof(char16_t)) fold(destination, destination);
    return 0;
}

namespace arc {

void convert_full_path_spelled(const char16_t* source, char16_t* full, char16_t* spelled) {
    convert_spelled(source, spelled, full_path_bytes);
    fold(spelled, full);
}

}  // namespace arc
