// The kept folder listings behind the folded lookup, and the per-thread
// scope that reads each folder's status once for a burst of resolutions.
#include "platform/folder_listings.h"

#include <dirent.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/path.h"
#include "platform/recent_table.h"

namespace {

// The order of the folded names, bytes compared unsigned as std::string
// compares them: negative, zero or positive as a sorts before, with or after b.
int compare_folded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(platform::fold_letter(a[i]));
        const auto y = static_cast<unsigned char>(platform::fold_letter(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool time_before(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// A folder's identity and the moments of its last changes. Adding, removing
// or renaming an entry sets both times, so a listing made under one stamp
// holds while the folder's stamp stays the same.
struct FolderStamp {
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;

    bool operator==(const FolderStamp& other) const {
        return device == other.device && inode == other.inode && same_time(modified, other.modified) &&
               same_time(changed, other.changed);
    }
};

FolderStamp stamp_of(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_mtim, status.st_ctim};
}

// A folder's names as they were under `stamp`.
struct Listing {
    FolderStamp stamp;
    // Sorted by their folded form, then by their bytes: the names equal to
    // one another folded lie together, the first in byte order first.
    std::vector<std::string> names;
};

platform::FolderMatch match_in(const std::vector<std::string>& names, std::string_view name) {
    auto it = std::lower_bound(
        names.begin(), names.end(), name,
        [](const std::string& listed, std::string_view wanted) { return compare_folded(listed, wanted) < 0; });
    platform::FolderMatch match{false, std::nullopt};
    for (; it != names.end() && compare_folded(*it, name) == 0; ++it) {
        if (!match.folded) match.folded = *it;
        if (*it == name) match.has_exact = true;
    }
    return match;
}

// Whether a listing of the folder open at `descriptor` can be kept: its file
// system moves a folder's times whenever an entry is added, removed or
// renamed, lists every name it serves, and looks names up by their bytes.
// The disk file systems and tmpfs do, save in a folder that folds case
// itself; /proc, /sys, network and FUSE file systems are not relied on.
bool can_keep_listing(int descriptor) {
    struct statfs system;
    if (::fstatfs(descriptor, &system) != 0) return false;
    switch (static_cast<std::uint32_t>(system.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            break;
        default:
            return false;
    }
    // Case folding is set through these flags: a file system that cannot
    // report them has no folder that folds.
    long flags = 0;
    return ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL) == 0;
}

struct FolderNames {
    std::vector<std::string> names;  // sorted for match_in
    bool can_keep;
};

// The names in the folder; nullopt when it cannot be read.
std::optional<FolderNames> list_folder(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), ::closedir);
    if (!stream) return std::nullopt;
    FolderNames listed{{}, can_keep_listing(::dirfd(stream.get()))};
    while (const dirent* entry = ::readdir(stream.get())) listed.names.emplace_back(entry->d_name);
    std::sort(listed.names.begin(), listed.names.end(), [](const std::string& a, const std::string& b) {
        const int folded = compare_folded(a, b);
        return folded != 0 ? folded < 0 : a < b;
    });
    return listed;
}

// The largest step that a file system which wrote `time` could take between
// two timestamps, judged from the time itself: a time in whole seconds may
// come from one that counts seconds (or two, as FAT does); otherwise the
// trailing decimal zeros of its nanoseconds bound the step. Judging too
// coarse costs a listing, never a wrong answer.
std::int64_t granule_ns(const timespec& time) {
    if (time.tv_nsec == 0) return 2'000'000'000;
    std::int64_t granule = 1;
    for (long n = time.tv_nsec; n % 10 == 0; n /= 10) granule *= 10;
    return granule;
}

timespec plus_ns(timespec time, std::int64_t ns) {
    const std::int64_t sum = time.tv_nsec + ns;
    time.tv_sec += static_cast<time_t>(sum / 1'000'000'000);
    time.tv_nsec = static_cast<long>(sum % 1'000'000'000);
    return time;
}

// Whether a listing begun at `listed_at` (the clock that stamps files) can
// stand for the folder while its stamp stays the same. A change made after
// the listing began is stamped no earlier than listed_at; when listed_at lies
// at least a granule past the stamp's times, that change moves them. A
// listing begun sooner could miss a change made in the same tick that leaves
// the stamp as it was, so it serves its own lookup and is not kept.
bool settled(const FolderStamp& stamp, const timespec& listed_at) {
    for (const timespec& time : {stamp.modified, stamp.changed}) {
        if (time_before(listed_at, plus_ns(time, granule_ns(time)))) return false;
    }
    return true;
}

// The listings of the folders looked up last, so that a folder is listed once
// while it stays unchanged rather than on every lookup of a folded name. Open
// and find may run on any thread. A program's lookups touch the folders from
// the root to its own and a few below; a folder of many entries costs its
// names' bytes while kept.
platform::RecentTable<Listing, 16>& listing_cache() {
    static platform::RecentTable<Listing, 16> cache;
    return cache;
}

// The statuses of the folders read by the calling thread's resolutions while
// a FolderStatusScope lives.
struct ScopeReads {
    int depth = 0;
    std::vector<std::pair<std::string, struct stat>> folders;
};

thread_local ScopeReads scope_reads;

}  // namespace

namespace platform {

std::optional<FolderMatch> kept_match(const struct stat& folder_status, std::string_view name) {
    const FolderStamp stamp = stamp_of(folder_status);
    std::optional<FolderMatch> match;
    listing_cache().use_first([&stamp](const Listing& listing) { return listing.stamp == stamp; },
                              [&](const Listing& listing) { match = match_in(listing.names, name); });
    return match;
}

std::optional<FolderMatch> list_and_match(const std::string& folder, const struct stat& folder_status,
                                          std::string_view name) {
    // The clock of file timestamps, read before the listing starts.
    timespec listed_at{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &listed_at);
    std::optional<FolderNames> listed = list_folder(folder);
    if (!listed) return std::nullopt;
    const FolderStamp stamp = stamp_of(folder_status);
    // The exact name is missing: only a folded twin can stand for it.
    FolderMatch match{false, match_in(listed->names, name).folded};
    if (listed->can_keep && settled(stamp, listed_at)) {
        // In place of an older listing of the same folder.
        listing_cache().keep({stamp, std::move(listed->names)}, [&stamp](const Listing& listing) {
            return listing.stamp.device == stamp.device && listing.stamp.inode == stamp.inode;
        });
    }
    return match;
}

bool read_folder_status(const std::string& folder, struct stat& status) {
    for (const auto& [path, read] : scope_reads.folders) {
        if (path != folder) continue;
        status = read;
        return true;
    }
    if (::stat(folder.c_str(), &status) != 0) return false;
    if (scope_reads.depth > 0) scope_reads.folders.emplace_back(folder, status);
    return true;
}

bool in_folder_status_scope() { return scope_reads.depth > 0; }

FolderStatusScope::FolderStatusScope() { ++scope_reads.depth; }

FolderStatusScope::~FolderStatusScope() {
    if (--scope_reads.depth == 0) scope_reads.folders.clear();
}

}  // namespace platform
