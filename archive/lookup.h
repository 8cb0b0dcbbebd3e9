// Path lookup inside an open archive: search keys of path components, the
// archive's current directory, and the file record of a path.
//
// Contract
// - Paths are zero-terminated strings in the archive's code page
//   (`CharCodeFormat`; UTF-16 and UTF-32 paths end with a zero unit).
//   Components are split at "\" and "/" as decoded in that code page, so the
//   trail byte of a double-byte character never splits a path. Only a to z
//   are folded, to upper case.
// - A component of 1024 bytes or more has no search key: it is refused and
//   the lookup reports "not found".
// - The tables were validated at open; walks stay inside the table block.
// - The first record in record order whose name matches wins.
// - Threads: a lookup moves the archive's current directory while it runs;
//   two lookups on one archive must not overlap. No lock.
// - Speed: a directory of 64 records or more, searched twice with no other
//   such directory searched in between, gets a name index: one KitAlloc
//   block held by the archive until its close, replaced when another
//   directory earns one. The result is the scan's; when the block cannot be
//   had, the directory is scanned.
#pragma once

#include <cstdint>

#include "archive/archive.h"

constexpr int ARC_SEARCH_NAME_BYTES = 1024;

// The search key of one path component, laid out like the search form of a
// name entry: the upper-cased name, zero-padded to whole 4-byte words.
struct ARCHIVE_SEARCHDATA {
    unsigned char SearchName[ARC_SEARCH_NAME_BYTES];
    std::uint16_t NameSum;    // sum of the name's bytes, modulo 65536
    std::uint16_t NameWords;  // (n + 4) / 4 for a name of n bytes
};

// Builds the key of the first component of `path` (up to the first separator
// or the end) into `search`; writes the component's length in bytes to
// `length` when given. 0, or -1 when the component is 1024 bytes or longer
// (nothing is written to `length` then, and `search` matches no entry).
int ARC_ConvSearchData(ARCHIVE* archive, ARCHIVE_SEARCHDATA* search, const char* path, int* length);

// Enters the first sub-directory of the current directory whose name matches
// `search`. 0, or -1 with the current directory unchanged.
int ARC_ChangeCurrentDirectoryFast(ARCHIVE* archive, const ARCHIVE_SEARCHDATA* search);

// Changes the current directory by `path`: "." stays, "\" or "/" goes to the
// root, ".." to the parent (-1 at the root); otherwise component by
// component, an empty component returning to the root. On failure with
// `restore` set the current directory is as at the call, else at the last
// directory entered. `last_search` (optional) receives the key of the last
// component handled (the one not found, on failure). 0 or -1.
int ARC_ChangeCurrentDirectoryBase(ARCHIVE* archive, const char* path, bool restore, ARCHIVE_SEARCHDATA* last_search);

// The file record that `path` names, from the current directory, or NULL
// (missing, a directory, a missing directory on the way, a refused
// component). Version 6 and version 0-5 archives respectively. The record
// points into the table block and is valid while the archive is open; the
// current directory is the same after the call as before.
ARCHIVE_FILEHEAD* ARC_GetFileHeader(ARCHIVE* archive, const char* path);
ARCHIVE_FILEHEAD_VER5* ARC_GetFileHeaderV5(ARCHIVE* archive, const char* path);

// Public: changes the current directory by `path` given in `char_code_format`
// (converted to the archive's code page, at most 4096 bytes; a longer one
// fails), restoring the current directory on failure. 0 or -1.
int ARC_ChangeCurrentDir(ARCHIVE* archive, int char_code_format, const char* path);
