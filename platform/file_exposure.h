// Whether a plain file that the program opened could have been put in place
// or changed by another user: the check a file must pass before the program
// trusts what it reads from it (an archive, a loose resource, the settings).
// The rule is stated here once; the directory layer, the kit and the README
// point to it.
//
// The rule
// - Only the running (effective) user and root are trusted: a file is used
//   only if no other account could have put it in place or changed it.
// - The file, every symbolic link met on the way to it (the name itself, a
//   folder part of it, a link a link leads to) and every folder of its real
//   path from / down belong to the user or root (the owner of a folder may
//   change it at will).
// - Neither the file nor a folder of its real path is writable by another
//   account (a folder with the sticky bit excepted: there only an entry's
//   owner may rename or remove it, as in /tmp). Write counts as another
//   account's when it is o+w; when it is g+w and the group has an account
//   other than the user and root (a listed member, or an account whose
//   primary group it is; a group that cannot be looked up counts as
//   shared), so umask 002 with a group per user, and a folder handed over
//   through the user's own group, keep working; and when an access list
//   grants write to a named account other than the user and root, or to a
//   named group such as above. With an access list the group bits are its
//   mask, which bounds every named entry: only where they hold write is the
//   list read, so the common 0644 and 0755 files cost nothing more.
// - The file is judged on its open descriptor, before a byte of it is read,
//   and the name it was opened by must still lead to it (the same device
//   and inode): a name that has moved on since the open is not trusted for
//   the file it led to then.
//
// Contract
// - The name is resolved here one component at a time (lstat, readlink), as
//   the kernel resolves it, so every link and folder on the way is seen.
//   /proc is not needed. This is the rule ssh applies to the files it
//   trusts, links and access lists added.
// - A chain of real folders found closed (each the user's or root's, none
//   open to others, from / down) is remembered for the process: only the
//   user or root can change such a chain, so a later check of a file in it
//   reads at most the file's status. What the user or root changes in it
//   afterwards is not seen until the program starts again.
// - Reads the file system, the access lists and the account and group
//   databases; any thread.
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
    writable_by_others,  // another account may write the file (the rule above)
    foreign_folder,      // a folder passed through is owned by another user
    open_folder,         // a folder passed through lets another account add,
                         // rename and remove entries (without the sticky bit)
    replaced,            // the name no longer leads to the opened file: moved
                         // or replaced since the open
    unchecked,           // the file's status cannot be read, or the name
                         // cannot be resolved (too many links, no current
                         // folder)
};

// How another account may write, for writable_by_others and open_folder.
enum class WriteRoute {
    others,       // the others' write bit
    group,        // the group's write bit, or its entry of the access list
    access_list,  // a named entry of the access list (or a list that cannot
                  // be read)
};

// Why a group's write counts as another account's.
enum class GroupStanding {
    shared,         // another account is a member, or has it as its primary
                    // group (or the accounts cannot be read)
    unknown_group,  // the group has no entry to look it up by
};

struct FileExposure {
    Exposure kind = Exposure::none;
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
    std::uint32_t owner = 0;
    // For writable_by_others and open_folder: how another account writes;
    // the group (a gid) through which it does, when a group does, and why
    // it counts; and an account that may write, as the words name it (its
    // name, else "uid N"), empty when none can be named.
    WriteRoute route = WriteRoute::others;
    std::optional<std::uint32_t> shared_group;
    GroupStanding group_standing = GroupStanding::shared;
    std::string writer;
};

// Checks the plain file open at `handle` (a live handle of
// ReadOnlyFileAccessOpen), by the name it was opened by and the owner and
// mode the open read on the descriptor (platform::opened_file): only the
// owner could have changed them since. `unchecked` for a handle that is not
// live.
FileExposure file_exposure(DWORD_PTR handle);

// Checks the plain file open at `descriptor`, which was opened by the POSIX
// name `path` (relative to the current folder, or absolute), taken as
// written. Owner and mode are read on the descriptor itself.
// The first exposure found in the order of the enum; of the two folder
// kinds, the one of the folder met first (nearest /).
// Cost: an fstat (none for file_exposure); a getcwd for a relative name;
// when its folder is a known chain (above), an lstat of the file alone
// (nothing for file_exposure when the open found no link in the name's last
// part), else one lstat a component of the name and of each link's target,
// and a readlink a link; a geteuid when something met is not root's; only
// for a file or folder whose group bits hold write, a read of its access
// list, a group look-up and a walk of the accounts.
FileExposure descriptor_exposure(int descriptor, const std::string& path);

// The exposure in words, for a line that names the file before it: "owned
// by u2, not by you or root", "writable by u2 through an access list"; an
// account is named by its name where it has one, else as "uid 1001". Empty
// for none.
std::string exposure_reason(const FileExposure& exposure);

// Says that a file was passed over, the same wherever it is read, once a run
// (first_report): "passed over <what> <path>: <reason>", what being
// "archive" or "file".
void report_passed_over(const char* what, const FileExposure& exposure);

}  // namespace platform
