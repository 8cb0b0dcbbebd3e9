/*
 * Lists the entries of one archive directory that match a wildcard pattern, or hands the search to
 * the plain-file search when the path leads into no archive. ARC_DIR_FindFirst picks the route and
 * wraps the inner handle. ARC_FindFirst splits the path, resolves its directory part and stores
 * the upper-cased name pattern. ARC_FindProcess walks the directory's entries from ProcessIndex
 * and leaves the matched index there; each FindFirst or FindNext then steps it by one, so the next
 * call resumes after the entry just reported. A handle from either FindFirst goes to the matching
 * FindClose, which frees it.
 */
#include "archive/find.h"

#include "archive/dir.h"
#include "archive/format.h"
#include "archive/lookup.h"
#include "platform/charcode.h"
#include "platform/file_time.h"
#include "platform/memory.h"
#include "platform/path.h"

namespace {

// Holds the cased name before its conversion to UTF-16, terminator included.
constexpr std::size_t name_buffer_bytes = 2048;
// The byte size of the reported Name field, which bounds the UTF-16 conversion in describe_record.
constexpr std::size_t reported_name_bytes = sizeof(tagFILEINFOW::Name);
// Room for "." or ".." in any code page, even at four bytes a unit: ".." and its terminator take
// 12 bytes.
constexpr std::size_t dot_bytes = 16;

// A search pattern's directory part also ends at a drive's colon ("D:*").
bool is_path_separator(std::uint32_t code) { return platform::is_separator(code) || code == u':'; }

// Splits path at its last separator into the directory part and the name
// pattern (each within find_pattern_bytes). False when either would not fit.
bool split_pattern(int format, const char* path, char* directory, char* pattern) {
    // Walks whole characters rather than bytes, so a byte inside a multi-byte character is never
    // taken for a separator on its own.
    const char* last_separator = nullptr;
    for (const char* at = path;;) {
        int length = 0;
        std::uint32_t code = GetCharCode(at, format, &length);
        if (code == 0) break;
        if (is_path_separator(code)) last_separator = at;
        at += length;
    }
    const char* name = path;
    // The directory part is empty by default: a path with no separator, such as "*.PNG", gives ""
    // and "*.PNG", and the search then runs in the current directory.
    PutCharCode(0, format, directory, arc::find_pattern_bytes);
    if (last_separator != nullptr) {
        int separator_length = 0;
        GetCharCode(last_separator, format, &separator_length);
        name = last_separator + separator_length;
        std::size_t directory_bytes = static_cast<std::size_t>(last_separator - path);
        std::size_t unit = static_cast<std::size_t>(GetCharCodeFormatUnitSize(format));
        // Copies the bytes before the separator, counted in code units: "IMAGE\*.PNG" in a
        // one-byte page gives 5 units, "IMAGE". The separator itself goes into neither part.
        if (CL_strncpy_s(format, directory, arc::find_pattern_bytes, path, directory_bytes / unit) != 0) return false;
    }
    return CL_strcpy_s(format, pattern, arc::find_pattern_bytes, name) == 0;
}

struct EntryName {
    const char* search_form;  // null for "." and ".."
    const char* cased;
};

// Fills info from a file record: the directory flag, the size, both times read by the record's
// layout, then the entry's cased name converted to UTF-16.
void describe_record(const ARCHIVE& archive, const unsigned char* record, int version, tagFILEINFOW& info) {
    arc::FileFields fields = arc::read_file_record(record, version);
    info.DirFlag = fields.is_directory() ? 1 : 0;
    info.Size = fields.original_size;
    std::uint64_t creation;
    std::uint64_t last_write;
    // The two layouts keep the times at different offsets, so the record is read through the
    // struct of its own version.
    if (version >= arc::newest_version) {
        const auto* head = reinterpret_cast<const ARCHIVE_FILEHEAD*>(record);
        creation = head->CreationTime;
        last_write = head->LastWriteTime;
    } else {
        const auto* head = reinterpret_cast<const ARCHIVE_FILEHEAD_VER5*>(record);
        creation = head->CreationTime;
        last_write = head->LastWriteTime;
    }
    _FileTimeToLocalDateData(creation, &info.CreationTime);
    _FileTimeToLocalDateData(last_write, &info.LastWriteTime);

    const unsigned char* entry = archive.NameTable + fields.name_offset;
    // A name entry is a 4-byte head, the search form in 4-byte words, then the cased name. The
    // head's first two bytes hold the word count, so with 3 words the cased name starts 16 bytes
    // in.
    std::size_t words = arc::load_u16(entry);
    const char* cased = reinterpret_cast<const char*>(entry + 4 + 4 * words);
    char copy[name_buffer_bytes];
    CL_strcpy_s(archive.CharCodeFormat, copy, sizeof copy, cased);
    // The reported name is for display: cut to fit, never refused.
    if (ConvString(copy, archive.CharCodeFormat, reinterpret_cast<char*>(info.Name), reported_name_bytes,
                   KIT_CHARCODEFORMAT_UTF16LE) == platform::conv_string_invalid)
        info.Name[0] = 0;
}

void describe_dot(const char16_t* name, tagFILEINFOW& info) {
    // Zeroed first, so "." and ".." report size 0 and zeroed times.
    _MEMSET(&info, 0, sizeof info);
    _WCSCPY_S(info.Name, sizeof info.Name, name);
    info.DirFlag = 1;
}

}  // namespace

