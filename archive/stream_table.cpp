/*
 * Holds the installed operation table, the caller's char-path table and the archive switch, plus
 * three fixed sets (archive, plain, adapter) that the installers copy into StreamFunctionW by
 * value. default_set reads NotUseArchive on every call, so SetUseArchiveFlag can tell whether the
 * installed table was the default before changing the switch. The adapter set forwards each call
 * to the same slot of StreamFunction, converting paths from wide to char and directory and find
 * results back to wide, and returns a failure value when that slot is null. The archive switches
 * only store settings in ArchiveDirData.
 */
#include "archive/stream_table.h"

#include "archive/dir.h"
#include "archive/find.h"
#include "archive/full_path.h"
#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/memory.h"

namespace {

// Aggregate initialisation is positional: the order here must match the slot order declared in
// tagSTREAMDATASHREDTYPE2W, or operations land in the wrong slots.
constexpr tagSTREAMDATASHREDTYPE2W archive_set = {
    ARC_DIR_Open,      ARC_DIR_Close,     ARC_DIR_Tell,      ARC_DIR_Seek,   ARC_DIR_Read,
    ARC_DIR_Eof,       ARC_DIR_IdleCheck, ARC_DIR_ChDir,     ARC_DIR_GetDir, ARC_DIR_GetDirS,
    ARC_DIR_FindFirst, ARC_DIR_FindNext,  ARC_DIR_FindClose,
};

constexpr tagSTREAMDATASHREDTYPE2W plain_set = {
    ReadOnlyFileAccessOpen,      ReadOnlyFileAccessClose,   ReadOnlyFileAccessTell,      ReadOnlyFileAccessSeek,
    ReadOnlyFileAccessRead,      ReadOnlyFileAccessEof,     ReadOnlyFileAccessIdleCheck, ReadOnlyFileAccessChDir,
    ReadOnlyFileAccessGetDir,    ReadOnlyFileAccessGetDirS, ReadOnlyFileAccessFindFirst, ReadOnlyFileAccessFindNext,
    ReadOnlyFileAccessFindClose,
};

// Every adapter reads StreamFunction, so this set is installed only after ChangeStreamFunction has
// copied a caller's table there; otherwise each call returns its failure value.
constexpr tagSTREAMDATASHREDTYPE2W adapter_set = {
    StreamTCHAR_Open,      StreamTCHAR_Close,     StreamTCHAR_Tell,      StreamTCHAR_Seek,   StreamTCHAR_Read,
    StreamTCHAR_Eof,       StreamTCHAR_IdleCheck, StreamTCHAR_ChDir,     StreamTCHAR_GetDir, StreamTCHAR_GetDirS,
    StreamTCHAR_FindFirst, StreamTCHAR_FindNext,  StreamTCHAR_FindClose,
};

// 2048 bytes hold 1024 UTF-16 units; ARC_DIR_SetArchiveExtension still refuses anything of
// arc::extension_units units or more.
constexpr std::size_t extension_buffer_bytes = 2048;
// The terminator is written at index key_string_max, so KeyString must hold 13 bytes.
constexpr std::size_t key_string_max = 12;

const tagSTREAMDATASHREDTYPE2W& default_set() { return NotUseArchive == 1 ? plain_set : archive_set; }

// Compares all thirteen pointers, so a caller's table whose slots equal the default set's also
// counts as the default.
bool same_slots(const tagSTREAMDATASHREDTYPE2W& a, const tagSTREAMDATASHREDTYPE2W& b) {
    return a.Open == b.Open && a.Close == b.Close && a.Tell == b.Tell && a.Seek == b.Seek && a.Read == b.Read &&
           a.Eof == b.Eof && a.IdleCheck == b.IdleCheck && a.ChDir == b.ChDir && a.GetDir == b.GetDir &&
           a.GetDirS == b.GetDirS && a.FindFirst == b.FindFirst && a.FindNext == b.FindNext &&
           a.FindClose == b.FindClose;
}

// The wide path in the kit's char code format; false when it cannot be
// converted whole (a cut path would name another file).
bool to_char(const char16_t* path, char* out) {
    _SET_DEFAULT_CHARCODEFORMAT();
    return path != nullptr && ConvString(reinterpret_cast<const char*>(path), KIT_CHARCODEFORMAT_UTF16LE, out,
                                         arc::char_path_bytes, platform::char_code_format()) >= 0;
}

// A char string as wide into out_bytes bytes, cut to fit.
void to_wide(const char* text, char16_t* out, std::size_t out_bytes) {
    // A failed conversion leaves the output empty rather than half written; a buffer smaller than
    // one unit is never touched.
    if (ConvString(text, platform::char_code_format(), reinterpret_cast<char*>(out), out_bytes,
                   KIT_CHARCODEFORMAT_UTF16LE) == platform::conv_string_invalid &&
        out_bytes >= sizeof(char16_t))
        out[0] = 0;
}

void to_wide_info(const tagFILEINFO& in, tagFILEINFOW* out) {
    // A null record from the caller is allowed, and only the conversion is skipped.
    if (out == nullptr) return;
    to_wide(in.Name, out->Name, sizeof out->Name);
    out->DirFlag = in.DirFlag;
    out->Size = in.Size;
    out->CreationTime = in.CreationTime;
    out->LastWriteTime = in.LastWriteTime;
}

// Reads the caller's directory (its GetDirS, else its GetDir) as wide.
int caller_directory(char16_t* buffer, std::size_t buffer_bytes) {
    _SET_DEFAULT_CHARCODEFORMAT();
    char directory[arc::converted_path_bytes] = {};
    int result = -1;
    // GetDirS is preferred because it is told the buffer size; GetDir is given none.
    if (StreamFunction.GetDirS != nullptr)
        result = StreamFunction.GetDirS(directory, sizeof directory);
    else if (StreamFunction.GetDir != nullptr)
        result = StreamFunction.GetDir(directory);
    // Forces a terminator so to_wide always reads a bounded string, even when GetDir fails or
    // fills the buffer without one.
    directory[sizeof directory - 1] = 0;
    to_wide(directory, buffer, buffer_bytes);
    return result;
}

}  // namespace

