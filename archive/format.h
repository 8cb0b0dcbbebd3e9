// The archive format: the byte layout of the header, the file and directory
// records and the name entries of versions 0 to 6, the code pages, and the
// limits every archive must keep before anything walks or reads it.
//
// Contract
// - The records below are the bytes of the file, little-endian, packed (no
//   padding, alignment 1), so a pointer to one may sit at any offset inside a
//   table block or a memory image. They are views, never owners, and their
//   fields and the load_* functions read in host order: the layer is built
//   for little-endian hosts only, which the static_assert below holds.
// - Versions 0 to 5 share the 32-bit layout (`*_VER5`); version 6 has the
//   64-bit one. Versions 0 and 1 have 40-byte file records without
//   `StoredSize`.
// - The accessors in `arc::` read a record of either layout into plain
//   64-bit values, so the reader's walks are written once.
// - See archive/FORMAT.md for the format in prose, with key positions and
//   limits. Nothing here allocates, locks or fails.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The records' fields and load_* read the file's little-endian bytes as
// they lie: on a big-endian host every count, offset and size would be
// byte-swapped.
static_assert(std::endian::native == std::endian::little, "the archive format is read in host byte order");

#pragma pack(push, 1)

// Version 6 header, 48 bytes.
struct ARCHIVE_HEAD {
    std::uint16_t Magic;
    std::uint16_t Version;
    std::uint32_t TableBlockSize;
    std::uint64_t DataAreaOffset;
    std::uint64_t TableBlockOffset;
    std::uint64_t FileTableOffset;
    std::uint64_t DirectoryTableOffset;
    std::uint64_t CodePage;
};

// Versions 0 to 5 header: 24 bytes (0 to 3) or 28 bytes with `CodePage`.
struct ARCHIVE_HEAD_VER5 {
    std::uint16_t Magic;
    std::uint16_t Version;
    std::uint32_t TableBlockSize;
    std::uint32_t DataAreaOffset;
    std::uint32_t TableBlockOffset;
    std::uint32_t FileTableOffset;
    std::uint32_t DirectoryTableOffset;
    std::uint32_t CodePage;
};

// Version 6 file record, 64 bytes.
struct ARCHIVE_FILEHEAD {
    std::uint64_t NameOffset;
    std::uint64_t Attributes;
    std::uint64_t CreationTime;
    std::uint64_t LastAccessTime;
    std::uint64_t LastWriteTime;
    std::uint64_t DataOffset;
    std::uint64_t OriginalSize;
    std::uint64_t StoredSize;
};

// Versions 0 to 5 file record: 44 bytes, 40 in versions 0 and 1 (which end
// before `StoredSize`; never read it there).
struct ARCHIVE_FILEHEAD_VER5 {
    std::uint32_t NameOffset;
    std::uint32_t Attributes;
    std::uint64_t CreationTime;
    std::uint64_t LastAccessTime;
    std::uint64_t LastWriteTime;
    std::uint32_t DataOffset;
    std::uint32_t OriginalSize;
    std::uint32_t StoredSize;
};

// Version 6 directory record, 32 bytes.
struct ARCHIVE_DIRECTORY {
    std::uint64_t SelfOffset;
    std::uint64_t ParentOffset;
    std::uint64_t FileCount;
    std::uint64_t FirstFileOffset;
};

// Versions 0 to 5 directory record, 16 bytes.
struct ARCHIVE_DIRECTORY_VER5 {
    std::uint32_t SelfOffset;
    std::uint32_t ParentOffset;
    std::uint32_t FileCount;
    std::uint32_t FirstFileOffset;
};

#pragma pack(pop)

static_assert(sizeof(ARCHIVE_HEAD) == 48);
static_assert(sizeof(ARCHIVE_HEAD_VER5) == 28);
static_assert(sizeof(ARCHIVE_FILEHEAD) == 64);
static_assert(sizeof(ARCHIVE_FILEHEAD_VER5) == 44);
static_assert(sizeof(ARCHIVE_DIRECTORY) == 32);
static_assert(sizeof(ARCHIVE_DIRECTORY_VER5) == 16);