// Compares code values exactly in the archive's format and does no case folding of its own. For
// example, X.PNG against *.PNG: the star runs to the first ".", then PNG and PNG end together, and
// 0 is returned.
int ARC_DIR_FileNameCmp(const ARCHIVE* archive, const char* name, const char* pattern) {
    const int format = archive->CharCodeFormat;
    int name_length = 0;
    int pattern_length = 0;
    for (;;) {
        std::uint32_t n = GetCharCode(name, format, &name_length);
        std::uint32_t p = GetCharCode(pattern, format, &pattern_length);
        if (n == 0 && p == 0) return 0;
        if (p == u'*') {
            while (p == u'*') {
                pattern += pattern_length;
                p = GetCharCode(pattern, format, &pattern_length);
            }
            if (p == 0) return 0;  // trailing stars take the rest of the name
            // The star stops at the first occurrence of the next character
            // and is never retried further along.
            while (n != p) {
                // The name ran out before the character that follows the star: "AB" against "*C"
                // gives -1.
                if (n == 0) return -1;
                name += name_length;
                n = GetCharCode(name, format, &name_length);
            }
            name += name_length;
            pattern += pattern_length;
            continue;
        }
        // The two must end together: a name is no match for a longer or a
        // shorter pattern.
        if (n == 0 || p == 0) return -1;
        // "?" matches any one character but not the end of the name, which the check above has
        // already refused.
        if (p != u'?' && n != p) return -1;
        name += name_length;
        pattern += pattern_length;
    }
}

int ARC_FindProcess(ARC_FINDDATA* find, tagFILEINFOW* info) {
    ARCHIVE& archive = *find->Archive;
    const int format = archive.CharCodeFormat;
    char dot[dot_bytes];
    char dot_dot[dot_bytes];
    // The dot entries are matched in the archive's own format, as the search forms are.
    ConvString(".", KIT_CHARCODEFORMAT_ASCII, dot, sizeof dot, format);
    ConvString("..", KIT_CHARCODEFORMAT_ASCII, dot_dot, sizeof dot_dot, format);

    const int version = arc::archive_version(archive);
    arc::DirectoryFields directory = arc::read_directory_record(find->Directory, version);
    const std::uint64_t file_count = directory.file_count;
    // Indices cover the file records first, then "." at file_count and ".." at file_count + 1. The
    // root has no parent, so it gets only ".": a root with 3 records has 4 entries, a
    // sub-directory with 3 records has 5.
    const std::uint64_t entry_count = file_count + (directory.is_root_parent ? 1 : 2);
    const std::size_t record_size = arc::file_record_size(version);
    const unsigned char* first_record = archive.FileTable + directory.first_file_offset;

    std::uint64_t index = static_cast<std::uint64_t>(find->ProcessIndex);
    const unsigned char* record = nullptr;
    for (; index < entry_count; ++index) {
        const char* name;
        if (index < file_count) {
            record = first_record + index * record_size;
            const unsigned char* entry = archive.NameTable + arc::read_file_record(record, version).name_offset;
            // Matches against the search form, which begins right after the entry's 4-byte head.
            name = reinterpret_cast<const char*>(entry + 4);
        } else {
            name = index == file_count ? dot : dot_dot;
        }
        if (ARC_DIR_FileNameCmp(&archive, name, reinterpret_cast<const char*>(find->SearchStr)) == 0) break;
    }
    // Stored even when nothing matched: the index then equals entry_count, so each later call
    // returns -1 at once.
    find->ProcessIndex = static_cast<int>(index);
    if (index >= entry_count) return -1;
    // With no info the entry still counts as found, and the caller's increment steps past it.
    if (info == nullptr) return 0;
    if (index < file_count) {
        describe_record(archive, record, version, *info);
    } else {
        describe_dot(index == file_count ? u"." : u"..", *info);
    }
    return 0;
}