// Statically initialised, so any access before an installer runs already reaches the archive
// layer.
tagSTREAMDATASHREDTYPE2W StreamFunctionW = archive_set;
tagSTREAMDATASHREDTYPE2 StreamFunction = {};
int NotUseArchive = 0;

int ChangeStreamFunctionW(const tagSTREAMDATASHREDTYPE2W* table) {
    // Copied by value, so the caller's table need not outlive the call.
    StreamFunctionW = table != nullptr ? *table : default_set();
    return 0;
}

int ChangeStreamFunction(const tagSTREAMDATASHREDTYPE2* table) {
    if (table == nullptr) {
        // A null table leaves StreamFunction as it was; the adapters are simply no longer
        // installed.
        StreamFunctionW = default_set();
        return 0;
    }
    // Copied before the adapters go in, so the adapters never see a half-set table.
    StreamFunction = *table;
    StreamFunctionW = adapter_set;
    return 0;
}

int GetStreamFunctionDefault() { return same_slots(StreamFunctionW, default_set()) ? 1 : 0; }

int SetUseArchiveFlag(int flag) {
    int not_use = flag == 0 ? 1 : 0;
    // Nothing changes when the setting is already in force, so the installed table is not
    // examined.
    if (not_use == NotUseArchive) return 0;
    // Must be read before NotUseArchive changes, since default_set follows it. Example: archive
    // set installed, flag 0: was_default 1, NotUseArchive becomes 1, and the plain set replaces
    // it; a caller's table gives 0 and stays.
    int was_default = GetStreamFunctionDefault();
    NotUseArchive = not_use;
    if (was_default == 1) StreamFunctionW = default_set();
    return 0;
}

int SetArchivePriority(int priority) { return ARC_DIR_SetArchivePriority(priority); }

int ARC_DIR_SetArchivePriority(int priority) {
    ArchiveDirData.ArchivePriority = priority;
    return 0;
}

int SetArchiveExtension(const char* extension) {
    _SET_DEFAULT_CHARCODEFORMAT();
    char16_t wide[extension_buffer_bytes / sizeof(char16_t)];
    // An extension that cannot be converted whole is refused like one that is
    // too long: the walk then uses "ARC".
    if (extension == nullptr || ConvString(extension, platform::char_code_format(), reinterpret_cast<char*>(wide),
                                           sizeof wide, KIT_CHARCODEFORMAT_UTF16LE) < 0)
        return ARC_DIR_SetArchiveExtension(nullptr);
    return ARC_DIR_SetArchiveExtension(wide);
}

