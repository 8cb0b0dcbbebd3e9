// Whether a plain file that the program opened could have been put in place
// or changed by another user: the check a file must pass before the program
// trusts what it reads from it (an archive, a loose resource, the settings).
//
// Contract
// - The file is judged by its open descriptor and the name it was opened by.
//   The name is resolved here one component at a time (lstat, readlink), as
//   the kernel resolves it, so every symbolic link met on the way is seen (in
//   a folder part, or a link that leads to a link) and so is every folder
//   passed through, from / down. /proc is not needed.
// - The name must lead to the opened file (the same device and inode as the
//   descriptor): owner and mode are the opened file's, and a name that has
//   moved on since the open is not trusted for the file it led to then.
// - Only the effective user and root are trusted owners: of the file, of
//   every link met, and of every folder passed through (the owner of a
//   folder may change it at will). Others' write bits count, and so does a
//   group's, unless the group is the owner's private group. A folder that
//   others may write counts unless it is sticky. This is the rule ssh
//   applies to the files it trusts, links added.
// - A chain of real folders found closed (each the user's or root's, none
//   open to others, from / down) is remembered for the process: only the
//   user or root can change such a chain, so a later check of a file in it
//   reads the file's status alone. What the user or root changes in it
//   afterwards is not seen until the program starts again.
// - Reads the file system and the account and group databases; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace platform {

// What another user could have done to a file.
enum class Exposure {
    none,                // neither the file, nor a link or folder on the way
                         // to it, lets another user replace or change it
    foreign_owner,       // the file is owned by another user
    foreign_link,        // a symbolic link met on the way (the name itself, a
                         // folder part of it, a link a link leads to) is
                         // owned by another user
    writable_by_others,  // others may write the file: o+w, or g+w for a group
                         // that is not its owner's own (see below)
    foreign_folder,      // a folder passed through is owned by another user
    open_folder,         // a folder passed through lets others add, rename and
                         // remove entries (o+w, or g+w for a shared group,
                         // without the sticky bit)
    replaced,            // the name no longer leads to the opened file: moved
                         // or replaced since the open
    unchecked,           // the file's status cannot be read, or the name
                         // cannot be resolved (too many links, no current
                         // folder)
};

// Why a group's write bit counts as the others'.
enum class GroupStanding {
    shared,         // another account is a member, or has it as its primary
                    // group (or the accounts cannot be read)
    unknown_group,  // the group has no entry to look it up by
    unknown_owner,  // the owner has no account, so the group cannot be
                    // known to be theirs alone
};

struct FileExposure {
    Exposure kind;
    // The name the file was opened by, absolute (a relative one joined to
    // the current folder), as it is spelled on disk: for messages.
    std::string path;
    // The real folder that holds the opened file; empty when the name did
    // not lead to it.
    std::string folder;
    // For foreign_link: the link; for foreign_folder and open_folder: the
    // folder. The place the words name.
    std::string culprit;
    // The owner the words name (a uid): the file's, or the culprit's.
    std::uint32_t owner;
    // For writable_by_others and open_folder: the group (a gid) that lets
    // others write, when it is the group's write bit that does, and why.
    std::optional<std::uint32_t> shared_group;
    GroupStanding group_standing;
};

// Checks the plain file open at `handle`, which was opened by `path` (the
// archive layer's form, as ReadOnlyFileAccessOpen takes it). The name is
// tried as written first, as the open tries it, then with a to z folded.
// Owner and mode are those the open read on the descriptor
// (platform::opened_status): only the owner could have changed them since.
// `unchecked` for a handle that is not live or a path that names nothing.
FileExposure file_exposure(DWORD_PTR handle, const char16_t* path);

// Checks the plain file open at `descriptor`, which was opened by the POSIX
// name `path` (relative to the current folder, or absolute), taken as
// written. Owner and mode are read on the descriptor itself.
// A group write bit counts as the others' unless the group is the owner's
// own private group: no member listed but the owner, and no other account
// has it as its primary group (a group or owner that cannot be looked up
// counts as shared). So umask 002 with a group per user keeps working.
// The first exposure found in the order of the enum; of the two folder
// kinds, the one of the folder met first (nearest /).
// Cost: an fstat (none for file_exposure); a getcwd for a relative name; an lstat of the file alone
// when its folder is a known chain (above), else one lstat a component of
// the name and of each link's target, and a readlink a link; a geteuid when
// something met is not root's; a group look-up and a walk of the accounts
// only for a group-writable file or folder.
FileExposure descriptor_exposure(int descriptor, const std::string& path);

// The exposure in words, for a line that names the file before it: "owned
// by uid 1001, not by you or root", "a symbolic link owned by uid 1001, not
// by you or root"; empty for none.
std::string exposure_reason(const FileExposure& exposure);

// The line that says a file was passed over, the same wherever it is read:
// "passed over <what> <path>: <reason>", what being "archive" or "file".
std::string passed_over_line(const char* what, const FileExposure& exposure);

}  // namespace platform
