// The directory layer's tables, the path walk, and the opens and closes.
#include "archive/dir.h"

#include <optional>
#include <string>
#include <utility>

#include "archive/full_path.h"
#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/file_exposure.h"
#include "platform/folder_listings.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/path_mapper.h"
#include "platform/recent_table.h"

ArchiveDirDataType ArchiveDirData = {};

namespace {

constexpr char16_t table_full_message[] = u"同時に開けるファイルの数が限界を超えました\n";
constexpr char16_t no_memory_message[] = u"ファイルの情報を格納するメモリの確保に失敗しました\n";
constexpr char16_t default_extension[] = u"ARC";

std::size_t length_of(const char16_t* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// Appends n units of s at text[length]; false (nothing written) when the
// result and its terminator would not fit in capacity units.
bool append(char16_t* text, std::size_t& length, std::size_t capacity, const char16_t* s, std::size_t n) {
    if (length + n + 1 > capacity) return false;
    for (std::size_t i = 0; i < n; ++i) text[length + i] = s[i];
    length += n;
    text[length] = 0;
    return true;
}

// Takes a use of the entry at the first slot in 0.. whose archive path is
// `path`; remembers the last empty slot passed. The slot, or -1.
int find_and_use(const char16_t* path, int& last_empty) {
    auto& d = ArchiveDirData;
    last_empty = -1;
    for (int slot = 0, seen = 0; slot < arc::archive_table_size && seen < d.ArchiveNum; ++slot) {
        ARCHIVE_TABLE_ENTRY* entry = d.Archive[slot];
        if (entry == nullptr) {
            last_empty = slot;
            continue;
        }
        ++seen;
        if (_WCSCMP(entry->Path, path) == 0) {
            ++entry->UseCounter;
            return slot;
        }
    }
    return -1;
}

int first_empty_archive_slot() {
    for (int slot = 0; slot < arc::archive_table_size; ++slot)
        if (ArchiveDirData.Archive[slot] == nullptr) return slot;
    return -1;
}

// Loose files this thread's opens have passed over (see dir.h).
thread_local std::uint64_t loose_passed_over = 0;

// What a file passed over is called in its line.
enum class FileKind { archive, loose };

// An archive on disk stands in for a whole folder, so one that another user
// could have put in place or changed (in a shared folder such as /tmp, above
// the program's own, or through a link of theirs) would serve that user's
// files; a loose file would show their picture or play their sound. Either
// is used only when platform::file_exposure finds nothing (the rule is
// stated in platform/file_exposure.h), on the handle that it is then read
// through. Otherwise it is passed over as though it were not there, and one
// line says so.
bool trusted(DWORD_PTR handle, FileKind kind) {
    const platform::FileExposure exposure = platform::file_exposure(handle);
    if (exposure.kind == platform::Exposure::none) return true;
    platform::report_passed_over(kind == FileKind::archive ? "archive" : "file", exposure);
    return false;
}

// A file the archive reader refuses (cut, damaged, not an archive) leaves
// the learner without its pictures or sounds, so one line names it, by its
// name on disk. Called only once the file is known to be there and to be
// the user's own: most probes of the walk name nothing and say nothing, and
// another user's file is named by the check, with its owner.
void say_unreadable(const std::optional<std::u16string>& disk) {
    if (!disk) return;
    // The name's own bytes, as every other line gives a path: a folder name
    // that is not UTF-8 is still named.
    const std::optional<std::string> name = platform::utf8_from_utf16(*disk);
    if (!name) return;
    if (platform::first_report(*name))
        platform::report_problem("passed over archive " + *name + ": damaged or not an archive");
}

// The name an opened archive file was found under on disk, kept with its
// handle: the walk names an archive in upper case, which the plain layer
// resolves against the disk component by component. The record keeps it
// (FilePath), and so does the table of kept names below; its lines name the
// file as the disk does. nullopt when it cannot be held whole, the name then
// being `path`.
std::optional<std::u16string> disk_name_of(DWORD_PTR handle) {
    std::optional<std::u16string> disk = platform::disk_name(handle);
    if (disk && disk->size() >= static_cast<std::size_t>(ARC_FILE_PATH_UNITS)) return std::nullopt;
    return disk;
}

// Whether the open succeeded; an archive the reader refuses gets its line.
bool settled(arc::OpenResult result, const std::optional<std::u16string>& disk) {
    if (result == arc::OpenResult::not_an_archive || result == arc::OpenResult::damaged) say_unreadable(disk);
    return result == arc::OpenResult::opened;
}

// The archive file opened and judged before a byte of it is read: the owner,
// the mode and the folders on the way, on the very handle that then reads
// its header and tables (the whole file, for `whole_file` 1), and that the
// archive keeps open for its entries. So another user's file costs an open
// and a check, whatever its header claims; the image of a whole-file open is
// the checked file's bytes, whatever has been put under its name since.
bool open_from_file(ARCHIVE& archive, const char16_t* path, const char* key_string, int whole_file, int async_flag) {
    const DWORD_PTR handle = ReadOnlyFileAccessOpen(path, 0, 1, 0);
    if (handle == 0) return false;
    if (!trusted(handle, FileKind::archive)) {
        ReadOnlyFileAccessClose(handle);
        return false;
    }
    const std::optional<std::u16string> disk = disk_name_of(handle);
    const char16_t* name = disk ? disk->c_str() : path;
    // Either open takes the handle over, and closes it when it fails.
    if (whole_file == 1) return settled(arc::open_archive_image(&archive, handle, name, key_string, async_flag), disk);
    return settled(arc::open_archive_handle(archive, handle, name, key_string), disk);
}

// The names on disk that the archives opened from files were found under, by
// their names in the table (full paths), kept after the archives close: a
// table name always stands for one file (the one it first opened), whoever
// asks for it next and however they spell it. The least used go first when
// it is full.
struct KeptName {
    std::u16string table_name;
    std::u16string disk_name;
};
platform::RecentTable<KeptName, arc::archive_table_size>& kept_names() {
    static platform::RecentTable<KeptName, arc::archive_table_size> names;
    return names;
}

std::optional<std::u16string> kept_name(const char16_t* table_name) {
    std::optional<std::u16string> found;
    kept_names().use_first([table_name](const KeptName& kept) { return kept.table_name == table_name; },
                           [&found](const KeptName& kept) { found = kept.disk_name; });
    return found;
}

void keep_name(const char16_t* table_name, const char16_t* disk_name) {
    kept_names().keep({table_name, disk_name},
                      [table_name](const KeptName& kept) { return kept.table_name == table_name; });
}

// An archive file known to the table by `path`: opened again by the name on
// disk it was found under before, when it had been opened; by `spelled` when
// it never was. The name found is kept.
bool open_named(ARCHIVE& archive, const char16_t* path, const char16_t* spelled, const char* key_string, int whole_file,
                int async_flag) {
    if (const std::optional<std::u16string> kept = kept_name(path))
        return open_from_file(archive, kept->c_str(), key_string, whole_file, async_flag);
    if (!open_from_file(archive, spelled, key_string, whole_file, async_flag)) return false;
    keep_name(path, archive.FilePath);
    return true;
}

int open_into(ARCHIVE& archive, const char16_t* path, const char16_t* spelled, void* image, int size, int copy_flag,
              int read_only_flag, int whole_file, int async_flag) {
    const auto& d = ArchiveDirData;
    const char* key_string = d.ValidKeyString == 1 ? d.KeyString : nullptr;
    _MEMSET(&archive, 0, sizeof archive);
    if (image != nullptr)
        return ARC_OpenArchiveFromMem(&archive, image, size, copy_flag, read_only_flag, key_string, spelled);
    return open_named(archive, path, spelled, key_string, whole_file, async_flag) ? 0 : -1;
}

// ARC_DIR_OpenArchive for the archive that the table knows as `path` (its
// full path), opened when it is not there yet: by the name on disk it was
// found under when it was open before, else by `spelled`, the same name as
// the system and the caller spelled it, which the disk is asked for before
// the upper-cased one.
int open_archive(const char16_t* path, const char16_t* spelled, void* image, int size, int copy_flag,
                 int read_only_flag, int index_hint, int whole_file, int async_flag) {
    auto& d = ArchiveDirData;
    if (path == nullptr) return -1;
    // A longer name would be stored cut and later match another archive.
    if (length_of(path) >= static_cast<std::size_t>(arc::archive_path_units)) return -1;

    ARCHIVE_TABLE_ENTRY* hinted = arc::archive_entry(index_hint);
    if (hinted != nullptr && _WCSCMP(hinted->Path, path) == 0) {
        ++hinted->UseCounter;
        return index_hint;
    }
    int last_empty = -1;
    int found = find_and_use(path, last_empty);
    if (found != -1) return found;

    if (d.ArchiveNum >= arc::archive_table_size) {
        ARC_DIR_CloseWaitArchive();
        if (d.ArchiveNum >= arc::archive_table_size) return -1;
    }
    int slot = last_empty != -1 ? last_empty : first_empty_archive_slot();

    ARCHIVE archive;
    if (open_into(archive, path, spelled, image, size, copy_flag, read_only_flag, whole_file, async_flag) < 0)
        return -1;
    auto* entry = static_cast<ARCHIVE_TABLE_ENTRY*>(KitAlloc(sizeof(ARCHIVE_TABLE_ENTRY), __FILE__, __LINE__));
    if (entry == nullptr) {
        ARC_CloseArchive(&archive);
        ARC_Terminate(&archive);
        return -1;
    }
    _MEMCPY(&entry->Archive, &archive, sizeof archive);
    entry->UseCounter = 1;
    entry->HoldCounter = 0;
    _WCSCPY_S(entry->Path, sizeof entry->Path, path);
    d.Archive[slot] = entry;
    ++d.ArchiveNum;
    return slot;
}

// The probe that names the archive of the directory `prefix`: the prefix,
// ".", and the extension as set (or "ARC"). False when it does not fit.
bool make_probe(const char16_t* prefix, std::size_t prefix_length, char16_t* probe) {
    const auto& d = ArchiveDirData;
    const char16_t* extension = d.ArchiveExtensionLength != 0 ? d.ArchiveExtension : default_extension;
    std::size_t length = 0;
    return append(probe, length, arc::full_path_units, prefix, prefix_length) &&
           append(probe, length, arc::full_path_units, u".", 1) &&
           append(probe, length, arc::full_path_units, extension, length_of(extension));
}

// Whether `full` lies under the cached archive's directory: its first
// prefix units equal the cache's and a separator follows them.
bool cache_hits(const char16_t* full, std::size_t& rest) {
    const auto& d = ArchiveDirData;
    std::size_t units = static_cast<std::size_t>(d.BackUseDirectoryPathLength) / sizeof(char16_t);
    if (units == 0) return false;
    for (std::size_t i = 0; i < units; ++i)
        if (full[i] != d.BackUseDirectory[i]) return false;  // also stops at full's end
    if (!platform::is_separator(full[units])) return false;
    rest = units + 1;
    return true;
}

// The walk from the outermost directory inwards; the first archive that opens
// covers the path. A directory's prefix is the full path up to it: its probe
// is named in the table by the full path's prefix and opened by the spelled
// path's, which lies under it offset for offset. The slot (cache rewritten)
// or -1.
int walk(const char16_t* full, const char16_t* spelled, std::size_t& rest) {
    // Each probe resolves every folder above it again; their statuses are
    // read once for the whole walk.
    const platform::FolderStatusScope folders;
    auto& d = ArchiveDirData;
    char16_t probe[arc::full_path_units];
    char16_t spelled_probe[arc::full_path_units];
    // A UNC path's two backslashes belong to its first component.
    std::size_t i = full[0] == u'\\' && full[1] == u'\\' ? 2 : 0;
    for (;;) {
        const std::size_t start = i;
        while (full[i] != 0 && !platform::is_separator(full[i])) ++i;
        // An empty component, or the file's own name: no archive covers it.
        if (i == start || full[i] == 0) return -1;
        // A probe that does not fit would name another file; deeper ones are
        // longer still.
        if (!make_probe(full, i, probe) || !make_probe(spelled, i, spelled_probe)) return -1;
        const int slot = open_archive(probe, spelled_probe, nullptr, 0, 0, 0, -1, 0, 0);
        if (slot != -1) {
            _WCSCPY_S(d.BackUseDirectory, sizeof d.BackUseDirectory, probe);
            d.BackUseDirectoryPathLength = static_cast<int>(i * sizeof(char16_t));
            d.BackUseArchiveIndex = slot;
            rest = i + 1;
            return slot;
        }
        ++i;
    }
}

// The cached archive, reused or opened again by its probe; when it must be
// opened, by the spelled path's prefix (as long as the cache's) followed by
// the cache's "." and extension.
int open_cached(const char16_t* spelled) {
    const auto& d = ArchiveDirData;
    const std::size_t prefix_units = static_cast<std::size_t>(d.BackUseDirectoryPathLength) / sizeof(char16_t);
    const char16_t* ending = d.BackUseDirectory + prefix_units;
    char16_t spelled_probe[arc::full_path_units];
    std::size_t length = 0;
    if (!append(spelled_probe, length, arc::full_path_units, spelled, prefix_units) ||
        !append(spelled_probe, length, arc::full_path_units, ending, length_of(ending)))
        return -1;
    return open_archive(d.BackUseDirectory, spelled_probe, nullptr, 0, 0, 0, d.BackUseArchiveIndex, 0, 0);
}

bool open_from_archive(ARC_DIR_FILE& file, const char16_t* path, int async_flag) {
    char inner_path[arc::inner_path_bytes];
    int slot = -1;
    if (ARC_DIR_OpenTest(path, &slot, inner_path) != 0) return false;
    if (ARC_STREAM_Initialize(&file.DataFile, &ArchiveDirData.Archive[slot]->Archive, inner_path, async_flag) < 0) {
        arc::release_archive_use(slot);  // the archive lacks the file
        return false;
    }
    file.UseArchiveFlag = 1;
    file.UseArchiveIndex = slot;
    return true;
}

// A loose file is checked as an archive is, on the handle it is then read
// through.
bool open_loose(ARC_DIR_FILE& file, const char16_t* path, int cache_flag, int async_flag) {
    DWORD_PTR handle = ReadOnlyFileAccessOpen(path, cache_flag, 1, async_flag);
    if (handle == 0) return false;
    if (!trusted(handle, FileKind::loose)) {
        ReadOnlyFileAccessClose(handle);
        ++loose_passed_over;
        return false;
    }
    file.UseArchiveFlag = 0;
    file.FilePointer = handle;
    return true;
}

int first_empty_file_slot() {
    for (int slot = 0; slot < arc::open_file_table_size; ++slot)
        if (ArchiveDirData.File[slot] == nullptr) return slot;
    return -1;
}

class LayerLock {
public:
    LayerLock() { CriticalSection_Lock(&ArchiveDirData.CriticalSection, __FILE__, __LINE__); }
    ~LayerLock() { CriticalSection_Unlock(&ArchiveDirData.CriticalSection); }
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;
};

}  // namespace

namespace arc {

ARCHIVE_TABLE_ENTRY* archive_entry(int slot) {
    if (slot < 0 || slot >= archive_table_size) return nullptr;
    return ArchiveDirData.Archive[slot];
}

void release_archive_use(int slot) {
    ARCHIVE_TABLE_ENTRY* entry = archive_entry(slot);
    if (entry != nullptr && entry->UseCounter != 0) --entry->UseCounter;
}

std::uint64_t loose_files_passed_over() { return loose_passed_over; }

int open_archive_file_spelled(const char16_t* path, const char16_t* spelled, int whole_file, int async_flag) {
    return open_archive(path, spelled, nullptr, -1, 0, 0, -1, whole_file, async_flag);
}

ARC_DIR_FILE* open_file(std::uintptr_t handle) {
    // The top four bits are not looked at; a slot past the table names no file.
    std::uintptr_t slot = handle & handle_slot_mask;
    if (slot >= static_cast<std::uintptr_t>(open_file_table_size)) return nullptr;
    return ArchiveDirData.File[slot];
}

}  // namespace arc

int ARC_DIR_Initialize() {
    auto& d = ArchiveDirData;
    if (d.InitializeFlag == 1) return -1;
    CriticalSection_Initialize(&d.CriticalSection);
    ARC_DIR_CloseWaitArchive();
    d.InitializeFlag = 1;
    return 0;
}

int ARC_DIR_Terminate() {
    auto& d = ArchiveDirData;
    if (d.InitializeFlag != 1) return -1;
    ARC_DIR_CloseWaitArchive();
    CriticalSection_Delete(&d.CriticalSection);
    d.InitializeFlag = 0;
    return 0;
}

void ARC_DIR_CloseWaitArchive() {
    auto& d = ArchiveDirData;
    const int count = d.ArchiveNum;
    for (int slot = 0, seen = 0; slot < arc::archive_table_size && seen < count; ++slot) {
        ARCHIVE_TABLE_ENTRY* entry = d.Archive[slot];
        if (entry == nullptr) continue;
        ++seen;
        if (entry->UseCounter > 0) continue;
        ARC_CloseArchive(&entry->Archive);
        ARC_Terminate(&entry->Archive);
        KitFree(entry);
        d.Archive[slot] = nullptr;
        --d.ArchiveNum;
    }
}

int ARC_DIR_OpenArchive(const char16_t* path, void* image, int size, int copy_flag, int read_only_flag, int index_hint,
                        int whole_file, int async_flag) {
    return open_archive(path, path, image, size, copy_flag, read_only_flag, index_hint, whole_file, async_flag);
}

int ARC_DIR_OpenTest(const char16_t* path, int* archive_index, char* inner_path) {
    auto& d = ArchiveDirData;
    _SET_DEFAULT_CHARCODEFORMAT();
    char16_t full[arc::full_path_units];
    char16_t spelled[arc::full_path_units];
    arc::convert_full_path_spelled(path, full, spelled);

    std::size_t rest = 0;
    const int slot = cache_hits(full, rest) ? open_cached(spelled) : walk(full, spelled, rest);
    if (slot == -1) return -1;

    if (inner_path != nullptr) {
        int converted = ConvString(reinterpret_cast<const char*>(full + rest), KIT_CHARCODEFORMAT_UTF16LE, inner_path,
                                   arc::inner_path_bytes, d.Archive[slot]->Archive.CharCodeFormat);
        // A cut or unrepresentable inner path would name another entry.
        if (converted < 0) {
            arc::release_archive_use(slot);
            return -1;
        }
    }
    if (archive_index != nullptr) *archive_index = slot;
    return 0;
}

std::uintptr_t ARC_DIR_Open(const char16_t* path, int cache_flag, int /*block_read_flag*/, int async_flag) {
    auto& d = ArchiveDirData;
    if (d.InitializeFlag != 1) ARC_DIR_Initialize();
    LayerLock lock;

    if (d.FileNum >= arc::open_file_table_size) {
        ErrorLogAddUTF16LE(table_full_message);
        return 0;
    }
    int slot = first_empty_file_slot();
    auto* file = static_cast<ARC_DIR_FILE*>(KitAlloc(sizeof(ARC_DIR_FILE), __FILE__, __LINE__));
    if (file == nullptr) {
        ErrorLogAddUTF16LE(no_memory_message);
        return 0;
    }
    _MEMSET(file, 0, sizeof *file);

    bool opened = false;
    if (path != nullptr) {
        if (d.ArchivePriority == 0)
            opened = open_from_archive(*file, path, async_flag) || open_loose(*file, path, cache_flag, async_flag);
        else
            opened = open_loose(*file, path, cache_flag, async_flag) || open_from_archive(*file, path, async_flag);
    }
    if (!opened) {
        KitFree(file);
        return 0;
    }
    d.File[slot] = file;
    ++d.FileNum;
    return static_cast<std::uintptr_t>(slot) | arc::handle_tag;
}

int ARC_DIR_Close(std::uintptr_t handle) {
    auto& d = ArchiveDirData;
    LayerLock lock;
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return -1;
    if (file->UseArchiveFlag != 0) {
        ARC_STREAM_Terminate(&file->DataFile);
        arc::release_archive_use(file->UseArchiveIndex);
    } else {
        ReadOnlyFileAccessClose(file->FilePointer);
    }
    KitFree(file);
    d.File[handle & arc::handle_slot_mask] = nullptr;
    --d.FileNum;
    return 0;
}
