#include "platform/path_mapper.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/conv_string.h"
#include "platform/folder_listings.h"
#include "platform/path.h"

namespace {

// A component found in its folder: by its exact name, with its status (the
// key of the next component's lookup), or as its folded twin.
struct Found {
    std::optional<struct stat> status;  // found by the exact name
    std::string twin;                   // else the twin's name
};

// Where a component stands in its path.
enum class Place {
    on_the_way,  // a folder that the path goes through
    last,
};

// The entry by its exact name, with its status. A folder on the way is read
// through the calling thread's FolderStatusScope: the directory layer's walk
// meets the folders above a path again in every probe, each by the same
// name as spelled.
std::optional<Found> exact_entry(const std::string& exact, Place place) {
    struct stat status;
    const bool exists =
        place == Place::on_the_way ? platform::read_folder_status(exact, status) : ::stat(exact.c_str(), &status) == 0;
    if (!exists) return std::nullopt;
    return Found{status, {}};
}

// The entry of `folder` (of status `folder_status`) that stands for `name`
// (at path `exact`): name itself when it exists, else the first in byte
// order of the entries equal to it with a to z folded. `exact_missing` says
// the caller already found `exact` missing; `place`, where name stands in
// its path.
//
// The exact name is tried first in every case: by the folder's kept listing
// when there is one, which holds every name the folder has (a name it holds
// is confirmed by its status, since a dangling link is listed but does not
// exist); otherwise on disk, before the folder is listed.
std::optional<Found> entry_in(const std::string& folder, const struct stat& folder_status, const std::string& exact,
                              std::string_view name, bool exact_missing, Place place) {
    if (!S_ISDIR(folder_status.st_mode)) return std::nullopt;
    std::optional<platform::FolderMatch> match = platform::kept_match(folder_status, name);
    if (!match) {
        if (!exact_missing) {
            if (std::optional<Found> found = exact_entry(exact, place)) return found;
        }
        match = platform::list_and_match(folder, folder_status, name);
        if (!match) return std::nullopt;
    } else if (match->has_exact && !exact_missing) {
        if (std::optional<Found> found = exact_entry(exact, place)) return found;
    }
    if (!match->folded) return std::nullopt;
    return Found{std::nullopt, std::move(*match->folded)};
}

}  // namespace

namespace platform {

std::optional<std::string> posix_path(std::u16string_view path) {
    if (path.empty()) return std::nullopt;
    // Two separators alike at the start: a UNC path, which names nothing here.
    if (path.size() >= 2 && is_separator(path[0]) && path[1] == path[0]) return std::nullopt;
    std::u16string_view rest = path;
    bool rooted = false;
    if (path.size() >= 2 && path[1] == u':' && !is_separator(path[0])) {
        // A drive: only Z: followed by a separator or the end, the POSIX root.
        if (path[0] != u'Z' && path[0] != u'z') return std::nullopt;
        if (path.size() > 2 && !is_separator(path[2])) return std::nullopt;
        rooted = true;
        rest = path.substr(path.size() > 2 ? 3 : 2);
    }
    // The separators are turned first: the conversion then makes U+DC5C, the
    // byte 0x5C of a name from the disk, into that byte inside its name.
    std::u16string separated(rest);
    std::replace(separated.begin(), separated.end(), u'\\', u'/');
    std::optional<std::string> result = utf8_from_utf16(separated);
    if (!result) return std::nullopt;
    if (rooted) result->insert(result->begin(), '/');
    return result;
}

std::optional<std::string> resolve_path(const std::string& path, AsWritten as_written) {
    if (path.empty()) return std::nullopt;
    struct stat status;
    if (as_written != AsWritten::missing && ::stat(path.c_str(), &status) == 0) return path;
    // Rebuild the path component by component, each under its exact name
    // when that exists, else under its folded twin. A folder's status keys
    // the lookup in its kept listing; one found by its exact name comes with
    // it.
    std::string resolved = path[0] == '/' ? "/" : "";
    std::optional<struct stat> folder_status;
    const auto join = [&resolved](std::string_view name) {
        std::string joined = resolved;
        if (!joined.empty() && joined.back() != '/') joined.push_back('/');
        joined.append(name);
        return joined;
    };
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view component = std::string_view(path).substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string exact = join(component);
        if (component == "." || component == "..") {
            resolved = std::move(exact);
            folder_status.reset();
            continue;
        }
        static const std::string current = ".";
        const std::string& folder = resolved.empty() ? current : resolved;
        if (!folder_status) {
            folder_status.emplace();
            if (!platform::read_folder_status(folder, *folder_status)) return std::nullopt;
        }
        // The whole path, unchanged so far, is known to be missing.
        const Place place = end < path.size() ? Place::on_the_way : Place::last;
        std::optional<Found> found = entry_in(folder, *folder_status, exact, component, exact == path, place);
        if (!found) return std::nullopt;
        resolved = found->status ? std::move(exact) : join(found->twin);
        folder_status = found->status;
    }
    // A trailing separator still asks for a directory.
    if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}

bool known_missing(const std::string& path) {
    if (!in_folder_status_scope()) return false;
    const std::size_t slash = path.rfind('/');
    const std::string folder = folder_of(path);
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    struct stat folder_status;
    if (name.empty() || name == "." || name == ".." || !read_folder_status(folder, folder_status) ||
        !S_ISDIR(folder_status.st_mode))
        return false;
    const std::optional<FolderMatch> match = kept_match(folder_status, name);
    return match && !match->has_exact && !match->folded;
}

std::optional<std::string> map_path(std::u16string_view path) {
    const std::optional<std::string> posix = posix_path(path);
    if (!posix) return std::nullopt;
    return resolve_path(*posix);
}

}  // namespace platform
