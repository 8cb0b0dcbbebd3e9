// The archive object: one open archive (`ARCHIVE`) and the operations that
// open and close it, on disk, read whole into memory, or over a caller's
// memory image (a private copy, read-only, or unscrambled in place).
//
// Contract
// - Every open chooses the key (the one derived from the key string, else the
//   fallback key), reads the header and the table block, and runs one
//   validator over the whole tree before anything walks, looks up or reads:
//   an archive that breaks a limit of the format (archive/FORMAT.md) fails
//   the open. Everything after the open may trust the tables.
// - A failed open returns -1, holds no handle and no block of its own, and
//   leaves a caller's memory image exactly as it was (bytes unscrambled in
//   place are scrambled back). The record is then cleared.
// - Ownership: the record owns its file handle, its own table block, its
//   whole-file image and its private copy. A caller's image stays the
//   caller's; it must outlive the record. While an in-place image is open its
//   file bytes (and, for versions 0 to 4, every byte) are plain; the close
//   scrambles it back.
// - The record holds no pointer into itself, so it may be moved as bytes.
// - Threads: no lock; a record is used by one thread at a time.
// - Allocation goes through KitAlloc / KitFree only.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "archive/full_path.h"
#include "archive/key.h"

// FilePath holds any path the directory layer can name an archive by (a
// full path: 1535 units and the terminator), so that no archive the walk
// finds is refused for its name's length.
constexpr int ARC_FILE_PATH_UNITS = static_cast<int>(arc::full_path_units);

struct ARCHIVE {
    int V5Flag;  // 1: versions 0 to 5 (32-bit layout); 0: version 6
    union {
        ARCHIVE_HEAD Head;         // unscrambled header; versions 0 to 3 carry CodePage 932
        ARCHIVE_HEAD_VER5 HeadV5;  // the same storage, read with the 32-bit layout
    };
    int CharCodeFormat;
    std::uintptr_t FileHandle;
    unsigned char* MemImage;
    unsigned char* Table;
    unsigned char* FileTable;
    unsigned char* DirectoryTable;
    unsigned char* NameTable;
    unsigned char* CurrentDirectory;
    char16_t FilePath[ARC_FILE_PATH_UNITS];
    unsigned char Key[ARC_KEY_SIZE];
    int MemImageFlag;
    int UserMemImageFlag;
    std::int64_t MemImageSize;
    int MemImageCopyFlag;
    int MemImageReadOnlyFlag;
    void* SourceMemImage;
    int ASyncOpenFlag;
    std::uintptr_t ASyncOpenFileHandle;
    // Our own: the stack of the in-place directory walk of a writable
    // version 5 or 6 image, one frame per level of the tree, held from the
    // open to the close so that the close never needs memory to scramble an
    // image back. Null otherwise.
    void* walk_stack;
    std::uint64_t walk_stack_frames;
    // Our own: the name index of one large directory (archive/lookup.h), a
    // KitAlloc block of `name_index_slots` slots, for the directory record
    // `name_index_directory`; null when none was built. `last_scanned` is
    // the large directory last scanned without an index.
    std::uint32_t* name_index;
    std::uint64_t name_index_slots;
    const unsigned char* name_index_directory;
    const unsigned char* last_scanned;
};

// Clears the record (closed). 0.
int ARC_Initialize(ARCHIVE* archive);

// Opens the archive file at `path` (UTF-16, at most 1535 units; a longer one
// is refused rather than cut) with the key from `key_string` (NULL: none).
// Reads the header and table block only. 0, or -1 (record already open, no
// such file, not an archive, damaged, short read, no memory).
int ARC_OpenArchiveFromFile(ARCHIVE* archive, const char16_t* path, const char* key_string);

// Reads the whole archive file into memory. With `async_flag` 0 the open is
// complete on return; otherwise the in-place unscramble is left to the first
// ARC_CheckIdle (every later operation calls it). 0 or -1.
int ARC_OpenArchiveFromFileUseMem(ARCHIVE* archive, const char16_t* path, const char* key_string, int async_flag);

