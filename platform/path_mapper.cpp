#include "platform/path_mapper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "platform/path.h"
#include "platform/conv_string.h"

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// The directory's entry equal to name with a to z folded; the first in byte
// order when several are.
std::optional<std::string> folded_entry(const std::string& directory, const std::string& name) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(directory.c_str()), ::closedir);
    if (!stream) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view candidate(entry->d_name);
        if (!platform::equal_folded(candidate, name)) continue;
        if (!best || candidate < *best) best = std::string(candidate);
    }
    return best;
}

}  // namespace

namespace platform {

bool equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_letter(a[i]) != fold_letter(b[i])) return false;
    }
    return true;
}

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
    std::optional<std::string> result = utf8_from_utf16(rest);
    if (!result) return std::nullopt;
    if (rooted) result->insert(result->begin(), '/');
    for (char& c : *result) {
        if (c == '\\') c = '/';
    }
    return result;
}

std::optional<std::string> resolve_path(const std::string& path) {
    if (path.empty()) return std::nullopt;
    if (exists(path)) return path;
    // Rebuild the path component by component, each under its exact name
    // when that exists, else under its folded twin.
    std::string resolved = path[0] == '/' ? "/" : "";
    const auto join = [&resolved](const std::string& name) {
        std::string joined = resolved;
        if (!joined.empty() && joined.back() != '/') joined.push_back('/');
        joined.append(name);
        return joined;
    };
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        const std::string exact = join(component);
        if (component == "." || component == ".." || exists(exact)) {
            resolved = exact;
            continue;
        }
        const std::optional<std::string> entry = folded_entry(resolved.empty() ? "." : resolved, component);
        if (!entry) return std::nullopt;
        resolved = join(*entry);
    }
    // A trailing separator still asks for a directory.
    if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}

std::optional<std::string> map_path(std::u16string_view path) {
    const std::optional<std::string> posix = posix_path(path);
    if (!posix) return std::nullopt;
    return resolve_path(*posix);
}

}  // namespace platform
