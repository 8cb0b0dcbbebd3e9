// Plain read-only files: the platform's own files, opened by the path forms
// of the archive layer (Windows form, Z: is the POSIX root; see
// platform/path_mapper.h), read in whole items, and found by wildcard.
//
// Contract
// - Paths are zero-terminated UTF-16 strings. Each is mapped to a POSIX path
//   by the path mapper: other drives, the drive-relative form (Z:x) and UNC
//   paths name nothing; "\" becomes "/"; a component missing under its exact
//   name is looked up with a to z folded. A path that is not valid UTF-16
//   names nothing.
// - Only regular files open (a directory or a FIFO does not, and opening
//   never blocks). The file is opened for reading only.
// - A stream handle is an opaque nonzero value; 0 means the open failed. A
//   handle is live from its open to its close; every operation given 0, a
//   closed handle or a value that no open returned fails as stated below and
//   touches nothing.
// - Reads are synchronous: IdleCheck is always 1 for a live handle. The
//   cache and block-read flags of the open are accepted and change nothing;
//   the asynchronous flag is accepted and reads stay synchronous.
// - Threads: any thread may open and close; the caller serialises the calls
//   on one handle, except platform::read_file_at, which any number of
//   threads may run on one handle at once (never while it is being closed).
// - Memory: each open handle and each search holds one KitAlloc block, so a
//   failing allocation fails the open cleanly.
// - An open keeps, beside the handle, the POSIX name it opened the file by
//   (as written, or as the folded lookup found it) and the status it read on
//   the descriptor, so nothing maps or resolves the path again for the same
//   file: the file's name on disk (platform::disk_name) and the check of
//   whether another user could have put it in place (platform/file_exposure.h,
//   through platform::opened_file) use them.
// - A read at a given offset leaves the handle's position alone
//   (platform::read_file_at), for callers that share one handle among
//   readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/descriptor.h"
#include "platform/file_time.h"

struct stat;

// An unsigned pointer-sized value: a stream handle or a find handle.
using DWORD_PTR = std::uintptr_t;

// What a search reports of one entry.
struct tagFILEINFOW {
    char16_t Name[260];         // the entry's name, zero-terminated
    int DirFlag;                // 1 for a directory, else 0
    std::uint64_t Size;         // bytes (0 for a directory)
    tagDATEDATA CreationTime;   // local time (the last change of status
                                // when the file system keeps no birth time)
    tagDATEDATA LastWriteTime;  // local time
};

// Opens the regular file at path for reading; use_cache_flag,
// block_read_flag and use_async_flag change nothing. A handle, or 0 when the
// path names no regular file, cannot be read, or no memory is left.
DWORD_PTR ReadOnlyFileAccessOpen(const char16_t* path, int use_cache_flag, int block_read_flag, int use_async_flag);

// Closes the handle. 0, or -1 for a handle that is not live.
int ReadOnlyFileAccessClose(DWORD_PTR handle);

// The read position in bytes, or -1 for a handle that is not live.
std::int64_t ReadOnlyFileAccessTell(DWORD_PTR handle);

// Moves the read position to offset from the start (origin 0), the current
// position (1) or the end (2), clamped to 0..file size, and clears the
// end-of-file state. 0; -1 for another origin or a handle that is not live.
int ReadOnlyFileAccessSeek(DWORD_PTR handle, std::int64_t offset, int origin);

// Reads whole items of item_size bytes, at most item_count of them, at the
// read position into buffer, and returns how many whole items were read; the
// position moves by whole items only. When fewer than item_size * item_count
// bytes are left the count is cut to the whole items left, and the bytes of
// a partial item stay unread. When not one whole item is left (the end of
// the file included) the result is 0 and the end-of-file state is set.
// item_size or item_count 0: 0, nothing else happens. A handle that is not
// live: 0. A platform read error counts only the whole items that arrived.
std::uint32_t ReadOnlyFileAccessRead(void* buffer, std::uint32_t item_size, std::uint32_t item_count, DWORD_PTR handle);

