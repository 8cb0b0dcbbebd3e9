#include "archive/archive.h"

#include <cstring>

#include "archive/key_values.h"
#include "archive/validate.h"
#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace {

using arc::TableLayout;

constexpr std::size_t magic_size = 4;

struct WalkFrame {
    std::uint64_t directory;
    std::uint64_t next_entry;
};

bool is_open(const ARCHIVE& archive) { return archive.FileHandle != 0 || archive.MemImage != nullptr; }

bool magic_reads(const unsigned char* plain) { return plain[0] == arc::magic_byte_0 && plain[1] == arc::magic_byte_1; }

// Forms the key that makes the first four bytes read as the magic: the one
// derived from the key string, else the fallback key. `plain` receives the
// four bytes unscrambled.
bool choose_key(ARCHIVE& archive, const char* key_string, const unsigned char* raw, unsigned char* plain) {
    ARC_KeyCreate(key_string, archive.Key);
    std::memcpy(plain, raw, magic_size);
    ARC_KeyConv(plain, magic_size, 0, archive.Key);
    if (magic_reads(plain)) return true;
    const auto fallback = arc::key_values::fallback_key();
    std::memcpy(archive.Key, fallback.data(), fallback.size());
    std::memcpy(plain, raw, magic_size);
    ARC_KeyConv(plain, magic_size, 0, archive.Key);
    return magic_reads(plain);
}

int version_of(const unsigned char* plain) { return arc::load_u16(plain + 2); }

// Takes the plain header bytes into the record: V5Flag, Head and the code
// page in use.
void set_header(ARCHIVE& archive, const unsigned char* plain, int version) {
    std::memset(&archive.Head, 0, sizeof archive.Head);
    std::memcpy(&archive.Head, plain, arc::header_size(version));
    archive.V5Flag = version < arc::newest_version ? 1 : 0;
    if (version < arc::first_code_page_version) {
        archive.HeadV5.CodePage = arc::default_code_page;
        archive.CharCodeFormat = arc::default_code_page;
    } else if (archive.V5Flag) {
        const std::uint32_t code_page = archive.HeadV5.CodePage;
        archive.CharCodeFormat =
            arc::is_accepted_code_page(code_page) ? static_cast<int>(code_page) : arc::default_code_page;
    } else {
        const std::uint64_t code_page = archive.Head.CodePage;
        archive.CharCodeFormat =
            arc::is_accepted_code_page(code_page) ? static_cast<int>(code_page) : arc::default_code_page;
    }
}

std::uint64_t table_block_offset(const ARCHIVE& archive) {
    return archive.V5Flag ? archive.HeadV5.TableBlockOffset : archive.Head.TableBlockOffset;
}
std::uint64_t file_table_offset(const ARCHIVE& archive) {
    return archive.V5Flag ? archive.HeadV5.FileTableOffset : archive.Head.FileTableOffset;
}
std::uint64_t directory_table_offset(const ARCHIVE& archive) {
    return archive.V5Flag ? archive.HeadV5.DirectoryTableOffset : archive.Head.DirectoryTableOffset;
}

TableLayout layout_of(const ARCHIVE& archive, std::uint64_t archive_size) {
    return {arc::archive_version(archive),   archive.CharCodeFormat,         archive_size,
            table_block_offset(archive),     arc::table_block_size(archive), file_table_offset(archive),
            directory_table_offset(archive), arc::data_area_offset(archive)};
}

// The key position of the table block's first byte: its file offset in
// versions 0 to 4, 0 from version 5 on.
std::int64_t table_key_position(const ARCHIVE& archive) {
    return arc::archive_version(archive) < arc::first_v5_key_version
               ? static_cast<std::int64_t>(table_block_offset(archive))
               : 0;
}

void set_table_pointers(ARCHIVE& archive) {
    archive.NameTable = archive.Table;
    archive.FileTable = archive.Table + file_table_offset(archive);
    archive.DirectoryTable = archive.Table + directory_table_offset(archive);
    archive.CurrentDirectory = archive.DirectoryTable;
}

