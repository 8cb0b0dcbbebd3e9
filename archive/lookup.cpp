#include "archive/lookup.h"

#include <cstring>

#include "archive/full_path.h"
#include "platform/charcode.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/thread.h"

namespace {

constexpr std::uint32_t backslash = 0x5C;
constexpr std::uint32_t slash = 0x2F;
constexpr int longest_component = ARC_SEARCH_NAME_BYTES - 1;  // room for one zero byte

bool has_separator(const ARCHIVE& archive, const char* path) {
    return CL_strchr(archive.CharCodeFormat, path, backslash) != nullptr ||
           CL_strchr(archive.CharCodeFormat, path, slash) != nullptr;
}

void copy_search(ARCHIVE_SEARCHDATA* out, const ARCHIVE_SEARCHDATA& search) {
    if (out) std::memcpy(out, &search, sizeof search);
}

unsigned char* root_of(ARCHIVE& archive) { return archive.DirectoryTable; }

arc::DirectoryFields current_directory(const ARCHIVE& archive) {
    return arc::read_directory_record(archive.CurrentDirectory, arc::archive_version(archive));
}

// The name offset and attributes of a file record: all a search by name
// reads of it, loaded in place for the one layout.
template <bool Wide>
std::uint64_t name_offset_of(const unsigned char* record) {
    if constexpr (Wide) return arc::load_u64(record);
    return arc::load_u32(record);
}
template <bool Wide>
bool is_directory_record(const unsigned char* record) {
    if constexpr (Wide) return (arc::load_u64(record + 8) & arc::directory_attribute) != 0;
    return (arc::load_u32(record + 4) & arc::directory_attribute) != 0;
}

// Whether the name entry at `entry` matches `search`: word count and byte sum
// (one load), then the search form.
bool entry_matches(const unsigned char* entry, const ARCHIVE_SEARCHDATA& search) {
    const std::uint32_t head = search.NameWords | (std::uint32_t{search.NameSum} << 16);
    return arc::load_u32(entry) == head &&
           std::memcmp(entry + 4, search.SearchName, std::size_t{4} * search.NameWords) == 0;
}

// The records of one directory: where they start, how many, their stride.
struct Run {
    unsigned char* first;
    std::uint64_t count;
    std::size_t stride;
};

template <bool Wide>
unsigned char* scan_records(const ARCHIVE& archive, const Run& run, bool directory, const ARCHIVE_SEARCHDATA& search) {
    unsigned char* record = run.first;
    for (std::uint64_t i = 0; i < run.count; ++i, record += run.stride) {
        if (is_directory_record<Wide>(record) != directory) continue;
        if (entry_matches(archive.NameTable + name_offset_of<Wide>(record), search)) return record;
    }
    return nullptr;
}

// The name index of a large directory: an open-addressing hash table of the
// directory's record numbers plus one (0 = empty slot), filled in record
// order with linear probing. Names that are equal hash alike, and a later
// record never lands before an earlier one on their common probe path, so
// the first match met is the first in record order, as with the scan. It is
// built on the second search of the same large directory with no other large
// directory searched in between, which keeps a walk through many directories
// from building indexes it never reuses; a directory of fewer records is
// always scanned.
constexpr std::uint64_t indexed_directory_records = 64;
constexpr std::uint64_t most_indexed_records = std::uint64_t{1} << 28;

// Hash of a name entry's head and search form (`words` 4-byte words).
std::uint64_t name_hash(std::uint32_t head, const unsigned char* words, std::uint32_t count) {
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ head;
    for (std::uint32_t i = 0; i < count; ++i) {
        hash = (hash ^ arc::load_u32(words + std::size_t{4} * i)) * 0x100000001B3u;
        hash ^= hash >> 29;
    }
    return hash;
}

template <bool Wide>
bool build_index(ARCHIVE& archive, const Run& run) {
    std::uint64_t slots = 1;
    while (slots < run.count * 2) slots <<= 1;
    auto* index = static_cast<std::uint32_t*>(KitAlloc(slots * sizeof(std::uint32_t), __FILE__, __LINE__));
    if (index == nullptr) return false;
    std::memset(index, 0, slots * sizeof(std::uint32_t));
    const unsigned char* record = run.first;
    for (std::uint64_t i = 0; i < run.count; ++i, record += run.stride) {
        const unsigned char* entry = archive.NameTable + name_offset_of<Wide>(record);
        const std::uint32_t head = arc::load_u32(entry);
        std::uint64_t slot = name_hash(head, entry + 4, head & 0xFFFFu) & (slots - 1);
        while (index[slot] != 0) slot = (slot + 1) & (slots - 1);
        index[slot] = static_cast<std::uint32_t>(i + 1);
    }
    KitFree(archive.name_index);
    archive.name_index = index;
    archive.name_index_slots = slots;
    archive.name_index_directory = archive.CurrentDirectory;
    return true;
}

template <bool Wide>
unsigned char* look_up_index(const ARCHIVE& archive, const Run& run, bool directory, const ARCHIVE_SEARCHDATA& search) {
    const std::uint32_t head = search.NameWords | (std::uint32_t{search.NameSum} << 16);
    const std::uint64_t mask = archive.name_index_slots - 1;
    for (std::uint64_t slot = name_hash(head, search.SearchName, search.NameWords) & mask;
         archive.name_index[slot] != 0; slot = (slot + 1) & mask) {
        unsigned char* record = run.first + (archive.name_index[slot] - 1) * run.stride;
        if (is_directory_record<Wide>(record) != directory) continue;
        if (entry_matches(archive.NameTable + name_offset_of<Wide>(record), search)) return record;
    }
    return nullptr;
}

template <bool Wide>
unsigned char* find_in_run(ARCHIVE& archive, const Run& run, bool directory, const ARCHIVE_SEARCHDATA& search) {
    const unsigned char* current = archive.CurrentDirectory;
    if (archive.name_index != nullptr && archive.name_index_directory == current)
        return look_up_index<Wide>(archive, run, directory, search);
    if (run.count >= indexed_directory_records && run.count <= most_indexed_records) {
        if (archive.last_scanned == current && build_index<Wide>(archive, run))
            return look_up_index<Wide>(archive, run, directory, search);
        archive.last_scanned = current;
    }
    return scan_records<Wide>(archive, run, directory, search);
}

// The first record of the current directory, in record order, that is a
// directory (or a file) named by `search`, or null.
unsigned char* find_in_current(ARCHIVE& archive, bool directory, const ARCHIVE_SEARCHDATA& search) {
    const int version = arc::archive_version(archive);
    const arc::DirectoryFields current = current_directory(archive);
    const Run run{archive.FileTable + current.first_file_offset, current.file_count, arc::file_record_size(version)};
    if (version >= 6) return find_in_run<true>(archive, run, directory, search);
    return find_in_run<false>(archive, run, directory, search);
}

// The result of a walk by a path of several components.
struct Walk {
    int result;                 // 0 or -1
    ARCHIVE_SEARCHDATA search;  // the last component handled
    bool refused;               // a component too long for a search key
    const char* rest;           // after the failing component
};

// Walks `path` component by component from the current directory (an empty
// component returns to the root). On failure with `restore` the current
// directory goes back to where it was.
Walk walk_path(ARCHIVE& archive, const char* path, bool restore) {
    Walk walk{};
    unsigned char* const remembered = archive.CurrentDirectory;
    const char* at = path;
    for (;;) {
        int length = 0;
        if (ARC_ConvSearchData(&archive, &walk.search, at, &length) != 0) {
            walk.refused = true;
            walk.result = -1;
            break;
        }
        int separator_bytes = 0;
        const std::uint32_t after = GetCharCode(at + length, archive.CharCodeFormat, &separator_bytes);
        if (length == 0) {
            archive.CurrentDirectory = root_of(archive);
        } else if (ARC_ChangeCurrentDirectoryFast(&archive, &walk.search) != 0) {
            walk.result = -1;
            walk.rest = at + length;
            break;
        }
        if (after == 0) break;
        const char* next = at + length + separator_bytes;
        if (GetCharCode(next, archive.CharCodeFormat, nullptr) == 0) break;
        at = next;
    }
    if (walk.result != 0 && restore) archive.CurrentDirectory = remembered;
    return walk;
}

// Whether nothing but separators follows `rest`.
bool only_separators(const ARCHIVE& archive, const char* rest) {
    for (;;) {
        int bytes = 0;
        const std::uint32_t code = GetCharCode(rest, archive.CharCodeFormat, &bytes);
        if (code == 0) return true;
        if (!platform::is_separator(code)) return false;
        rest += bytes;
    }
}

unsigned char* find_file(ARCHIVE& archive, const ARCHIVE_SEARCHDATA& search) {
    return find_in_current(archive, false, search);
}

// The file record that `path` names, or null; the current directory is
// restored on every outcome.
unsigned char* file_record_of(ARCHIVE& archive, const char* path) {
    arc::wait_for_open(archive);
    unsigned char* const remembered = archive.CurrentDirectory;
    unsigned char* record = nullptr;
    if (has_separator(archive, path)) {
        const Walk walk = walk_path(archive, path, false);
        if (walk.result != 0 && !walk.refused && only_separators(archive, walk.rest))
            record = find_file(archive, walk.search);
    } else {
        ARCHIVE_SEARCHDATA search;
        if (ARC_ConvSearchData(&archive, &search, path, nullptr) == 0) record = find_file(archive, search);
    }
    archive.CurrentDirectory = remembered;
    return record;
}

}  // namespace

