// Find: the entries of one directory that match a wildcard pattern, inside
// the archive that the directory layer's walk finds on the pattern's path, or
// else over loose files through the plain-file search.
//
// Contract
// - Inside an archive a directory lists its file records in table order
//   (files and sub-directories alike), then "." and, below the root, "..".
//   Names are compared by their upper-cased search form, so a to z match in
//   either case; the name reported is the entry's own.
// - Matching (ARC_DIR_FileNameCmp): "?" stands for one character, "*" for
//   any run. A star stops at the first occurrence of the character that
//   follows it and is never tried further along ("*.PNG" does not match
//   A.B.PNG). The name and the pattern must end together (only stars may be
//   left of the pattern): "AB" does not match ABC, "." does not match "*.PNG".
// - The archive found by the walk decides alone: when it lacks the directory
//   or any match, the search fails even if loose files would match.
// - A search inside an archive holds one use of it from FindFirst to
//   FindClose, so the layer does not close the archive under it. A search
//   never changes the archive's current directory.
// - Threads: no lock. Do not search while another thread opens, closes or
//   searches through the directory layer.
// - Failures: FindFirst -1 (nothing to close then), FindNext -1 when no entry
//   is left (again on every further call); no log lines.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/full_path.h"
#include "platform/file.h"

namespace arc {
constexpr int find_pattern_bytes = static_cast<int>(char_path_bytes);
constexpr DWORD_PTR find_failed = ~DWORD_PTR{0};
}  // namespace arc

// The char-path form of a search result, for tables of the char code format.
struct tagFILEINFO {
    char Name[260];  // zero-terminated, in the kit's char code format
    int DirFlag;
    std::uint64_t Size;
    tagDATEDATA CreationTime;
    tagDATEDATA LastWriteTime;
};

// One search inside an archive.
struct ARC_FINDDATA {
    ARCHIVE* Archive;                                  // not owned; stays open meanwhile
    unsigned char SearchStr[arc::find_pattern_bytes];  // upper-cased name pattern
    unsigned char* Directory;                          // the directory record searched (either layout)
    int ProcessIndex;                                  // the next entry to examine
};

// One search started through the directory layer.
struct ARC_DIR_FINDDATA {
    int UseArchiveFlag;    // 1: inside an archive; 0: over loose files
    int UseArchiveIndex;   // the archive's slot (flag 1)
    DWORD_PTR FindHandle;  // the ARC_FINDDATA (flag 1) or the plain search
};

// Through the directory layer. pattern: a directory part and a name with
// "*" and "?". info may be null (the entry is consumed all the same).
// The address of the search, or -1.
DWORD_PTR ARC_DIR_FindFirst(const char16_t* pattern, tagFILEINFOW* info);
// 0 with the next entry, -1 when none is left.
int ARC_DIR_FindNext(DWORD_PTR find_handle, tagFILEINFOW* info);
// Ends the search and gives its archive use back. 0; -1 for the failure
// handle.
int ARC_DIR_FindClose(DWORD_PTR find_handle);

// Inside one open archive. path: an optional directory part, then the name
// pattern, in the archive's code page ("\", "/" and ":" separate). The
// address of the ARC_FINDDATA, or -1 (no memory, no such directory, pattern
// over 1535 bytes, no match).
DWORD_PTR ARC_FindFirst(ARCHIVE* archive, const char* path, tagFILEINFOW* info);
int ARC_FindNext(DWORD_PTR find_handle, tagFILEINFOW* info);
int ARC_FindClose(DWORD_PTR find_handle);

// Finds the first matching entry from the search's next index, leaves its
// index there and describes it in info (may be null). 0, or -1 when none is
// left.
int ARC_FindProcess(ARC_FINDDATA* find, tagFILEINFOW* info);

// 0 when name matches pattern (both zero-terminated in the archive's code
// page; only its CharCodeFormat is read), else -1.
int ARC_DIR_FileNameCmp(const ARCHIVE* archive, const char* name, const char* pattern);