namespace arc {

constexpr std::uint8_t magic_byte_0 = 0x44;
constexpr std::uint8_t magic_byte_1 = 0x58;
constexpr std::uint16_t magic = 0x5844;  // the two bytes read little-endian
constexpr int newest_version = 6;
constexpr int first_v5_key_version = 5;  // from here, runs are keyed apart
constexpr int first_stored_size_version = 2;
constexpr int first_code_page_version = 4;

constexpr std::uint64_t directory_attribute = 0x10;
constexpr std::uint32_t uncompressed_v5 = 0xFFFFFFFFu;
constexpr std::uint64_t uncompressed_v6 = ~std::uint64_t{0};
constexpr std::uint64_t root_parent_v5 = 0xFFFFFFFFu;
constexpr std::uint64_t root_parent_v6 = ~std::uint64_t{0};

constexpr int default_code_page = 932;

// The header's length in the file for a version: 24, 28 or 48 bytes.
constexpr std::size_t header_size(int version) {
    return version >= 6 ? 48 : version >= first_code_page_version ? 28 : 24;
}
// The file-record stride: 64, 44 or 40 bytes.
constexpr std::size_t file_record_size(int version) {
    return version >= 6 ? 64 : version >= first_stored_size_version ? 44 : 40;
}
// The directory-record size: 32 or 16 bytes.
constexpr std::size_t directory_record_size(int version) { return version >= 6 ? 32 : 16; }

// The code pages the names may be in; any other stored value reads as 932
// (a version-6 value with nonzero upper 32 bits too).
bool is_accepted_code_page(std::uint64_t code_page);
// Bytes of one code unit in a code page: 1, 2 (UTF-16) or 4 (UTF-32). The
// cased name of a name entry ends with one zero unit of this size.
std::size_t code_unit_size(int code_page);

// A file record of either layout, widened to 64 bits.
struct FileFields {
    std::uint64_t name_offset;
    std::uint64_t attributes;
    std::uint64_t data_offset;
    std::uint64_t original_size;
    bool compressed;
    std::uint64_t stored_size;  // bytes stored: StoredSize or OriginalSize
    bool is_directory() const { return (attributes & directory_attribute) != 0; }
};

// A directory record of either layout, widened to 64 bits; `is_root_parent`
// says whether ParentOffset holds the all-ones root value of its layout.
struct DirectoryFields {
    std::uint64_t parent_offset;
    std::uint64_t file_count;
    std::uint64_t first_file_offset;
    bool is_root_parent;
};

// Reads the file record at `record` (which must hold file_record_size(version)
// bytes) of an archive of `version`.
FileFields read_file_record(const void* record, int version);
// Reads the directory record at `record` (directory_record_size(version)
// bytes) of an archive of `version`.
DirectoryFields read_directory_record(const void* record, int version);

// Where one archive's parts lie, as its header gives them, with the code
// page in use and the archive's whole size: what the validator checks and
// the tree walk trusts.
struct TableLayout {
    int version;
    int code_page;  // the one in use (CharCodeFormat), for the name terminator
    std::uint64_t archive_size;
    std::uint64_t table_block_offset;
    std::uint64_t table_block_size;
    std::uint64_t file_table_offset;
    std::uint64_t directory_table_offset;
    std::uint64_t data_area_offset;
};

// Whether [offset, offset + size) lies inside [0, limit), without overflow.
constexpr bool range_inside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// The key position of byte `offset` of a run keyed from `base`, reduced so
// that unsigned 64-bit bases (OriginalSize of a version-6 record) select the
// same key byte as (base + offset) mod 12 does.
inline std::int64_t key_position(std::uint64_t base, std::uint64_t offset) {
    return static_cast<std::int64_t>(base % 12 + offset % 12);
}

// Loads an unsigned value from any address, in host byte order: on the
// little-endian hosts this layer is built for, the file's order.
inline std::uint32_t load_u32(const void* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline std::uint64_t load_u64(const void* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
inline std::uint16_t load_u16(const void* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace arc