int ARC_ConvSearchData(ARCHIVE* archive, ARCHIVE_SEARCHDATA* search, const char* path, int* length) {
    const int format = archive->CharCodeFormat;
    int taken = 0;
    std::uint16_t sum = 0;
    for (;;) {
        int bytes = 0;
        const std::uint32_t code = GetCharCode(path + taken, format, &bytes);
        if (code == 0 || platform::is_separator(code)) break;
        if (taken + bytes > longest_component) {
            // No search key can hold it; one of zero words matches no entry.
            search->NameWords = 0;
            search->NameSum = 0;
            return -1;
        }
        unsigned char* out = search->SearchName + taken;
        const std::uint32_t folded = platform::fold_letter(code);
        if (folded != code)
            PutCharCode(folded, format, reinterpret_cast<char*>(out), static_cast<std::size_t>(bytes));
        else
            std::memcpy(out, path + taken, static_cast<std::size_t>(bytes));
        for (int i = 0; i < bytes; ++i) sum = static_cast<std::uint16_t>(sum + out[i]);
        taken += bytes;
    }
    const int words = (taken + 4) / 4;
    std::memset(search->SearchName + taken, 0, static_cast<std::size_t>(words * 4 - taken));
    search->NameWords = static_cast<std::uint16_t>(words);
    search->NameSum = sum;
    if (length) *length = taken;
    return 0;
}

