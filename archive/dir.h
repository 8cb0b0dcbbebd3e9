// The directory layer: what the stream-function table's archive set points
// to. Any directory on a path may be stood in for by an archive file named
// after it (the directory's path, ".", the archive extension) lying beside
// where the directory would be; the layer reads each file out of the
// outermost such archive on its path, or else as a loose file from disk.
//
// Contract
// - One global record, `ArchiveDirData`: zero at program start (not
//   initialised, empty tables, no extension so "ARC", priority 0, no key
//   string, empty last-archive cache) and never reset as a whole: terminate
//   only closes idle archives. Tests each work in a folder of their own.
// - The walk probes the drive itself first (D:.dat; on this platform Z:.dat,
//   which the plain layer never opens), then each leading directory of the
//   full path, and takes the first archive that opens. The full path (and
//   so the table and the last-archive cache) is upper-cased, but the disk is
//   asked for each probe as it was spelled (the current directory as the
//   system gives it, the rest as the caller wrote it, then the extension as
//   set) before any name that differs from it in case
//   (archive/full_path.h, platform/path_mapper.h). A path under the
//   directory of the last archive found skips the walk (the last-archive
//   cache, never emptied, so a later change of extension does not affect
//   such paths). When that archive lacks the file, no deeper one is tried.
// - Priority 0: archive first, loose file second; any other value: loose
//   file first, archive second.
// - Ownership: the layer owns its archives (kept open after their last file
//   closes, until the archive table fills, a release, or terminate) and its
//   open files (from ARC_DIR_Open to ARC_DIR_Close). Every use of an archive
//   (an open file, a search, a pre-load or memory-image hold, the walk's
//   result until the caller's use ends) is counted on its entry.
// - Stream handle: the open-file slot OR 0xF0000000 (the first is
//   0xF0000000); 0 is failure. The top four bits are never looked at. A
//   handle whose slot is 32768 or more is answered as an empty slot.
// - Threads: ARC_DIR_Open and ARC_DIR_Close take the layer's (recursive)
//   lock for their whole work; nothing else does. The stream operations,
//   find, the switches and the pre-load operations share the tables without
//   it: run them on other threads only when no open or close runs there.
// - Files on disk, archives (not memory images) and loose files alike, are
//   used only when no other user could have put them in place or changed
//   them, by the rule platform/file_exposure.h states (platform::file_exposure).
//   Any other is passed over as though it were not there (the walk goes on;
//   a loose file does not open) and checked again each time it is met; a
//   line on stderr (platform::report_problem) names it with the reason, once
//   a run. The check is made on the
//   opened descriptor before a byte of the file is read or a block is
//   allocated for it, on every route that opens an archive (the walk, the
//   last-archive cache, ARC_DIR_OpenArchive, the pre-load and
//   ArchiveCheckFile, whole into memory or not): whatever another user's
//   file claims in its header costs an open and a check. Every entry of an
//   archive on disk is read from the file that was checked, through the
//   handle the check was made on (kept as long as the archive is open),
//   never through a new open of its name; so is a loose file.
// - Names on disk: an archive opened from a file keeps the name on disk it
//   was found under (ARCHIVE::FilePath), and the layer keeps that name by
//   the archive's table name for the rest of the run: once closed (idle, or
//   by terminate) it is opened again by that name, however the next caller
//   spells the path, so one table name reads one file (once that file is
//   gone, the name is resolved as any other: with a to z folded).
// - Failures: 0 handles and -1 results. Lines: the two of ARC_DIR_Open in
//   the error log (open-file table full, no memory for an open-file
//   record), and on stderr (platform::report_problem) the file passed over
//   above, or "passed over archive <name on disk>: damaged or not an
//   archive" for an archive of the user's own that the reader refuses (cut
//   short, damaged, not an archive), said as the other passed-over lines
//   are.
// - Limits: 4096 archives, 32768 open files, full paths, prefixes, probes
//   and archive paths of 1535 UTF-16 units (a longer one is refused, never
//   cut), inner paths of 1535 bytes (a longer one fails the archive route
//   instead of naming another file).
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/full_path.h"
#include "archive/stream.h"
#include "platform/thread.h"

namespace arc {
constexpr int archive_table_size = 4096;
constexpr int open_file_table_size = 32768;
// An archive's name in the table: any probe the walk can make (a full path).
constexpr int archive_path_units = static_cast<int>(full_path_units);
constexpr int extension_units = 64;
constexpr int key_string_bytes = 13;
constexpr int inner_path_bytes = static_cast<int>(char_path_bytes);
constexpr std::uintptr_t handle_tag = 0xF0000000u;
constexpr std::uintptr_t handle_slot_mask = 0x0FFFFFFFu;
}  // namespace arc

// One open archive of the archive table, allocated when it is opened and
// freed when it is closed.
struct ARCHIVE_TABLE_ENTRY {
    int UseCounter;  // uses held; 0 or less = idle
    ARCHIVE Archive;
    char16_t Path[arc::archive_path_units];  // the exact name it was opened by
    // How many of the uses are holds of a pre-load or memory image: a release
    // gives back only those, never a use that an open file holds.
    int HoldCounter;
};

