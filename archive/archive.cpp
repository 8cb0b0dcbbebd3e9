#include "archive/archive.h"

#include <cstring>

#include "archive/key_values.h"
#include "archive/tree_walk.h"
#include "archive/validate.h"
#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace {

using arc::OpenResult;
using arc::TableLayout;

constexpr std::size_t magic_size = 4;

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

// Keeps the path of a file to open, refusing one that would have to be cut
// (a cut path could name another file).
bool keep_path(ARCHIVE& archive, const char16_t* path) {
    return _WCSCPY_S(archive.FilePath, sizeof archive.FilePath, path) == 0;
}

// Keeps the label of a memory image, cut to what FilePath holds: no file is
// ever opened by it, so a cut names nothing else (and the copy never splits
// a surrogate pair).
void keep_label(ARCHIVE& archive, const char16_t* label) {
    if (label) _WCSCPY_S(archive.FilePath, sizeof archive.FilePath, label);
}

bool walks_files(int version) { return version >= arc::first_v5_key_version; }

std::uint64_t directory_table_bytes(const ARCHIVE& archive) {
    return arc::table_block_size(archive) - directory_table_offset(archive);
}

// Takes the walk's block for an image whose files are unscrambled file by
// file: `depth` frames (the validator gave the depth of the tree), then the
// reached set of the directory table.
bool take_walk_stack(ARCHIVE& archive, std::uint64_t depth) {
    if (!walks_files(arc::archive_version(archive))) return true;
    const std::uint64_t bytes = depth * sizeof(arc::WalkFrame) + arc::reached_set_bytes(directory_table_bytes(archive));
    archive.walk_stack = KitAlloc(bytes, __FILE__, __LINE__);
    archive.walk_stack_frames = depth;
    return archive.walk_stack != nullptr;
}

// The tree walk's visitor that XORs the stored bytes of every file below the
// directory at `target` (offset in the directory table) and stops once that
// directory is walked whole.
class FileScramble {
public:
    FileScramble(ARCHIVE& archive, std::uint64_t target)
        : archive_(archive), data_area_(arc::data_area_offset(archive)), target_(target) {}

    bool entry(const arc::FileFields& entry) {
        // An entry with no stored bytes has nothing to unscramble, and its
        // offset may lie past the image (the data area itself may).
        if (inside_ == 0 || entry.is_directory() || entry.original_size == 0 || entry.stored_size == 0) return true;
        ARC_KeyConv(archive_.MemImage + data_area_ + entry.data_offset, static_cast<std::int64_t>(entry.stored_size),
                    arc::key_position(entry.original_size, 0), archive_.Key);
        return true;
    }
    void enter(std::uint64_t offset, std::uint64_t depth) {
        if (inside_ == 0 && offset == target_) inside_ = depth;
    }
    bool stop_after(std::uint64_t depth) const { return depth == inside_; }

private:
    ARCHIVE& archive_;
    std::uint64_t data_area_;
    std::uint64_t target_;
    std::uint64_t inside_ = 0;  // the level at which the target was entered
};