// Opens the archive held in `image` of `size` bytes. `copy_flag`: work on a
// private copy (read-only flag ignored); `read_only_flag`: never write the
// image; neither: unscramble it in place until the close. `path` (NULL for
// none) is only a label kept in FilePath: no file is opened by it, so a
// longer one is cut to its first 1535 units (one fewer where the cut would
// split a surrogate pair). A negative size or one below the header is
// refused before any byte of the image is touched. 0 or -1.
int ARC_OpenArchiveFromMem(ARCHIVE* archive, void* image, int size, int copy_flag, int read_only_flag,
                           const char* key_string, const char16_t* path);

// Finishes a pending whole-file open. 1 when none is pending or it has just
// been finished, 0 while the read is still busy.
int ARC_CheckIdle(ARCHIVE* archive);

// Undoes the open (an in-place image is scrambled back) and clears the
// record. 0, also for a closed record.
int ARC_CloseArchive(ARCHIVE* archive);

// ARC_CloseArchive, then clears the record. 0.
int ARC_Terminate(ARCHIVE* archive);

// XORs in place, in the memory image, the stored bytes of every file below
// `directory` (a version-6 directory record of the archive's tree), each at
// key position OriginalSize. Iterative. -1 when the archive is not held in
// memory, is a read-only image (never written), or `directory` is not a
// directory of its tree; 0 otherwise (without effect for versions 0 to 5).
int ARC_DirectoryKeyConv(ARCHIVE* archive, ARCHIVE_DIRECTORY* directory);

// The same for the version 0-5 layout; without effect below version 5 (whose
// images are scrambled whole by file offset) and for version 6.
int ARC_DirectoryKeyConvV5(ARCHIVE* archive, ARCHIVE_DIRECTORY_VER5* directory);

namespace arc {

// The header's version, and its fields widened to 64 bits, for either layout.
int archive_version(const ARCHIVE& archive);
std::uint64_t data_area_offset(const ARCHIVE& archive);
std::uint64_t table_block_size(const ARCHIVE& archive);

// Waits (0 ms sleeps) until a pending whole-file open is finished.
void wait_for_open(ARCHIVE& archive);

// Why an open failed; the public opens above return -1 for every reason.
enum class OpenResult {
    opened,
    already_open,    // the record holds an open archive, left as it was
    bad_path,        // no path, or one too long to keep whole
    cannot_open,     // the file could not be opened (not there, not a regular file, not allowed)
    not_an_archive,  // too short for the magic, no key makes the magic read, or a version above 6
    damaged,         // shorter than its header says, or it breaks a limit of the format
    no_memory,       // a block could not be allocated
};

// ARC_OpenArchiveFromFile, saying why it failed: not_an_archive or damaged
// is a file that is there but that the reader refuses.
OpenResult open_archive_file(ARCHIVE& archive, const char16_t* path, const char* key_string);

// ARC_OpenArchiveFromFile over `handle`, a plain-file handle already open on
// the archive file at `path` (0: none), so that not a byte is read before
// the caller has judged the file it opened: the header, the table block and
// later every entry come through that handle. `path` is kept in FilePath as
// the name the file was opened by. The record takes the handle over: it is
// closed with the record, or at once when the open fails (also when the
// record was already open). Says why it failed, as open_archive_file does.
OpenResult open_archive_handle(ARCHIVE& archive, std::uintptr_t handle, const char16_t* path, const char* key_string);

// ARC_OpenArchiveFromFileUseMem over `handle`, a plain-file handle already
// open on the archive file at `path` (0: none), so that the bytes read are
// those of the file the caller opened (and checked) itself. The record takes
// the handle over: it is closed once the read is finished or the open fails
// (also when the record was already open). Says why it failed, as
// open_archive_file does.
OpenResult open_archive_image(ARCHIVE* archive, std::uintptr_t handle, const char16_t* path, const char* key_string,
                              int async_flag);

}  // namespace arc