DWORD_PTR ARC_FindFirst(ARCHIVE* archive, const char* path, tagFILEINFOW* info) {
    if (archive == nullptr || path == nullptr) return arc::find_failed;
    arc::wait_for_open(*archive);
    auto* find = static_cast<ARC_FINDDATA*>(KitAlloc(sizeof(ARC_FINDDATA), __FILE__, __LINE__));
    if (find == nullptr) return arc::find_failed;
    find->Archive = archive;

    const int format = archive->CharCodeFormat;
    char directory[arc::find_pattern_bytes];
    char pattern[arc::find_pattern_bytes];
    // A cut pattern or directory would list another directory's entries.
    if (!split_pattern(format, path, directory, pattern)) {
        KitFree(find);
        return arc::find_failed;
    }
    // Upper-cased to meet the search forms, which hold a to z upper-cased.
    CL_strupr(format, directory);
    CL_strupr(format, pattern);

    unsigned char* current = archive->CurrentDirectory;
    if (GetCharCode(directory, format, nullptr) != 0) {
        // Resolving the directory moves the archive's current directory. Its result becomes the
        // searched directory, and the old one is restored before the result is checked, so even a
        // failed change leaves the current directory as it was.
        int changed = ARC_ChangeCurrentDirectoryBase(archive, directory, false, nullptr);
        find->Directory = archive->CurrentDirectory;
        archive->CurrentDirectory = current;
        if (changed != 0) {
            KitFree(find);
            return arc::find_failed;
        }
    } else {
        find->Directory = current;
    }
    find->ProcessIndex = 0;
    // Both buffers are find_pattern_bytes long, so the whole pattern and its terminator are kept.
    _MEMCPY(find->SearchStr, pattern, sizeof find->SearchStr);

    if (ARC_FindProcess(find, info) == -1) {
        KitFree(find);
        return arc::find_failed;
    }
    // Steps past the reported entry, so FindNext starts at the one after it.
    ++find->ProcessIndex;
    return reinterpret_cast<DWORD_PTR>(find);
}

int ARC_FindNext(DWORD_PTR find_handle, tagFILEINFOW* info) {
    // Refuses 0 and the failure value. Any other value must come from ARC_FindFirst and must not
    // have been closed yet.
    if (find_handle == 0 || find_handle == arc::find_failed) return -1;
    auto* find = reinterpret_cast<ARC_FINDDATA*>(find_handle);
    if (ARC_FindProcess(find, info) == -1) return -1;
    ++find->ProcessIndex;
    return 0;
}

int ARC_FindClose(DWORD_PTR find_handle) {
    if (find_handle == 0 || find_handle == arc::find_failed) return -1;
    KitFree(reinterpret_cast<ARC_FINDDATA*>(find_handle));
    return 0;
}

DWORD_PTR ARC_DIR_FindFirst(const char16_t* pattern, tagFILEINFOW* info) {
    if (pattern == nullptr) return arc::find_failed;
    auto* search = static_cast<ARC_DIR_FINDDATA*>(KitAlloc(sizeof(ARC_DIR_FINDDATA), __FILE__, __LINE__));
    if (search == nullptr) return arc::find_failed;
    _MEMSET(search, 0, sizeof *search);

    char inner_path[arc::inner_path_bytes];
    // When ARC_DIR_OpenTest returns -1, the pattern is searched as loose files, unchanged.
    // Otherwise inner_path goes to the archive search of slot UseArchiveIndex.
    if (ARC_DIR_OpenTest(pattern, &search->UseArchiveIndex, inner_path) == -1) {
        search->UseArchiveFlag = 0;
        search->FindHandle = ReadOnlyFileAccessFindFirst(pattern, info);
    } else {
        search->UseArchiveFlag = 1;
        ARCHIVE_TABLE_ENTRY* entry = arc::archive_entry(search->UseArchiveIndex);
        search->FindHandle = ARC_FindFirst(&entry->Archive, inner_path, info);
    }
    if (search->FindHandle != arc::find_failed) return reinterpret_cast<DWORD_PTR>(search);
    // On failure no FindClose will follow, so the archive use held for this search is given back
    // here.
    if (search->UseArchiveFlag == 1) arc::release_archive_use(search->UseArchiveIndex);
    KitFree(search);
    return arc::find_failed;
}

int ARC_DIR_FindNext(DWORD_PTR find_handle, tagFILEINFOW* info) {
    if (find_handle == 0 || find_handle == arc::find_failed) return -1;
    auto* search = reinterpret_cast<ARC_DIR_FINDDATA*>(find_handle);
    // Dispatches on the route chosen at FindFirst.
    if (search->UseArchiveFlag == 0) return ReadOnlyFileAccessFindNext(search->FindHandle, info);
    return ARC_FindNext(search->FindHandle, info);
}

int ARC_DIR_FindClose(DWORD_PTR find_handle) {
    if (find_handle == 0 || find_handle == arc::find_failed) return -1;
    auto* search = reinterpret_cast<ARC_DIR_FINDDATA*>(find_handle);
    if (search->UseArchiveFlag == 1) {
        // The inner search is closed before the archive use is released, while its ARCHIVE is
        // still held.
        ARC_FindClose(search->FindHandle);
        arc::release_archive_use(search->UseArchiveIndex);
    } else {
        ReadOnlyFileAccessFindClose(search->FindHandle);
    }
    KitFree(search);
    return 0;
}