// XORs the stored bytes of every file below the directory at `target`,
// walking from the root in the record's own block so that only directories
// of the validated tree are ever read, and no memory is needed. False when
// `target` is not a directory of the tree.
bool walk_files(ARCHIVE& archive, std::uint64_t target) {
    if (!archive.walk_stack) return false;
    const arc::TreeTables tables =
        arc::tree_tables(layout_of(archive, static_cast<std::uint64_t>(archive.MemImageSize)), archive.Table);
    arc::WalkFrame* frames = static_cast<arc::WalkFrame*>(archive.walk_stack);
    arc::FrameStack stack(frames, archive.walk_stack_frames);
    arc::ReachedSet reached(reinterpret_cast<unsigned char*>(frames + archive.walk_stack_frames),
                            tables.directory_bytes);
    FileScramble scramble(archive, target);
    return arc::walk_tree(tables, stack, reached, scramble) == arc::WalkEnd::stopped;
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

// A writable caller's image, unscrambled in place until the close.
bool in_place(const ARCHIVE& archive) {
    return archive.UserMemImageFlag && !archive.MemImageCopyFlag && !archive.MemImageReadOnlyFlag;
}

// Closes the record's handles and frees the blocks its mode gives it: the
// table block unless it lies inside a private copy or a caller's image, the
// image unless it is the caller's.
void free_owned(ARCHIVE& archive) {
    if (archive.FileHandle) ReadOnlyFileAccessClose(archive.FileHandle);
    if (archive.ASyncOpenFileHandle) ReadOnlyFileAccessClose(archive.ASyncOpenFileHandle);
    if (!archive.UserMemImageFlag) {
        KitFree(archive.Table);
        KitFree(archive.MemImage);
    } else if (archive.MemImageCopyFlag) {
        KitFree(archive.MemImage);
    } else if (archive.MemImageReadOnlyFlag) {
        KitFree(archive.Table);
    }
}

void release(ARCHIVE& archive) {
    KitFree(archive.walk_stack);
    KitFree(archive.name_index);
    std::memset(&archive, 0, sizeof archive);
}

// Runs one open on a closed record. A failed open leaves the record cleared,
// with its handles closed and its blocks freed; whatever it unscrambled in a
// caller's image it has scrambled back by then.
template <class Open>
OpenResult open_closed(ARCHIVE& archive, Open open) {
    if (is_open(archive)) return OpenResult::already_open;
    std::memset(&archive, 0, sizeof archive);
    const OpenResult result = open();
    if (result != OpenResult::opened) {
        free_owned(archive);
        release(archive);
    }
    return result;
}

// Whether the record is open already; `handle`, which the open would have
// taken over, is then closed.
bool open_already(const ARCHIVE& archive, std::uintptr_t handle) {
    if (!is_open(archive)) return false;
    if (handle) ReadOnlyFileAccessClose(handle);
    return true;
}

int status_of(OpenResult result) { return result == OpenResult::opened ? 0 : -1; }

OpenResult result_of(arc::TablesCheck check) {
    switch (check) {
        case arc::TablesCheck::hold:
            return OpenResult::opened;
        case arc::TablesCheck::no_memory:
            return OpenResult::no_memory;
        case arc::TablesCheck::broken:
            break;
    }
    return OpenResult::damaged;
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
// whole. `depth` receives the tree depth.
OpenResult read_header_and_tables(ARCHIVE& archive, std::uintptr_t handle, const char* key_string,
                                  std::uint64_t archive_size, std::uint64_t* depth) {
    unsigned char raw[magic_size];
    unsigned char plain[sizeof(ARCHIVE_HEAD)] = {};
    if (ReadOnlyFileAccessRead(raw, 1, magic_size, handle) != magic_size) return OpenResult::not_an_archive;
    if (!choose_key(archive, key_string, raw, plain)) return OpenResult::not_an_archive;
    const int version = version_of(plain);
    if (version > arc::newest_version) return OpenResult::not_an_archive;
    const std::size_t header = arc::header_size(version);
    if (!read_exact(handle, plain + magic_size, header - magic_size, archive.Key, magic_size))
        return OpenResult::damaged;
    set_header(archive, plain, version);
    const TableLayout layout = layout_of(archive, archive_size);
    if (!arc::header_limits_hold(layout)) return OpenResult::damaged;

    archive.Table = static_cast<unsigned char*>(KitAlloc(layout.table_block_size, __FILE__, __LINE__));
    if (!archive.Table) return OpenResult::no_memory;
    ReadOnlyFileAccessSeek(handle, static_cast<std::int64_t>(layout.table_block_offset), 0);
    if (!read_exact(handle, archive.Table, layout.table_block_size, archive.Key, table_key_position(archive)))
        return OpenResult::damaged;
    const OpenResult checked = result_of(arc::check_tables(layout, archive.Table, depth));
    if (checked == OpenResult::opened) set_table_pointers(archive);
    return checked;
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

// Over `handle`, open on the file at `path` (0: it did not open), which the
// record takes over at once: a failed open closes it with the record.
OpenResult open_file_handle(ARCHIVE& archive, std::uintptr_t handle, const char16_t* path, const char* key_string) {
    archive.FileHandle = handle;
    if (!path || !keep_path(archive, path)) return OpenResult::bad_path;
    if (handle == 0) return OpenResult::cannot_open;
    std::uint64_t depth = 0;
    return read_header_and_tables(archive, handle, key_string, file_size_of(handle), &depth);
}

// Over `handle`, open on the file at `path` (0: it did not open), which the
// record takes over at once: a failed open closes it with the record.
OpenResult open_whole_file(ARCHIVE& archive, std::uintptr_t handle, const char16_t* path, const char* key_string,
                           int async_flag) {
    archive.ASyncOpenFileHandle = handle;
    if (!path || !keep_path(archive, path)) return OpenResult::bad_path;
    if (handle == 0) return OpenResult::cannot_open;
    const std::uint64_t size = file_size_of(handle);
    std::uint64_t depth = 0;
    const OpenResult tables = read_header_and_tables(archive, handle, key_string, size, &depth);
    if (tables != OpenResult::opened) return tables;

    archive.MemImage = static_cast<unsigned char*>(KitAlloc(size, __FILE__, __LINE__));
    if (!archive.MemImage) return OpenResult::no_memory;
    ReadOnlyFileAccessSeek(handle, 0, 0);
    // Read as stored: ARC_CheckIdle unscrambles the image once the open is done.
    if (arc::read_bytes(handle, archive.MemImage, size) != size) return OpenResult::damaged;
    if (!take_walk_stack(archive, depth)) return OpenResult::no_memory;
    archive.MemImageSize = static_cast<std::int64_t>(size);
    archive.ASyncOpenFlag = 1;
    archive.MemImageFlag = 1;
    if (async_flag == 0) arc::wait_for_open(archive);
    return OpenResult::opened;
}

// A read-only image: the table block is copied into a block of the record's
// own and unscrambled there; the image is never written.
OpenResult copy_tables(ARCHIVE& archive, const unsigned char* image, const TableLayout& layout, std::uint64_t* depth) {
    archive.Table = static_cast<unsigned char*>(KitAlloc(layout.table_block_size, __FILE__, __LINE__));
    if (!archive.Table) return OpenResult::no_memory;
    std::memcpy(archive.Table, image + layout.table_block_offset, layout.table_block_size);
    ARC_KeyConv(archive.Table, static_cast<std::int64_t>(layout.table_block_size), table_key_position(archive),
                archive.Key);
    return result_of(arc::check_tables(layout, archive.Table, depth));
}

// A writable image (a private copy, or the caller's in place): the tables
// are unscrambled where they lie. A caller's image that fails is scrambled
// back before the failure returns.
OpenResult unscramble_image_tables(ARCHIVE& archive, unsigned char* image, std::int64_t size, const TableLayout& layout,
                                   std::uint64_t* depth) {
    unsigned char* work = image;
    if (archive.MemImageCopyFlag) {
        work = static_cast<unsigned char*>(KitAlloc(static_cast<std::size_t>(size), __FILE__, __LINE__));
        if (!work) return OpenResult::no_memory;
        std::memcpy(work, image, static_cast<std::size_t>(size));
        archive.SourceMemImage = image;
    }
    archive.MemImage = work;
    unscramble_tables(archive, work, size);
    archive.Table = work + layout.table_block_offset;
    OpenResult result = result_of(arc::check_tables(layout, archive.Table, depth));
    if (result == OpenResult::opened && !take_walk_stack(archive, *depth)) result = OpenResult::no_memory;
    if (result != OpenResult::opened && !archive.MemImageCopyFlag) unscramble_tables(archive, work, size);
    return result;
}

OpenResult open_image(ARCHIVE& archive, void* image, int size, int copy_flag, int read_only_flag,
                      const char* key_string, const char16_t* label) {
    const bool read_only = copy_flag == 0 && read_only_flag != 0;
    archive.UserMemImageFlag = 1;
    archive.MemImageCopyFlag = copy_flag ? 1 : 0;
    archive.MemImageReadOnlyFlag = read_only ? 1 : 0;
    keep_label(archive, label);
    // Refused before a byte of the image is read or written.
    if (!image || size < static_cast<int>(magic_size)) return OpenResult::not_an_archive;
    const unsigned char* source = static_cast<const unsigned char*>(image);

    unsigned char plain[sizeof(ARCHIVE_HEAD)] = {};
    if (!choose_key(archive, key_string, source, plain)) return OpenResult::not_an_archive;
    const int version = version_of(plain);
    if (version > arc::newest_version) return OpenResult::not_an_archive;
    const std::size_t header = arc::header_size(version);
    if (static_cast<std::size_t>(size) < header) return OpenResult::damaged;
    std::memcpy(plain + magic_size, source + magic_size, header - magic_size);
    ARC_KeyConv(plain + magic_size, static_cast<std::int64_t>(header - magic_size), magic_size, archive.Key);
    set_header(archive, plain, version);
    const TableLayout layout = layout_of(archive, static_cast<std::uint64_t>(size));
    if (!arc::header_limits_hold(layout)) return OpenResult::damaged;

    std::uint64_t depth = 0;
    const OpenResult tables =
        read_only ? copy_tables(archive, source, layout, &depth)
                  : unscramble_image_tables(archive, static_cast<unsigned char*>(image), size, layout, &depth);
    if (tables != OpenResult::opened) return tables;
    if (read_only) archive.MemImage = static_cast<unsigned char*>(image);
    set_table_pointers(archive);
    archive.MemImageFlag = 1;
    archive.MemImageSize = size;
    if (!read_only && walks_files(version)) walk_files(archive, 0);
    return OpenResult::opened;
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

OpenResult open_archive_file(ARCHIVE& archive, const char16_t* path, const char* key_string) {
    if (is_open(archive)) return OpenResult::already_open;
    return open_archive_handle(archive, path ? ReadOnlyFileAccessOpen(path, 0, 1, 0) : 0, path, key_string);
}

OpenResult open_archive_handle(ARCHIVE& archive, std::uintptr_t handle, const char16_t* path, const char* key_string) {
    if (open_already(archive, handle)) return OpenResult::already_open;
    return open_closed(archive, [&] { return open_file_handle(archive, handle, path, key_string); });
}

}  // namespace arc

int ARC_OpenArchiveFromFile(ARCHIVE* archive, const char16_t* path, const char* key_string) {
    return status_of(arc::open_archive_file(*archive, path, key_string));
}

int ARC_OpenArchiveFromFileUseMem(ARCHIVE* archive, const char16_t* path, const char* key_string, int async_flag) {
    if (is_open(*archive)) return -1;
    const std::uintptr_t handle = path ? ReadOnlyFileAccessOpen(path, 0, 1, 0) : 0;
    return status_of(arc::open_archive_image(archive, handle, path, key_string, async_flag));
}

OpenResult arc::open_archive_image(ARCHIVE* archive, std::uintptr_t handle, const char16_t* path,
                                   const char* key_string, int async_flag) {
    if (open_already(*archive, handle)) return OpenResult::already_open;
    return open_closed(*archive, [&] { return open_whole_file(*archive, handle, path, key_string, async_flag); });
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
    return status_of(open_closed(
        *archive, [&] { return open_image(*archive, image, size, copy_flag, read_only_flag, key_string, path); }));
}

int ARC_CloseArchive(ARCHIVE* archive) {
    if (!is_open(*archive)) return 0;
    arc::wait_for_open(*archive);
    if (in_place(*archive)) {
        // Files before the table block: the walk needs the plain tables.
        if (walks_files(arc::archive_version(*archive))) walk_files(*archive, 0);
        unscramble_tables(*archive, archive->MemImage, archive->MemImageSize);
    }
    free_owned(*archive);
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