// Keeps the path, refusing one that would have to be cut (a cut path could
// name another file).
bool set_path(ARCHIVE& archive, const char16_t* path) {
    std::memset(archive.FilePath, 0, sizeof archive.FilePath);
    if (!path) return true;
    return _WCSCPY_S(archive.FilePath, sizeof archive.FilePath, path) == 0;
}

bool walks_files(int version) { return version >= arc::first_v5_key_version; }

// Borrows the walk stack for an image whose files are unscrambled file by
// file; the validator gave the depth of the tree.
bool take_walk_stack(ARCHIVE& archive, std::uint64_t depth) {
    if (!walks_files(arc::archive_version(archive))) return true;
    archive.walk_stack = KitAlloc(depth * sizeof(WalkFrame), __FILE__, __LINE__);
    archive.walk_stack_frames = depth;
    return archive.walk_stack != nullptr;
}

// XORs the stored bytes of every file below the directory at `target`
// (offset in the directory table), walking from the root with the record's
// own stack so that only directories of the validated tree are ever read.
// False when `target` is not a directory of the tree.
bool walk_files(ARCHIVE& archive, std::uint64_t target) {
    const int version = arc::archive_version(archive);
    const std::size_t file_size = arc::file_record_size(version);
    const std::uint64_t data_area = arc::data_area_offset(archive);
    WalkFrame* stack = static_cast<WalkFrame*>(archive.walk_stack);
    if (!stack) return false;
    std::uint64_t frames = 1;
    std::uint64_t inside = target == 0 ? 1 : 0;  // frame count at which the target was entered
    stack[0] = {0, 0};
    while (frames != 0) {
        WalkFrame& frame = stack[frames - 1];
        const arc::DirectoryFields directory =
            arc::read_directory_record(archive.DirectoryTable + frame.directory, version);
        if (frame.next_entry == directory.file_count) {
            if (frames == inside) return true;
            --frames;
            continue;
        }
        const arc::FileFields entry = arc::read_file_record(
            archive.FileTable + directory.first_file_offset + frame.next_entry * file_size, version);
        ++frame.next_entry;
        if (entry.is_directory()) {
            stack[frames++] = {entry.data_offset, 0};
            if (inside == 0 && entry.data_offset == target) inside = frames;
            continue;
        }
        // An entry with no stored bytes has nothing to unscramble, and its
        // offset may lie past the image (the data area itself may).
        if (inside == 0 || entry.original_size == 0 || entry.stored_size == 0) continue;
        ARC_KeyConv(archive.MemImage + data_area + entry.data_offset, static_cast<std::int64_t>(entry.stored_size),
                    arc::key_position(entry.original_size, 0), archive.Key);
    }
    return false;
}

// The offset of a directory record pointer in the directory table, or -1
// when it lies outside it.
std::int64_t directory_offset(const ARCHIVE& archive, const void* directory) {
    const unsigned char* at = static_cast<const unsigned char*>(directory);
    const unsigned char* table_end = archive.Table + arc::table_block_size(archive);
    if (at < archive.DirectoryTable || at >= table_end) return -1;
    return at - archive.DirectoryTable;
}

int walk_from(ARCHIVE& archive, const void* directory) {
    const std::int64_t offset = directory_offset(archive, directory);
    if (offset < 0) return -1;
    return walk_files(archive, static_cast<std::uint64_t>(offset)) ? 0 : -1;
}

void release(ARCHIVE& archive) {
    KitFree(archive.walk_stack);
    KitFree(archive.name_index);
    std::memset(&archive, 0, sizeof archive);
}

// Undoes a failed open: closes the handles, frees what the record owns and
// clears it. Whatever was unscrambled in a caller's image has already been
// scrambled back by then.
int fail_open(ARCHIVE& archive, bool own_table, bool own_image) {
    if (archive.FileHandle) ReadOnlyFileAccessClose(archive.FileHandle);
    if (archive.ASyncOpenFileHandle) ReadOnlyFileAccessClose(archive.ASyncOpenFileHandle);
    if (own_table) KitFree(archive.Table);
    if (own_image) KitFree(archive.MemImage);
    release(archive);
    return -1;
}

