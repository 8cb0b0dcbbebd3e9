// The kept folder listings behind the path mapper's folded lookup, and the
// per-thread scope that reads each folder's status once for a burst of
// resolutions.
//
// Contract
// - A folded lookup lists a folder once while the folder stays unchanged (its
//   device, inode, modification and change times), not once a lookup, so a
//   large folder costs one listing per change. Only where that key follows
//   every change of the folder's names: on the disk file systems and tmpfs,
//   in folders that do not fold case themselves. Elsewhere (/proc, network
//   and FUSE file systems) each folded lookup lists the folder afresh.
// - A listing made within one timestamp step of the folder's last change is
//   used for its own lookup and not kept, since a change in the same step
//   could leave the folder's times as they were. The step is judged from the
//   times themselves (trailing decimal zeros of the nanoseconds; whole
//   seconds count as two), not fixed: a fixed margin wide enough for every
//   file system (FAT's two seconds) would relist a folder on every lookup for
//   two seconds after each change, where most starts come right after an
//   unpack.
// - The 16 folders looked up last are kept, behind one lock; any thread.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a folder holds for one name.
struct FolderMatch {
    bool has_exact;                     // the name itself is listed
    std::optional<std::string> folded;  // the first in byte order of the names
                                        // equal to it with a to z folded
                                        // (itself included)
};

// The match for name in the folder's kept listing, when one is kept under
// the folder's present status; nullopt otherwise (nothing is read).
std::optional<FolderMatch> kept_match(const struct stat& folder_status, std::string_view name);

// Lists `folder` (of status `folder_status`) and answers for name, which the
// caller found missing under its exact spelling, so has_exact is false.
// Keeps the listing when it can stand for the folder. nullopt when the
// folder cannot be read.
std::optional<FolderMatch> list_and_match(const std::string& folder, const struct stat& folder_status,
                                          std::string_view name);

// The status of `folder`, read once while a FolderStatusScope lives on the
// calling thread. False when it cannot be read.
bool read_folder_status(const std::string& folder, struct stat& status);

// Whether a FolderStatusScope lives on the calling thread.
bool in_folder_status_scope();

// While one lives, the calling thread's resolutions read each folder's
// status once (by its resolved name) and reuse it, for a caller that
// resolves several paths under the same folders in a burst: the directory
// layer's walk probes every ancestor folder of a path for an archive, each
// probe resolving all the folders above it again. A folder changed while the
// scope lives may be seen as it was when the scope first read it (and a
// relative name as it was under the current directory of that moment), so a
// scope spans one burst and no more. Scopes nest; the end of the outermost one
// drops what was read.
class FolderStatusScope {
public:
    FolderStatusScope();
    ~FolderStatusScope();
    FolderStatusScope(const FolderStatusScope&) = delete;
    FolderStatusScope& operator=(const FolderStatusScope&) = delete;
};

}  // namespace platform
