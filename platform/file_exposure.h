// Whether a plain file that the program opened could have been put in place
// or changed by another user: the check a file must pass before the program
// trusts what it reads from it.
//
// Contract
// - The file is judged by its open stream handle (platform/file.h) and the
//   path it was opened by: owner and mode are read on the descriptor, so they
//   are the opened file's even when the name has moved on since.
// - Only the effective user and root are trusted owners. Others' write bits
//   count, and so does a group's, unless the group is the owner's private
//   group. A folder that others may write counts unless it is sticky.
// - Reads the file system and the account and group databases; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace platform {

// What another user could have done to a file.
enum class Exposure {
    none,                // owned by the effective user or root; neither it nor
                         // its folder lets others replace or change it
    foreign_owner,       // owned by another user
    foreign_link,        // reached through a symbolic link of another user's
    writable_by_others,  // others may write it: o+w, or g+w for a group that
                         // is not its owner's own (see below)
    open_folder,         // a folder that holds it, or the link to it, lets
                         // others add, rename and remove entries (o+w, or
                         // g+w for a shared group, without the sticky bit)
    unchecked,           // its status or its folder's cannot be read, or
                         // the name no longer leads to the opened file
};

struct FileExposure {
    Exposure kind;
    // The file's POSIX name on disk (the link's, when it is one), for messages.
    std::string path;
    // The folder the words name: the real folder that holds the opened file,
    // or for open_folder the folder found open (the link's, when it is that).
    std::string folder;
    // The owner the words name (a uid): the file's, or the link's for
    // foreign_link.
    std::uint32_t owner;
    // For writable_by_others and open_folder: the group (a gid) that lets
    // others write, when it is the group's write bit that does.
    std::optional<std::uint32_t> shared_group;
};

// Checks the plain file open at `handle`, which was opened by `path`. The
// file's owner and mode are read on the open descriptor itself, so that they
// are the opened file's even if the name has been given to another file
// since. The folder checked is the real folder of the opened file (the
// descriptor's own name, every link resolved), so a link cannot lead into an
// open folder unseen. When the name reached the file through a symbolic link
// (the name, its folders resolved, is not the opened file's own), the link
// must be the effective user's or root's, and its folder is checked as well;
// only the name itself is looked at, not further links of a chain.
// A group write bit counts as the others' unless the group is the owner's
// own private group: no member listed but the owner, and no other account
// has it as its primary group (a group or owner that cannot be looked up
// counts as shared). So umask 002 with a group per user keeps working.
// The first exposure found in the order of the enum; `unchecked` for a
// handle that is not live.
// Cost: a stat of the file, a read of its name in /proc/self/fd, a
// resolution of the path's folder, a stat of the folder (and of the link and
// its folder for a link); a group look-up and a walk of the accounts only
// for a group-writable file or folder.
FileExposure file_exposure(DWORD_PTR handle, const char16_t* path);

// The exposure in words, for a line that names the file before it: "owned
// by uid 1001, not by you or root", "a symbolic link owned by uid 1001, not
// by you or root"; empty for none.
std::string exposure_reason(const FileExposure& exposure);

}  // namespace platform