// Reads exactly `size` bytes at the handle's position; false when fewer came.
bool read_exact(std::uintptr_t handle, void* data, std::uint64_t size, const unsigned char* key,
                std::int64_t position) {
    return ARC_KeyConvFileRead(data, size, handle, key, position) == size;
}

std::uint64_t file_size_of(std::uintptr_t handle) {
    ReadOnlyFileAccessSeek(handle, 0, 2);
    const std::int64_t size = ReadOnlyFileAccessTell(handle);
    ReadOnlyFileAccessSeek(handle, 0, 0);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// The common steps of both opens from a path: key, header and the table
// block, read through `handle` into a block of the record's own and checked
// whole. Returns false on any failure (the caller cleans up); `depth`
// receives the tree depth.
bool read_header_and_tables(ARCHIVE& archive, std::uintptr_t handle, const char* key_string, std::uint64_t archive_size,
                            std::uint64_t* depth) {
    unsigned char raw[magic_size];
    unsigned char plain[sizeof(ARCHIVE_HEAD)] = {};
    if (ReadOnlyFileAccessRead(raw, 1, magic_size, handle) != magic_size) return false;
    if (!choose_key(archive, key_string, raw, plain)) return false;
    const int version = version_of(plain);
    if (version > arc::newest_version) return false;
    const std::size_t header = arc::header_size(version);
    if (!read_exact(handle, plain + magic_size, header - magic_size, archive.Key, magic_size)) return false;
    set_header(archive, plain, version);
    const TableLayout layout = layout_of(archive, archive_size);
    if (!arc::header_limits_hold(layout)) return false;

    archive.Table = static_cast<unsigned char*>(KitAlloc(layout.table_block_size, __FILE__, __LINE__));
    if (!archive.Table) return false;
    ReadOnlyFileAccessSeek(handle, static_cast<std::int64_t>(layout.table_block_offset), 0);
    if (!read_exact(handle, archive.Table, layout.table_block_size, archive.Key, table_key_position(archive)))
        return false;
    if (!arc::tables_hold(layout, archive.Table, depth)) return false;
    set_table_pointers(archive);
    return true;
}

// Unscrambles a writable image in place: whole by file offset in versions 0
// to 4, else the table block (at 0); the files follow once the tables pass.
void unscramble_tables(ARCHIVE& archive, unsigned char* image, std::int64_t size) {
    if (walks_files(arc::archive_version(archive)))
        ARC_KeyConv(image + table_block_offset(archive), static_cast<std::int64_t>(arc::table_block_size(archive)), 0,
                    archive.Key);
    else
        ARC_KeyConv(image, size, 0, archive.Key);
}

}  // namespace

namespace arc {

int archive_version(const ARCHIVE& archive) { return archive.Head.Version; }

std::uint64_t data_area_offset(const ARCHIVE& archive) {
    return archive.V5Flag ? archive.HeadV5.DataAreaOffset : archive.Head.DataAreaOffset;
}

std::uint64_t table_block_size(const ARCHIVE& archive) { return archive.Head.TableBlockSize; }

void wait_for_open(ARCHIVE& archive) {
    while (archive.ASyncOpenFlag && ARC_CheckIdle(&archive) == 0) Thread_Sleep(0);
}

}  // namespace arc