// -1 when the end-of-file state is set (or the handle is not live), else 0.
int ReadOnlyFileAccessEof(DWORD_PTR handle);

// 1: no read is ever pending. -1 for a handle that is not live.
int ReadOnlyFileAccessIdleCheck(DWORD_PTR handle);

// The current directory (platform/directory.h): _WCHDIR(path)'s result.
int ReadOnlyFileAccessChDir(const char16_t* path);

// The current directory into buffer, which must hold 1024 units (2048
// bytes); as _WGETCWD with that bound. 0, or -1 (buffer empty or cut).
int ReadOnlyFileAccessGetDir(char16_t* buffer);

// The current directory into buffer_bytes bytes at buffer; as _WGETCWD.
int ReadOnlyFileAccessGetDirS(char16_t* buffer, std::uint32_t buffer_bytes);

// Starts a search: pattern is a directory part (mapped like an open's path;
// none = the current directory) and a name pattern in which "*" stands for
// any run of characters and "?" for one, a to z matching A to Z. The
// directory's entries that match the whole name (regular files and
// directories, "." and ".." included, in byte order of their names on disk;
// names longer than 259 units are left out) are listed, each name as a name
// from the disk converts (platform/conv_string.h: bytes that are not UTF-8
// escaped, a 0x5C byte as U+DC5C, so that the name in a path names the
// entry again); the first goes to info (may be null). A find handle, or
// (DWORD_PTR)-1 when nothing matches, the directory cannot be read, or no
// memory is left.
DWORD_PTR ReadOnlyFileAccessFindFirst(const char16_t* pattern, tagFILEINFOW* info);

// The next match into info (may be null): 0, or -1 when none is left (again
// on every further call) or the handle is not live.
int ReadOnlyFileAccessFindNext(DWORD_PTR find_handle, tagFILEINFOW* info);

// Ends the search. 0, or -1 for a handle that is not live.
int ReadOnlyFileAccessFindClose(DWORD_PTR find_handle);

namespace platform {

// A read-only descriptor (close-on-exec) for the regular file at the POSIX
// path `path`, taken exactly as written: no mapping, no folding. None when
// it does not open or is no regular file; a FIFO fails at once instead of
// waiting for a writer.
Descriptor open_regular_file(const char* path);

// The name under which the file at `path` is found on disk, in the POSIX form
// that ReadOnlyFileAccessOpen takes as it stands, with no lookup of folded
// names: "Z:\HOME\A\IMAGE.DAT" gives u"/home/a/image.dat" when that is the
// file. Converted as a name from the disk (a 0x5C byte in a name as U+DC5C).
// nullopt when the path names nothing on disk or is not valid UTF-16.
// Cost: a mapping of the path (platform/path_mapper.h); for a file that is
// open, the overload below costs nothing.
std::optional<std::u16string> disk_name(const char16_t* path);

// The name on disk of the file open at `handle`, as above: the name its open
// found, kept with the handle. nullopt for a handle that is not live.
std::optional<std::u16string> disk_name(DWORD_PTR handle);

// Reads up to `size` bytes at `offset` of the file open at `handle` into
// `buffer`, leaving the handle's read position and end-of-file state as they
// were, so that several readers, each keeping its own position, can share
// one handle (and one checked file). The bytes delivered: fewer at the end
// of the file or after a platform read error; 0 for a handle that is not
// live or a negative offset.
std::uint64_t read_file_at(DWORD_PTR handle, void* buffer, std::uint64_t size, std::int64_t offset);

// What the open of a live stream handle knows of its file, for the
// platform's own check of the opened file (platform/file_exposure.h). The
// handle keeps all of it until it closes: the caller closes nothing.
struct OpenedFile {
    int descriptor;             // the descriptor reads go through
    const struct stat* status;  // device, inode, owner, mode, as the open read them
    const char* name;           // the POSIX name it was opened by, as found
                                // on disk (relative names stay relative)
    bool through_link;          // the last part of that name was a symbolic
                                // link when it opened
};

// nullopt for a handle that is not live.
std::optional<OpenedFile> opened_file(DWORD_PTR handle);

}  // namespace platform
