// The archive file stream: one file of an open archive read as a byte stream
// with a position, plus two archive-level queries (where a file lies, and the
// archive's memory image).
//
// Contract
// - A compressed entry is read, unscrambled and decoded whole when it is
//   opened, asynchronous or not, and checked against its record (a stream of
//   9 to StoredSize bytes that decodes to exactly OriginalSize bytes, and no
//   more than a stream of that size can hold); a stream that breaks this
//   fails the open, so no Read ever meets a broken stream. Asynchronous
//   streams therefore only defer the unscramble of a Read from disk
//   (ASyncState 2); state 1 never arises. A compressed entry whose stored
//   bytes the file no longer holds (the archive cut short since it was
//   opened) is not broken but cut: it opens, and reads as a file cut short
//   (below) that gives nothing, not as an entry the archive lacks. An
//   uncompressed entry is read and unscrambled piece by piece, each piece at
//   the key position of its first content byte.
// - Read reports, and advances by, the bytes actually delivered: a file cut
//   short gives fewer bytes, never stale ones. A Read at the end gives 0.
//   A Read that finds the entry's bytes gone (the archive file cut short
//   under the open entry, stored or compressed) delivers what is still
//   there and ends the stream: the end flag is raised at once, Tell gives
//   the bytes read, and every later Read gives 0 until a Seek.
// - Seek never fails: the target saturates in 64 bits, is clamped to the
//   size, then to 0.
// - Archives on disk are read through the archive's own file handle, with
//   reads at an offset that leave the handle's position alone: every entry
//   comes from the very file that was opened (and checked) as the archive,
//   whatever has since been put under its name, and a stream opens nothing.
// - Ownership: the record lives in the caller's storage; it owns its decoded
//   buffer and borrows the archive's file handle. The archive must stay open
//   while the stream is.
// - Threads: no lock. One stream is used by one thread at a time; streams of
//   one archive may run on different threads (a read-only image is never
//   written). ARC_STREAM_Initialize and ARC_GetFileInfo look paths up and so
//   must not overlap another lookup on the same archive.
#pragma once

#include <cstdint>

#include "archive/archive.h"

struct ARCHIVE_STREAM {
    ARCHIVE* Archive;
    void* FileRecord;  // ARCHIVE_FILEHEAD (version 6) or ARCHIVE_FILEHEAD_VER5
    unsigned char* DecodedData;
    unsigned char* CompressedData;
    int EofFlag;
    std::int64_t ReadPosition;
    int ASyncReadFlag;
    int ASyncState;  // 0 idle, 1 compressed bytes pending, 2 a Read's bytes pending
    std::int64_t PendingFileOffset;
    void* PendingBuffer;
    std::int64_t PendingSize;
};

// Opens the file at `path` (archive code page, from the archive's current
// directory) of `archive`. `async_flag` 1 defers the unscramble
// of a Read from disk to the next operation. 0, or -1 (no such file, damaged
// entry, no memory) with nothing held.
int ARC_STREAM_Initialize(ARCHIVE_STREAM* stream, ARCHIVE* archive, const char* path, int async_flag);

// Finishes a pending read, releases the buffers, clears the record. 0.
int ARC_STREAM_Terminate(ARCHIVE_STREAM* stream);

// Copies up to `size` bytes from the read position into `buffer`; returns the
// number delivered (0 at the end, which raises the end flag; fewer than were
// left, the entry cut short, also raises it).
std::uint32_t ARC_STREAM_Read(ARCHIVE_STREAM* stream, void* buffer, std::uint32_t size);

// Moves the read position: origin 1 from the current one, 2 from the end,
// any other from the start. Clears the end flag. Always 0.
int ARC_STREAM_Seek(ARCHIVE_STREAM* stream, std::int64_t offset, int origin);

std::int64_t ARC_STREAM_Tell(ARCHIVE_STREAM* stream);

// -1 after a Read found the end (or the entry cut short), else 0.
int ARC_STREAM_Eof(ARCHIVE_STREAM* stream);

// 1 when no read is pending (finishing one whose platform read is done), 0
// while one is in progress.
int ARC_STREAM_IdleCheck(ARCHIVE_STREAM* stream);

// The file's size (OriginalSize), without waiting.
std::int64_t ARC_STREAM_Size(ARCHIVE_STREAM* stream);

// Whether `archive` holds a file at `path` (given in `char_code_format`):
// 0 and, when given, the offset of its stored bytes in the archive and its
// OriginalSize; -1 (not found, or a value that does not fit an int) with
// neither output written.
int ARC_GetFileInfo(ARCHIVE* archive, int char_code_format, const char* path, int* position, int* size);

// The archive's memory image when it is held in memory, else NULL.
void* ARC_GetFileImage(ARCHIVE* archive);