// One open file of the open-file table.
struct ARC_DIR_FILE {
    int UseArchiveFlag;          // 1: read out of an archive; 0: loose
    std::uintptr_t FilePointer;  // the plain-file handle (loose)
    int UseArchiveIndex;         // the archive's slot (from an archive)
    ARCHIVE_STREAM DataFile;     // the file inside the archive
};

struct ArchiveDirDataType {
    int InitializeFlag;
    KIT_CRITICAL_SECTION CriticalSection;
    ARCHIVE_TABLE_ENTRY* Archive[arc::archive_table_size];
    ARC_DIR_FILE* File[arc::open_file_table_size];
    char16_t ArchiveExtension[arc::extension_units];  // as set, without the dot
    int ArchiveExtensionLength;                       // 0: none, "ARC" is used
    int ArchivePriority;
    int ValidKeyString;
    char KeyString[arc::key_string_bytes];
    int ArchiveNum;
    int FileNum;
    int BackUseArchiveIndex;                          // last-archive cache: slot hint
    char16_t BackUseDirectory[arc::full_path_units];  // its probe name
    int BackUseDirectoryPathLength;                   // bytes of its prefix; 0 = empty
};

extern ArchiveDirDataType ArchiveDirData;

// Creates the lock and closes idle archives. 0; -1 when already initialised.
int ARC_DIR_Initialize();
// Closes idle archives and deletes the lock; open files, archives in use,
// settings and the cache stay. 0; -1 when not initialised.
int ARC_DIR_Terminate();
// Closes and frees every archive whose use count is 0 or less.
void ARC_DIR_CloseWaitArchive();

// Finds the archive named `path` in the table (trying the slot `index_hint`
// first unless it is -1) and takes a use of it, or opens it with the stored
// key string: from `image` of `size` bytes (with the copy and read-only
// flags) when one is given, else whole into memory when `whole_file` is 1
// (finished later when `async_flag` is 1), else from its file. A full table
// first closes idle archives. The slot, or -1 (table full of archives in use,
// path over 1535 units, cannot be opened, not an archive, passed over as
// another user's, no memory).
int ARC_DIR_OpenArchive(const char16_t* path, void* image, int size, int copy_flag, int read_only_flag, int index_hint,
                        int whole_file, int async_flag);

// The path walk: finds the archive covering `path`, takes a use of it, and
// writes its slot to `archive_index` and, when `inner_path` (1536 bytes) is
// given, the rest of the full path in the archive's code page. 0, or -1 when
// no archive covers the path (or the inner path would not fit, the use then
// given back).
int ARC_DIR_OpenTest(const char16_t* path, int* archive_index, char* inner_path);

// Opens a file by path: archive first or loose file first as the priority
// says. The cache and asynchronous flags go to the plain-file open; the
// block-read flag is not used. A stream handle, or 0.
std::uintptr_t ARC_DIR_Open(const char16_t* path, int cache_flag, int block_read_flag, int async_flag);
// Closes a file and gives back its archive use (the archive stays open).
// 0; -1 for an empty slot.
int ARC_DIR_Close(std::uintptr_t handle);

// Stream operations on an open handle (files inside archives and loose files
// alike). An empty slot gives Read 0xFFFFFFFF and the others -1.
// Read counts whole items: inside an archive a partial last item is copied
// and passed but not counted; a loose file leaves it unread.
std::uint32_t ARC_DIR_Read(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle);
int ARC_DIR_Seek(std::uintptr_t handle, std::int64_t offset, int origin);
std::int64_t ARC_DIR_Tell(std::uintptr_t handle);
int ARC_DIR_Eof(std::uintptr_t handle);
int ARC_DIR_IdleCheck(std::uintptr_t handle);

// The process current directory: change it (0 even when refused), read it
// into 1024 units at most (GetDir) or into `size` bytes (GetDirS). 0.
int ARC_DIR_ChDir(const char16_t* path);
int ARC_DIR_GetDir(char16_t* buffer);
int ARC_DIR_GetDirS(char16_t* buffer, std::uint32_t size);

// Reads the file at `path` whole into `buffer` when it fits in
// `buffer_size`; returns its size (a size query when it does not fit), or 0
// when it cannot be opened or the read fails.
std::int64_t ARC_DIR_LoadFile(const char16_t* path, void* buffer, int buffer_size);

namespace arc {
// The entry at `slot`, or null for an empty or out-of-range slot.
ARCHIVE_TABLE_ENTRY* archive_entry(int slot);
// Gives one use of the archive at `slot` back (never below 0).
void release_archive_use(int slot);
// How many loose files the opens of the calling thread have passed over as
// another user's (each with its line), so that a caller whose open failed
// can tell such a file from a missing one and not name it a second time.
std::uint64_t loose_files_passed_over();
// The open-file record of a stream handle, or null.
ARC_DIR_FILE* open_file(std::uintptr_t handle);
// ARC_DIR_OpenArchive from a file (whole into memory when `whole_file` is 1)
// for the archive that the table names `path` (a full path), which, when it
// must be opened and has no name on disk kept yet, the disk is asked for as
// `spelled`: the same path as the caller spelled it
// (arc::convert_full_path_spelled). The slot, or -1.
int open_archive_file_spelled(const char16_t* path, const char16_t* spelled, int whole_file, int async_flag);
}  // namespace arc
