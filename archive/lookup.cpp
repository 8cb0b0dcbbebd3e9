#include "archive/lookup.h"

#include <cstring>

#include "kit/sys/charcode.h"
#include "kit/sys/thread.h"

namespace {

constexpr std::uint32_t backslash = 0x5C;
constexpr std::uint32_t slash = 0x2F;
constexpr int longest_component = ARC_SEARCH_NAME_BYTES - 1;  // room for one zero byte
constexpr std::size_t converted_path_bytes = 4096;

bool is_separator(std::uint32_t code) { return code == backslash || code == slash; }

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

// Calls `visit(entry, record)` for the records of the current directory in
// order until it returns true; returns that record, or null.
template <typename Visit>
unsigned char* find_in_current(ARCHIVE& archive, Visit visit) {
    const int version = arc::archive_version(archive);
    const std::size_t stride = arc::file_record_size(version);
    const arc::DirectoryFields directory = current_directory(archive);
    unsigned char* record = archive.FileTable + directory.first_file_offset;
    for (std::uint64_t i = 0; i < directory.file_count; ++i, record += stride) {
        if (visit(arc::read_file_record(record, version))) return record;
    }
    return nullptr;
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
        if (!is_separator(code)) return false;
        rest += bytes;
    }
}

unsigned char* find_file(ARCHIVE& archive, const ARCHIVE_SEARCHDATA& search) {
    return find_in_current(archive, [&](const arc::FileFields& entry) {
        return !entry.is_directory() && arc::name_matches(archive, entry.name_offset, search);
    });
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

namespace arc {

bool name_matches(const ARCHIVE& archive, std::uint64_t name_offset, const ARCHIVE_SEARCHDATA& search) {
    const unsigned char* entry = archive.NameTable + name_offset;
    if (load_u16(entry) != search.NameWords || load_u16(entry + 2) != search.NameSum) return false;
    return std::memcmp(entry + 4, search.SearchName, std::size_t{4} * search.NameWords) == 0;
}

}  // namespace arc

int ARC_ConvSearchData(ARCHIVE* archive, ARCHIVE_SEARCHDATA* search, const char* path, int* length) {
    const int format = archive->CharCodeFormat;
    int taken = 0;
    std::uint16_t sum = 0;
    for (;;) {
        int bytes = 0;
        const std::uint32_t code = GetCharCode(path + taken, format, &bytes);
        if (code == 0 || is_separator(code)) break;
        if (taken + bytes > longest_component) {
            // No search key can hold it; one of zero words matches no entry.
            search->NameWords = 0;
            search->NameSum = 0;
            return -1;
        }
        unsigned char* out = search->SearchName + taken;
        if (code >= 'a' && code <= 'z')
            PutCharCode(code - 0x20, format, reinterpret_cast<char*>(out), static_cast<std::size_t>(bytes));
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
    unsigned char* record = find_in_current(*archive, [&](const arc::FileFields& entry) {
        return entry.is_directory() && arc::name_matches(*archive, entry.name_offset, *search);
    });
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
        const int result =
            ARC_ConvSearchData(archive, &search, path, nullptr) == 0 ? ARC_ChangeCurrentDirectoryFast(archive, &search) : -1;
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
    if (char_code_format == archive->CharCodeFormat) return ARC_ChangeCurrentDirectoryBase(archive, path, true, nullptr);
    char converted[converted_path_bytes];
    if (ConvString(path, char_code_format, converted, sizeof converted, archive->CharCodeFormat) < 0) return -1;
    return ARC_ChangeCurrentDirectoryBase(archive, converted, true, nullptr);
}
