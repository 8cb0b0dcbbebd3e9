// The stream-function table: the thirteen file operations through which the
// kit's loaders read every file, and the four archive switches.
//
// Contract
// - `StreamFunctionW` is the installed table. It holds the archive set (the
//   directory layer's operations) from the start of the process, before any
//   installer has run, so every file access reaches the archive layer.
// - `ChangeStreamFunctionW` / `ChangeStreamFunction` install a caller's table
//   or, given null, the default set for the current `NotUseArchive`: the
//   archive set when archive use is on, the plain read-only file operations
//   when it is off. A caller's char-path table is reached through the
//   `StreamTCHAR_*` adapters, which convert paths, directories and find
//   records between the wide and the char code formats.
// - The switches store settings of the directory layer that last until the
//   process ends: neither the layer's initialise nor its terminate resets
//   them. None of them touches archives already open or the last-archive
//   cache.
// - Handles belong to the set that issued them: a handle of the archive set
//   means nothing to the plain set and the reverse. Change the table or the
//   archive switch only while no file or search opened through it is open.
// - Threads: nothing here takes a lock; change the table and the settings only
//   while no file access is under way (on the program's road, all of it runs
//   on the main thread, the extension being set before the first load).
// - Failures: every operation but `GetStreamFunctionDefault` returns 0; none
//   logs. An empty, null or too long extension clears the setting (the walk
//   then names archives with "ARC"); a key string over 12 bytes is cut to its
//   first 12 bytes.
#pragma once

#include <cstdint>

struct tagFILEINFOW;
struct tagFILEINFO;

// Paths and buffers are UTF-16 (char16_t). A stream handle and a find handle
// are unsigned pointer-sized values: stream handle 0 and find handle -1 mean
// failure. Positions are signed 64-bit; origins 0 start, 1 current, 2 end.
struct tagSTREAMDATASHREDTYPE2W {
    std::uintptr_t (*Open)(const char16_t* path, int cache_flag, int block_read_flag, int async_flag);
    int (*Close)(std::uintptr_t handle);
    std::int64_t (*Tell)(std::uintptr_t handle);
    int (*Seek)(std::uintptr_t handle, std::int64_t offset, int origin);
    std::uint32_t (*Read)(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle);
    int (*Eof)(std::uintptr_t handle);
    int (*IdleCheck)(std::uintptr_t handle);
    int (*ChDir)(const char16_t* path);
    int (*GetDir)(char16_t* buffer);
    int (*GetDirS)(char16_t* buffer, std::uint32_t size);
    std::uintptr_t (*FindFirst)(const char16_t* pattern, tagFILEINFOW* info);
    int (*FindNext)(std::uintptr_t handle, tagFILEINFOW* info);
    int (*FindClose)(std::uintptr_t handle);
};

// The same thirteen slots with paths in the kit's char code format (UTF-8).
struct tagSTREAMDATASHREDTYPE2 {
    std::uintptr_t (*Open)(const char* path, int cache_flag, int block_read_flag, int async_flag);
    int (*Close)(std::uintptr_t handle);
    std::int64_t (*Tell)(std::uintptr_t handle);
    int (*Seek)(std::uintptr_t handle, std::int64_t offset, int origin);
    std::uint32_t (*Read)(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle);
    int (*Eof)(std::uintptr_t handle);
    int (*IdleCheck)(std::uintptr_t handle);
    int (*ChDir)(const char* path);
    int (*GetDir)(char* buffer);
    int (*GetDirS)(char* buffer, std::uint32_t size);
    std::uintptr_t (*FindFirst)(const char* pattern, tagFILEINFO* info);
    int (*FindNext)(std::uintptr_t handle, tagFILEINFO* info);
    int (*FindClose)(std::uintptr_t handle);
};

// The installed table; every file access of the kit's loaders goes through it.
extern tagSTREAMDATASHREDTYPE2W StreamFunctionW;
// The caller's char-path table last given to ChangeStreamFunction (all slots
// null until then); read only by the StreamTCHAR_* adapters.
extern tagSTREAMDATASHREDTYPE2 StreamFunction;
// 1 = archive use off. Written only by SetUseArchiveFlag.
extern int NotUseArchive;

// Installs `table` slot by slot as it is, or the default set when null. 0.
int ChangeStreamFunctionW(const tagSTREAMDATASHREDTYPE2W* table);
// Keeps a copy of the caller's char-path `table` in StreamFunction and
// installs the adapters, or installs the default set when null. 0.
int ChangeStreamFunction(const tagSTREAMDATASHREDTYPE2* table);
// 1 when all thirteen installed slots are the default set's for the current
// NotUseArchive, else 0.
int GetStreamFunctionDefault();

// flag 0 turns archive use off, any other value on. When the installed table
// was the default for the old setting, the default for the new one replaces
// it; a caller's table stays installed. 0.
int SetUseArchiveFlag(int flag);
// 0: archive first, loose file second; any other value: the reverse. Stored
// unchanged. 0.
int SetArchivePriority(int priority);
int ARC_DIR_SetArchivePriority(int priority);
// The extension that names a directory's archive, without the dot ("dat"), in
// the kit's char code format; stored exactly as given (case and any dot
// kept). Empty, null, or over 63 UTF-16 units after conversion: cleared. 0.
int SetArchiveExtension(const char* extension);
// The same with a wide extension.
int ARC_DIR_SetArchiveExtension(const char16_t* extension);
// The key string from which the keys of archives opened later are derived;
// null for none. Cut to its first 12 bytes. 0.
int SetArchiveKeyString(const char* key_string);
int ARC_DIR_SetKeyString(const char* key_string);

// The adapter set that ChangeStreamFunction installs: each calls the same slot
// of StreamFunction, converting wide paths to char paths (1536 bytes) and
// char results back to wide.
std::uintptr_t StreamTCHAR_Open(const char16_t* path, int cache_flag, int block_read_flag, int async_flag);
int StreamTCHAR_Close(std::uintptr_t handle);
std::int64_t StreamTCHAR_Tell(std::uintptr_t handle);
int StreamTCHAR_Seek(std::uintptr_t handle, std::int64_t offset, int origin);
std::uint32_t StreamTCHAR_Read(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle);
int StreamTCHAR_Eof(std::uintptr_t handle);
int StreamTCHAR_IdleCheck(std::uintptr_t handle);
int StreamTCHAR_ChDir(const char16_t* path);
// Writes at most 1024 UTF-16 units (terminator included): the bound callers
// of GetDir provide.
int StreamTCHAR_GetDir(char16_t* buffer);
int StreamTCHAR_GetDirS(char16_t* buffer, std::uint32_t size);
std::uintptr_t StreamTCHAR_FindFirst(const char16_t* pattern, tagFILEINFOW* info);
int StreamTCHAR_FindNext(std::uintptr_t handle, tagFILEINFOW* info);
int StreamTCHAR_FindClose(std::uintptr_t handle);
