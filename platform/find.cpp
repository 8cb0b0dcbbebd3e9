// The plain search: one directory listed at FindFirst, its matches sorted
// by name and handed out one by one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/charcode.h"
#include "platform/conv_string.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/path_mapper.h"

namespace {

// sort_key holds the on-disk UTF-8 bytes, so the results are ordered by those bytes and not by
// their UTF-16 form.
struct Match {
    std::string sort_key;  // the UTF-8 name on disk
    tagFILEINFOW info;
};

// A snapshot taken at FindFirst: files created or removed later are not seen. next is the index
// that the next FindNext hands out, and it starts at 1 because FindFirst hands out entry 0.
struct PlainSearch {
    std::vector<Match> matches;
    std::size_t next;
};

// Decodes to code points so that a surrogate pair counts as one character for "?". GetCharCode
// reports the bytes it consumed, and halving that gives UTF-16 units.
std::u32string code_points(std::u16string_view text) {
    std::u32string result;
    for (std::size_t i = 0; i < text.size();) {
        int bytes = 0;
        result.push_back(GetCharCode(text.data() + i, KIT_CHARCODEFORMAT_UTF16LE, &bytes));
        i += static_cast<std::size_t>(bytes) / 2;
    }
    return result;
}

// Whole-name wildcard match: "*" any run of characters (none included), "?"
// exactly one; a to z fold to A to Z. Backtracks to the last star only, so
// it runs in O(name * pattern) at worst.
bool wildcard_match(std::u32string_view name, std::u32string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    // star is the position of the last "*" in the pattern, and star_name is the name position that
    // star was last tried against.
    std::size_t star = std::u32string_view::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == U'?' || platform::fold_letter(pattern[p]) == platform::fold_letter(name[n]))) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            star_name = n;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

tagDATEDATA local_date(std::int64_t seconds, std::int64_t nanoseconds) {
    tagDATEDATA date{};
    // The return value is ignored: on failure the date stays all zero, which stands for "no date".
    _FileTimeToLocalDateData(platform::file_time_from_unix(seconds, nanoseconds), &date);
    return date;
}

// The entry's record, or nothing when it is neither a regular file nor a
// directory, or its name cannot be given whole.
std::optional<Match> describe(int directory, const char* name) {
    struct statx status;
    // Flags 0 follow symlinks, so a link to a regular file or directory is described as its
    // target.
    if (::statx(directory, name, 0, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_CTIME, &status) != 0) {
        return std::nullopt;
    }
    const bool is_directory = S_ISDIR(status.stx_mode);
    if (!is_directory && !S_ISREG(status.stx_mode)) return std::nullopt;
    const std::optional<std::u16string> wide = platform::utf16_from_disk(name);
    // The name must be shorter than the array, so at least one zero element from the
    // value-initialized record follows it.
    if (!wide || wide->size() >= std::size(tagFILEINFOW{}.Name)) return std::nullopt;
    Match match{name, tagFILEINFOW{}};
    std::memcpy(match.info.Name, wide->data(), wide->size() * sizeof(char16_t));
    match.info.DirFlag = is_directory ? 1 : 0;
    match.info.Size = is_directory ? 0 : status.stx_size;
    // Birth time is used when the file system reports it; otherwise the status change time stands
    // in.
    const statx_timestamp created = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_ctime;
    match.info.CreationTime = local_date(created.tv_sec, created.tv_nsec);
    match.info.LastWriteTime = local_date(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec);
    return match;
}

std::vector<Match> list_matches(const std::string& directory, std::u32string_view pattern) {
    std::vector<Match> matches;
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(directory.c_str()), ::closedir);
    if (!stream) return matches;
    const int descriptor = ::dirfd(stream.get());
    // readdir also yields "." and "..", which are directories, so a pattern such as "*" returns
    // them.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::optional<std::u16string> wide = platform::utf16_from_disk(entry->d_name);
        // Names that cannot be read as UTF-16 are skipped before any statx call.
        if (!wide || !wildcard_match(code_points(*wide), pattern)) continue;
        if (std::optional<Match> match = describe(descriptor, entry->d_name)) {
            matches.push_back(std::move(*match));
        }
    }
    // Byte order, so "B" sorts before "a".
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.sort_key < b.sort_key; });
    return matches;
}

// The directory part of pattern, mapped to disk; nullopt when it names
// nothing. Without a directory part the search runs in the current
// directory (a drive-relative "Z:*" names nothing, as for an open).
std::optional<std::string> search_directory(std::u16string_view pattern, std::size_t name_start) {
    // A name_start of 0 means the pattern has no separator.
    if (name_start == 0) {
        if (pattern.size() >= 2 && pattern[1] == u':') return std::nullopt;
        return std::string(".");
    }
    return platform::map_path(pattern.substr(0, name_start));
}

// Handles keep bit 63 clear, so none equals this all-ones value.
constexpr DWORD_PTR find_failed = static_cast<DWORD_PTR>(-1);

}  // namespace

DWORD_PTR ReadOnlyFileAccessFindFirst(const char16_t* pattern, tagFILEINFOW* info) {
    if (pattern == nullptr) return find_failed;
    const std::u16string_view whole(pattern);
    // name_start ends just after the last separator, or at 0 when there is none. A pattern that
    // ends in a separator leaves an empty name pattern and fails.
    std::size_t name_start = whole.size();
    while (name_start > 0 && !platform::is_separator(whole[name_start - 1])) --name_start;
    const std::u16string_view name_pattern = whole.substr(name_start);
    if (name_pattern.empty()) return find_failed;
    const std::optional<std::string> directory = search_directory(whole, name_start);
    if (!directory) return find_failed;
    // A name pattern that does not convert to UTF-8 fails before any listing.
    if (!platform::utf8_from_utf16(name_pattern)) return find_failed;

    std::vector<Match> matches = list_matches(*directory, code_points(name_pattern));
    // An empty result gets no handle.
    if (matches.empty()) return find_failed;
    void* block = KitAlloc(sizeof(PlainSearch), __FILE__, __LINE__);
    if (block == nullptr) return find_failed;
    // The record lives in KitAlloc memory, so FindClose must run the destructor and then KitFree
    // it.
    auto* search = new (block) PlainSearch{std::move(matches), 1};
    // Entry 0 is consumed even when info is null.
    if (info != nullptr) *info = search->matches[0].info;
    return platform::register_handle(platform::HandleKind::find, search);
}

int ReadOnlyFileAccessFindNext(DWORD_PTR find_handle, tagFILEINFOW* info) {
    auto* search = static_cast<PlainSearch*>(platform::find_handle(platform::HandleKind::find, find_handle));
    // Once exhausted, every further call returns -1, while the handle stays live until FindClose.
    if (search == nullptr || search->next >= search->matches.size()) return -1;
    if (info != nullptr) *info = search->matches[search->next].info;
    ++search->next;
    return 0;
}

int ReadOnlyFileAccessFindClose(DWORD_PTR find_handle) {
    // Releasing the handle first means a second close of the same handle returns -1 rather than
    // freeing the record twice.
    auto* search = static_cast<PlainSearch*>(platform::release_handle(platform::HandleKind::find, find_handle));
    if (search == nullptr) return -1;
    search->~PlainSearch();
    KitFree(search);
    return 0;
}
