// The path mapper: turns the archive layer's Windows-form paths into POSIX
// paths for every plain open, search and change of directory.
//
// Rules
// - "Z:" (or "z:") followed by "\", "/" or the end is the POSIX root "/".
// - Any other drive ("D:\x", any character before a colon in second place),
//   the drive-relative form ("Z:x") and the UNC form (starting with two "\"
//   or two "/") name nothing; so does the empty path.
// - Everything else has "\" turned into "/" and stays relative (to the
//   process's current directory) or absolute as it was. U+DC5C, the byte
//   0x5C of a name from the disk (platform/conv_string.h), stays that byte
//   in its name.
// - Resolution: when the path does not exist as written, each component is
//   looked up in its directory, first by its name as written, then among
//   the names equal to it with the letters a to z folded, taking the first
//   of those in byte order. The archive layer hands over each path as it was
//   spelled (by the system or by its caller) and keeps the upper-cased form
//   for its own tables, while the disk keeps the names' case.
// - A folded lookup lists a folder through the kept listings
//   (platform/folder_listings.h): the answers are those of a fresh listing.
//
// Pure functions apart from reading the file system, the kept listings and a
// thread's FolderStatusScope (platform/folder_listings.h); any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The POSIX form of a UTF-16 path, before resolution: "Z:\a\B" gives "/a/B",
// "x\y" gives "x/y"; nullopt when the path names nothing (rules above) or is
// not valid UTF-16.
std::optional<std::string> posix_path(std::u16string_view path);

// What a caller of resolve_path knows of the path as written.
enum class AsWritten {
    unknown,
    missing,  // the caller has just found that it does not exist (an open
              // failed with ENOENT), which spares resolve_path the check
};

// The path as it exists on disk: path itself when it exists, else the path
// with each component resolved by the rules above; nullopt when some
// component exists under neither form.
// Cost: a stat of the path; when it is missing, about one stat a component,
// and a listing of a folder (opendir, readdir) only when the folder has
// changed since it was last listed or its listing has been dropped.
std::optional<std::string> resolve_path(const std::string& path, AsWritten as_written = AsWritten::unknown);

// Whether `path` is known to name nothing under its own spelling or a folded
// one, without a try: only within a FolderStatusScope (a burst such as the
// directory layer's walk, whose probes mostly name nothing), and only when
// its folder's kept listing, under the folder's present status, holds
// neither. False whenever that is not known.
// Cost: a stat of the folder (none when the scope has read it).
bool known_missing(const std::string& path);

// posix_path, then resolve_path.
std::optional<std::string> map_path(std::u16string_view path);

}  // namespace platform