int ARC_Initialize(ARCHIVE* archive) {
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

namespace arc {

int open_archive_file(ARCHIVE& archive, const char16_t* path, const char* key_string, bool& file_opened) {
    file_opened = false;
    if (is_open(archive)) return -1;
    std::memset(&archive, 0, sizeof archive);
    if (!path || !set_path(archive, path)) return fail_open(archive, false, false);
    archive.FileHandle = ReadOnlyFileAccessOpen(path, 0, 1, 0);
    if (archive.FileHandle == 0) return fail_open(archive, false, false);
    file_opened = true;
    const std::uint64_t size = file_size_of(archive.FileHandle);
    std::uint64_t depth = 0;
    if (!read_header_and_tables(archive, archive.FileHandle, key_string, size, &depth))
        return fail_open(archive, true, false);
    return 0;
}

}  // namespace arc

int ARC_OpenArchiveFromFile(ARCHIVE* archive, const char16_t* path, const char* key_string) {
    bool file_opened = false;
    return arc::open_archive_file(*archive, path, key_string, file_opened);
}

int ARC_OpenArchiveFromFileUseMem(ARCHIVE* archive, const char16_t* path, const char* key_string, int async_flag) {
    if (is_open(*archive)) return -1;
    const std::uintptr_t handle = path ? ReadOnlyFileAccessOpen(path, 0, 1, 0) : 0;
    return arc::open_archive_image(archive, handle, path, key_string, async_flag);
}

int arc::open_archive_image(ARCHIVE* archive, std::uintptr_t handle, const char16_t* path, const char* key_string,
                            int async_flag) {
    if (is_open(*archive)) {
        ReadOnlyFileAccessClose(handle);
        return -1;
    }
    std::memset(archive, 0, sizeof *archive);
    archive->ASyncOpenFileHandle = handle;
    if (handle == 0 || !path || !set_path(*archive, path)) return fail_open(*archive, false, false);
    const std::uint64_t size = file_size_of(handle);
    std::uint64_t depth = 0;
    if (size > static_cast<std::uint64_t>(INT64_MAX) ||
        !read_header_and_tables(*archive, handle, key_string, size, &depth))
        return fail_open(*archive, true, false);

    archive->MemImage = static_cast<unsigned char*>(KitAlloc(size, __FILE__, __LINE__));
    if (!archive->MemImage) return fail_open(*archive, true, false);
    ReadOnlyFileAccessSeek(handle, 0, 0);
    // Read as stored: ARC_CheckIdle unscrambles the image once the open is done.
    if (arc::read_bytes(handle, archive->MemImage, size) != size || !take_walk_stack(*archive, depth))
        return fail_open(*archive, true, true);
    archive->MemImageSize = static_cast<std::int64_t>(size);
    archive->ASyncOpenFlag = 1;
    archive->MemImageFlag = 1;
    if (async_flag == 0) arc::wait_for_open(*archive);
    return 0;
}

int ARC_CheckIdle(ARCHIVE* archive) {
    if (!archive->ASyncOpenFlag) return 1;
    if (ReadOnlyFileAccessIdleCheck(archive->ASyncOpenFileHandle) == 0) return 0;
    ReadOnlyFileAccessClose(archive->ASyncOpenFileHandle);
    archive->ASyncOpenFileHandle = 0;
    if (walks_files(arc::archive_version(*archive)))
        walk_files(*archive, 0);
    else
        ARC_KeyConv(archive->MemImage, archive->MemImageSize, 0, archive->Key);
    archive->ASyncOpenFlag = 0;
    return 1;
}

int ARC_OpenArchiveFromMem(ARCHIVE* archive, void* image, int size, int copy_flag, int read_only_flag,
                           const char* key_string, const char16_t* path) {
    const bool read_only = copy_flag == 0 && read_only_flag != 0;
    if (is_open(*archive)) return -1;
    std::memset(archive, 0, sizeof *archive);
    // Refused before a byte of the image is read or written.
    if (!image || size < static_cast<int>(magic_size) || !set_path(*archive, path))
        return fail_open(*archive, false, false);
    const unsigned char* source = static_cast<const unsigned char*>(image);

    unsigned char plain[sizeof(ARCHIVE_HEAD)] = {};
    if (!choose_key(*archive, key_string, source, plain)) return fail_open(*archive, false, false);
    const int version = version_of(plain);
    if (version > arc::newest_version) return fail_open(*archive, false, false);
    const std::size_t header = arc::header_size(version);
    if (static_cast<std::size_t>(size) < header) return fail_open(*archive, false, false);
    std::memcpy(plain + magic_size, source + magic_size, header - magic_size);
    ARC_KeyConv(plain + magic_size, static_cast<std::int64_t>(header - magic_size), magic_size, archive->Key);
    set_header(*archive, plain, version);
    const TableLayout layout = layout_of(*archive, static_cast<std::uint64_t>(size));
    if (!arc::header_limits_hold(layout)) return fail_open(*archive, false, false);
    std::uint64_t depth = 0;

    if (read_only) {
        archive->Table = static_cast<unsigned char*>(KitAlloc(layout.table_block_size, __FILE__, __LINE__));
        if (!archive->Table) return fail_open(*archive, false, false);
        std::memcpy(archive->Table, source + layout.table_block_offset, layout.table_block_size);
        ARC_KeyConv(archive->Table, static_cast<std::int64_t>(layout.table_block_size), table_key_position(*archive),
                    archive->Key);
        if (!arc::tables_hold(layout, archive->Table, &depth)) return fail_open(*archive, true, false);
        archive->MemImage = static_cast<unsigned char*>(image);
    } else {
        unsigned char* work = static_cast<unsigned char*>(image);
        if (copy_flag) {
            work = static_cast<unsigned char*>(KitAlloc(static_cast<std::size_t>(size), __FILE__, __LINE__));
            if (!work) return fail_open(*archive, false, false);
            std::memcpy(work, image, static_cast<std::size_t>(size));
            archive->SourceMemImage = image;
        }
        archive->MemImage = work;
        unscramble_tables(*archive, work, size);
        archive->Table = work + layout.table_block_offset;
        if (!arc::tables_hold(layout, archive->Table, &depth) || !take_walk_stack(*archive, depth)) {
            if (copy_flag) return fail_open(*archive, false, true);
            unscramble_tables(*archive, work, size);  // scrambles the caller's image back
            return fail_open(*archive, false, false);
        }
    }
    set_table_pointers(*archive);
    archive->MemImageFlag = 1;
    archive->UserMemImageFlag = 1;
    archive->MemImageReadOnlyFlag = read_only ? 1 : 0;
    archive->MemImageSize = size;
    archive->MemImageCopyFlag = copy_flag ? 1 : 0;
    if (!read_only && walks_files(version)) walk_files(*archive, 0);
    return 0;
}

int ARC_CloseArchive(ARCHIVE* archive) {
    if (!is_open(*archive)) return 0;
    arc::wait_for_open(*archive);
    if (archive->FileHandle) {
        ReadOnlyFileAccessClose(archive->FileHandle);
        KitFree(archive->Table);
    } else if (!archive->UserMemImageFlag) {
        KitFree(archive->Table);
        KitFree(archive->MemImage);
    } else if (archive->MemImageCopyFlag) {
        KitFree(archive->MemImage);
    } else if (archive->MemImageReadOnlyFlag) {
        KitFree(archive->Table);
    } else {
        // Files before the table block: the walk needs the plain tables.
        if (walks_files(arc::archive_version(*archive))) walk_files(*archive, 0);
        unscramble_tables(*archive, archive->MemImage, archive->MemImageSize);
    }
    release(*archive);
    return 0;
}

int ARC_Terminate(ARCHIVE* archive) {
    ARC_CloseArchive(archive);
    std::memset(archive, 0, sizeof *archive);
    return 0;
}

int ARC_DirectoryKeyConv(ARCHIVE* archive, ARCHIVE_DIRECTORY* directory) {
    if (!archive->MemImageFlag || archive->MemImageReadOnlyFlag) return -1;
    if (archive->V5Flag) return 0;
    return walk_from(*archive, directory);
}

int ARC_DirectoryKeyConvV5(ARCHIVE* archive, ARCHIVE_DIRECTORY_VER5* directory) {
    if (!archive->MemImageFlag || archive->MemImageReadOnlyFlag) return -1;
    if (!archive->V5Flag || arc::archive_version(*archive) < arc::first_v5_key_version) return 0;
    return walk_from(*archive, directory);
}