int ARC_DIR_SetArchiveExtension(const char16_t* extension) {
    auto& d = ArchiveDirData;
    int length = 0;
    if (extension != nullptr)
        while (length < arc::extension_units && extension[length] != 0) ++length;
    // Length 0 covers null and empty; a count that reaches arc::extension_units means no room is
    // left for the terminator, so both cases clear the setting.
    if (length == 0 || length >= arc::extension_units) {
        d.ArchiveExtension[0] = 0;
        d.ArchiveExtensionLength = 0;
        return 0;
    }
    // Copies the terminator too; the length is kept beside it for the walk.
    _WCSCPY_S(d.ArchiveExtension, sizeof d.ArchiveExtension, extension);
    d.ArchiveExtensionLength = length;
    return 0;
}

int SetArchiveKeyString(const char* key_string) { return ARC_DIR_SetKeyString(key_string); }

int ARC_DIR_SetKeyString(const char* key_string) {
    auto& d = ArchiveDirData;
    if (key_string == nullptr) {
        d.ValidKeyString = 0;
        return 0;
    }
    d.ValidKeyString = 1;
    // Example: a 16-byte string keeps its first 12 bytes, terminated at index 12. The cut is by
    // bytes, so it can split a multi-byte character.
    std::size_t length = _STRLEN(key_string);
    if (length > key_string_max) length = key_string_max;
    _MEMCPY(d.KeyString, key_string, length);
    d.KeyString[length] = 0;
    return 0;
}

std::uintptr_t StreamTCHAR_Open(const char16_t* path, int cache_flag, int block_read_flag, int async_flag) {
    char converted[arc::char_path_bytes];
    // Handle 0 is the failure value of Open: returned for a missing slot or a path that does not
    // convert whole.
    if (StreamFunction.Open == nullptr || !to_char(path, converted)) return 0;
    return StreamFunction.Open(converted, cache_flag, block_read_flag, async_flag);
}

int StreamTCHAR_Close(std::uintptr_t handle) {
    return StreamFunction.Close != nullptr ? StreamFunction.Close(handle) : -1;
}

std::int64_t StreamTCHAR_Tell(std::uintptr_t handle) {
    return StreamFunction.Tell != nullptr ? StreamFunction.Tell(handle) : -1;
}

int StreamTCHAR_Seek(std::uintptr_t handle, std::int64_t offset, int origin) {
    return StreamFunction.Seek != nullptr ? StreamFunction.Seek(handle, offset, origin) : -1;
}

std::uint32_t StreamTCHAR_Read(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle) {
    return StreamFunction.Read != nullptr ? StreamFunction.Read(buffer, item_size, item_count, handle) : 0;
}

int StreamTCHAR_Eof(std::uintptr_t handle) { return StreamFunction.Eof != nullptr ? StreamFunction.Eof(handle) : -1; }

int StreamTCHAR_IdleCheck(std::uintptr_t handle) {
    return StreamFunction.IdleCheck != nullptr ? StreamFunction.IdleCheck(handle) : -1;
}

int StreamTCHAR_ChDir(const char16_t* path) {
    char converted[arc::char_path_bytes];
    if (StreamFunction.ChDir == nullptr || !to_char(path, converted)) return -1;
    return StreamFunction.ChDir(converted);
}

int StreamTCHAR_GetDir(char16_t* buffer) { return caller_directory(buffer, arc::current_directory_bytes); }

int StreamTCHAR_GetDirS(char16_t* buffer, std::uint32_t size) { return caller_directory(buffer, size); }

std::uintptr_t StreamTCHAR_FindFirst(const char16_t* pattern, tagFILEINFOW* info) {
    char converted[arc::char_path_bytes];
    // The same failure value as the caller's FindFirst, so callers test one value.
    if (StreamFunction.FindFirst == nullptr || !to_char(pattern, converted)) return arc::find_failed;
    tagFILEINFO found{};
    std::uintptr_t handle = StreamFunction.FindFirst(converted, &found);
    // The wide record is written only on success; on failure the caller's record is left
    // untouched.
    if (handle != arc::find_failed) to_wide_info(found, info);
    return handle;
}

int StreamTCHAR_FindNext(std::uintptr_t handle, tagFILEINFOW* info) {
    if (StreamFunction.FindNext == nullptr) return -1;
    tagFILEINFO found{};
    int result = StreamFunction.FindNext(handle, &found);
    // Only result 0 means a record was found and is converted.
    if (result == 0) to_wide_info(found, info);
    return result;
}

int StreamTCHAR_FindClose(std::uintptr_t handle) {
    return StreamFunction.FindClose != nullptr ? StreamFunction.FindClose(handle) : -1;
}