int ARC_ChangeCurrentDirectoryFast(ARCHIVE* archive, const ARCHIVE_SEARCHDATA* search) {
    arc::wait_for_open(*archive);
    unsigned char* record = find_in_current(*archive, true, *search);
    if (!record) return -1;
    const arc::FileFields entry = arc::read_file_record(record, arc::archive_version(*archive));
    archive->CurrentDirectory = archive->DirectoryTable + entry.data_offset;
    return 0;
}

int ARC_ChangeCurrentDirectoryBase(ARCHIVE* archive, const char* path, bool restore, ARCHIVE_SEARCHDATA* last_search) {
    arc::wait_for_open(*archive);
    const int format = archive->CharCodeFormat;
    if (CL_strcmp_str2_ascii(format, path, ".") == 0) return 0;
    if (CL_strcmp_str2_ascii(format, path, "\\") == 0 || CL_strcmp_str2_ascii(format, path, "/") == 0) {
        archive->CurrentDirectory = root_of(*archive);
        return 0;
    }
    if (CL_strcmp_str2_ascii(format, path, "..") == 0) {
        const arc::DirectoryFields directory = current_directory(*archive);
        if (directory.is_root_parent) return -1;
        archive->CurrentDirectory = archive->DirectoryTable + directory.parent_offset;
        return 0;
    }
    if (!has_separator(*archive, path)) {
        ARCHIVE_SEARCHDATA search;
        const int result = ARC_ConvSearchData(archive, &search, path, nullptr) == 0
                               ? ARC_ChangeCurrentDirectoryFast(archive, &search)
                               : -1;
        copy_search(last_search, search);
        return result;
    }
    const Walk walk = walk_path(*archive, path, restore);
    copy_search(last_search, walk.search);
    return walk.result;
}

ARCHIVE_FILEHEAD* ARC_GetFileHeader(ARCHIVE* archive, const char* path) {
    if (archive->V5Flag) return nullptr;
    return reinterpret_cast<ARCHIVE_FILEHEAD*>(file_record_of(*archive, path));
}

ARCHIVE_FILEHEAD_VER5* ARC_GetFileHeaderV5(ARCHIVE* archive, const char* path) {
    if (!archive->V5Flag) return nullptr;
    return reinterpret_cast<ARCHIVE_FILEHEAD_VER5*>(file_record_of(*archive, path));
}

int ARC_ChangeCurrentDir(ARCHIVE* archive, int char_code_format, const char* path) {
    if (char_code_format == archive->CharCodeFormat)
        return ARC_ChangeCurrentDirectoryBase(archive, path, true, nullptr);
    char converted[arc::converted_path_bytes];
    if (ConvString(path, char_code_format, converted, sizeof converted, archive->CharCodeFormat) < 0) return -1;
    return ARC_ChangeCurrentDirectoryBase(archive, converted, true, nullptr);
}
