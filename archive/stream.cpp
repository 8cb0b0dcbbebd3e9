#include "archive/stream.h"

#include <climits>
#include <cstring>

#include "archive/codec.h"
#include "archive/full_path.h"
#include "archive/lookup.h"
#include "platform/charcode.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace {

constexpr std::uint64_t most_expansion = 2732;  // 8195 bytes from a 3-byte token, rounded up

arc::FileFields fields_of(const ARCHIVE_STREAM& stream) {
    return arc::read_file_record(stream.FileRecord, arc::archive_version(*stream.Archive));
}

// The archive offset of the entry's first stored byte.
std::uint64_t stored_offset(const ARCHIVE& archive, const arc::FileFields& entry) {
    return arc::data_area_offset(archive) + entry.data_offset;
}

// The key position of stored (or content) byte `offset` of the entry: its
// archive offset in versions 0 to 4, OriginalSize + offset from version 5.
std::int64_t entry_key_position(const ARCHIVE& archive, const arc::FileFields& entry, std::uint64_t offset) {
    if (arc::archive_version(archive) < arc::first_v5_key_version)
        return static_cast<std::int64_t>(stored_offset(archive, entry) + offset);
    return arc::key_position(entry.original_size, offset);
}

void* find_record(ARCHIVE& archive, const char* path) {
    if (archive.V5Flag) return ARC_GetFileHeaderV5(&archive, path);
    return ARC_GetFileHeader(&archive, path);
}

int fail_stream(ARCHIVE_STREAM* stream) {
    KitFree(stream->DecodedData);
    KitFree(stream->CompressedData);
    std::memset(stream, 0, sizeof *stream);
    return -1;
}

// Reads `size` stored bytes at archive offset `offset` through the archive's
// own handle, as they lie in the file; the bytes delivered.
std::uint64_t read_stored(const ARCHIVE& archive, void* buffer, std::uint64_t size, std::uint64_t offset) {
    return platform::read_file_at(archive.FileHandle, buffer, size, static_cast<std::int64_t>(offset));
}

enum class Decoding {
    decoded,    // DecodedData holds the entry
    cut_short,  // its stored bytes end past the end of the file: no buffer is held
    failed,     // a broken stream, or no memory
};

// Gets the entry's stored bytes, plain, into CompressedData (or points at
// them inside a writable image) and decodes them into DecodedData. The LZ
// header must agree with the record: a stream of 9 to StoredSize bytes that
// decodes to exactly OriginalSize bytes.
Decoding decode_entry(ARCHIVE_STREAM& stream, const arc::FileFields& entry) {
    ARCHIVE& archive = *stream.Archive;
    if (entry.original_size > static_cast<std::uint64_t>(INT32_MAX)) return Decoding::failed;  // beyond the codec
    // No stream expands more than a token of 3 bytes to 8195: a larger claim
    // is damage, refused before its buffer is allocated.
    if (entry.original_size / most_expansion > entry.stored_size) return Decoding::failed;
    const std::size_t decoded_size = static_cast<std::size_t>(entry.original_size);
    const std::size_t stored_size = static_cast<std::size_t>(entry.stored_size);
    stream.DecodedData = static_cast<unsigned char*>(KitAlloc(decoded_size, __FILE__, __LINE__));
    if (!stream.DecodedData) return Decoding::failed;
    const std::uint64_t offset = stored_offset(archive, entry);
    const unsigned char* source = nullptr;
    if (archive.MemImageFlag && !archive.MemImageReadOnlyFlag) {
        source = archive.MemImage + offset;
    } else {
        stream.CompressedData = static_cast<unsigned char*>(KitAlloc(stored_size, __FILE__, __LINE__));
        if (!stream.CompressedData) return Decoding::failed;
        if (archive.MemImageFlag) {
            std::memcpy(stream.CompressedData, archive.MemImage + offset, stored_size);
            ARC_KeyConv(stream.CompressedData, static_cast<std::int64_t>(stored_size),
                        entry_key_position(archive, entry, 0), archive.Key);
        } else {
            if (read_stored(archive, stream.CompressedData, stored_size, offset) != stored_size) {
                KitFree(stream.DecodedData);
                KitFree(stream.CompressedData);
                stream.DecodedData = nullptr;
                stream.CompressedData = nullptr;
                return Decoding::cut_short;
            }
            ARC_KeyConv(stream.CompressedData, static_cast<std::int64_t>(stored_size),
                        entry_key_position(archive, entry, 0), archive.Key);
        }
        source = stream.CompressedData;
    }
    const int decoded = arc::decode(source, stored_size, stream.DecodedData, decoded_size);
    KitFree(stream.CompressedData);
    stream.CompressedData = nullptr;
    const bool whole = decoded != arc::codec_failure && static_cast<std::size_t>(decoded) == decoded_size;
    return whole ? Decoding::decoded : Decoding::failed;
}

void wait_for_stream(ARCHIVE_STREAM* stream) {
    if (!stream->ASyncReadFlag) return;
    while (stream->ASyncState != 0 && ARC_STREAM_IdleCheck(stream) == 0) Thread_Sleep(1);
}

// Saturating signed addition: seek targets never wrap.
std::int64_t add_saturated(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

}  // namespace

int ARC_STREAM_Initialize(ARCHIVE_STREAM* stream, ARCHIVE* archive, const char* path, int async_flag) {
    arc::wait_for_open(*archive);
    std::memset(stream, 0, sizeof *stream);
    stream->Archive = archive;
    stream->ASyncReadFlag = async_flag ? 1 : 0;
    stream->FileRecord = find_record(*archive, path);
    if (!stream->FileRecord) return fail_stream(stream);
    const arc::FileFields entry = fields_of(*stream);
    // Compressed entries are decoded whole here, asynchronous or not: a
    // damaged stream then fails the open instead of a later read. One whose
    // bytes the file no longer holds (cut short since the archive was
    // opened) is there all the same: it opens, and reads as a file cut
    // short, giving nothing. A failed open would read as an entry the
    // archive lacks, and send the caller to a loose file, or to "missing".
    if (entry.compressed && decode_entry(*stream, entry) == Decoding::failed) return fail_stream(stream);
    return 0;
}

int ARC_STREAM_Terminate(ARCHIVE_STREAM* stream) {
    wait_for_stream(stream);
    KitFree(stream->DecodedData);
    KitFree(stream->CompressedData);
    std::memset(stream, 0, sizeof *stream);
    return 0;
}

std::uint32_t ARC_STREAM_Read(ARCHIVE_STREAM* stream, void* buffer, std::uint32_t size) {
    wait_for_stream(stream);
    if (stream->EofFlag) return 0;
    ARCHIVE& archive = *stream->Archive;
    const arc::FileFields entry = fields_of(*stream);
    const std::uint64_t position = static_cast<std::uint64_t>(stream->ReadPosition);
    if (position == entry.original_size) {
        stream->EofFlag = 1;
        return 0;
    }
    const std::uint64_t left = entry.original_size - position;
    const std::uint32_t wanted = left < size ? static_cast<std::uint32_t>(left) : size;
    std::uint32_t count = wanted;
    if (count == 0) {
        // A read of no bytes before the end: nothing to deliver (the buffer
        // may even be null).
    } else if (stream->DecodedData) {
        std::memcpy(buffer, stream->DecodedData + position, count);
    } else if (entry.compressed) {
        count = 0;  // cut short under its open: none of its bytes could be had
    } else if (archive.MemImageFlag) {
        std::memcpy(buffer, archive.MemImage + stored_offset(archive, entry) + position, count);
        if (archive.MemImageReadOnlyFlag)
            ARC_KeyConv(buffer, count, entry_key_position(archive, entry, position), archive.Key);
    } else {
        const std::uint64_t offset = stored_offset(archive, entry) + position;
        count = static_cast<std::uint32_t>(read_stored(archive, buffer, count, offset));
        if (stream->ASyncReadFlag) {
            stream->PendingFileOffset = static_cast<std::int64_t>(offset);
            stream->PendingBuffer = buffer;
            stream->PendingSize = count;
            stream->ASyncState = 2;
        } else {
            ARC_KeyConv(buffer, count, entry_key_position(archive, entry, position), archive.Key);
        }
    }
    stream->ReadPosition += count;
    // Fewer bytes than were there to read: the file was cut short under the
    // open entry, and what is gone never comes. The stream ends where its
    // bytes did, so a loop that reads until the end flag ends too.
    stream->EofFlag = count < wanted ? 1 : 0;
    return count;
}

int ARC_STREAM_Seek(ARCHIVE_STREAM* stream, std::int64_t offset, int origin) {
    wait_for_stream(stream);
    const std::int64_t size = ARC_STREAM_Size(stream);
    const std::int64_t base = origin == 1 ? stream->ReadPosition : origin == 2 ? size : 0;
    std::int64_t target = add_saturated(base, offset);
    if (target > size) target = size;
    if (target < 0) target = 0;
    stream->ReadPosition = target;
    stream->EofFlag = 0;
    return 0;
}

std::int64_t ARC_STREAM_Tell(ARCHIVE_STREAM* stream) {
    wait_for_stream(stream);
    return stream->ReadPosition;
}

int ARC_STREAM_Eof(ARCHIVE_STREAM* stream) {
    wait_for_stream(stream);
    return stream->EofFlag ? -1 : 0;
}

int ARC_STREAM_IdleCheck(ARCHIVE_STREAM* stream) {
    if (!stream->ASyncReadFlag || stream->ASyncState == 0) return 1;
    if (ReadOnlyFileAccessIdleCheck(stream->Archive->FileHandle) == 0) return 0;
    ARCHIVE& archive = *stream->Archive;
    const arc::FileFields entry = fields_of(*stream);
    const std::uint64_t first = static_cast<std::uint64_t>(stream->PendingFileOffset) - stored_offset(archive, entry);
    ARC_KeyConv(stream->PendingBuffer, stream->PendingSize, entry_key_position(archive, entry, first), archive.Key);
    stream->ASyncState = 0;
    return 1;
}

std::int64_t ARC_STREAM_Size(ARCHIVE_STREAM* stream) {
    return static_cast<std::int64_t>(fields_of(*stream).original_size);
}

int ARC_GetFileInfo(ARCHIVE* archive, int char_code_format, const char* path, int* position, int* size) {
    char converted[arc::converted_path_bytes];
    const char* name = path;
    if (char_code_format != archive->CharCodeFormat) {
        if (ConvString(path, char_code_format, converted, sizeof converted, archive->CharCodeFormat) < 0) return -1;
        name = converted;
    }
    arc::wait_for_open(*archive);
    const void* record = find_record(*archive, name);
    if (!record) return -1;
    const arc::FileFields entry = arc::read_file_record(record, arc::archive_version(*archive));
    const std::uint64_t offset = stored_offset(*archive, entry);
    if (offset > static_cast<std::uint64_t>(INT_MAX) || entry.original_size > static_cast<std::uint64_t>(INT_MAX))
        return -1;
    if (position) *position = static_cast<int>(offset);
    if (size) *size = static_cast<int>(entry.original_size);
    return 0;
}

void* ARC_GetFileImage(ARCHIVE* archive) {
    arc::wait_for_open(*archive);
    return archive->MemImageFlag ? archive->MemImage : nullptr;
}
