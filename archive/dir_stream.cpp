// The directory layer's stream operations (thin dispatchers to the archive
// file stream or the plain file), the current directory, and LoadFile.
#include <cstdint>
#include <limits>

#include "archive/dir.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace {

constexpr std::uint32_t empty_slot_read = 0xFFFFFFFFu;

// Waits (1 ms sleeps) until a pending asynchronous read of the stream is done.
void wait_idle(ARCHIVE_STREAM& stream) {
    while (ARC_STREAM_IdleCheck(&stream) == 0) Thread_Sleep(1);
}

}  // namespace

std::uint32_t ARC_DIR_Read(void* buffer, std::uint32_t item_size, std::uint32_t item_count, std::uintptr_t handle) {
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return empty_slot_read;
    if (file->UseArchiveFlag == 0) return ReadOnlyFileAccessRead(buffer, item_size, item_count, file->FilePointer);
    if (item_size == 0) return 0;
    // Ask for no more whole items than a 32-bit byte count holds, so that the
    // product never wraps to a smaller request.
    std::uint32_t most = std::numeric_limits<std::uint32_t>::max() / item_size;
    if (item_count > most) item_count = most;
    std::uint32_t delivered = ARC_STREAM_Read(&file->DataFile, buffer, item_size * item_count);
    return delivered / item_size;
}

int ARC_DIR_Seek(std::uintptr_t handle, std::int64_t offset, int origin) {
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return -1;
    if (file->UseArchiveFlag == 0) return ReadOnlyFileAccessSeek(file->FilePointer, offset, origin);
    return ARC_STREAM_Seek(&file->DataFile, offset, origin);
}

std::int64_t ARC_DIR_Tell(std::uintptr_t handle) {
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return -1;
    if (file->UseArchiveFlag == 0) return ReadOnlyFileAccessTell(file->FilePointer);
    wait_idle(file->DataFile);
    return ARC_STREAM_Tell(&file->DataFile);
}

int ARC_DIR_Eof(std::uintptr_t handle) {
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return -1;
    if (file->UseArchiveFlag == 0) return ReadOnlyFileAccessEof(file->FilePointer);
    return ARC_STREAM_Eof(&file->DataFile);
}

int ARC_DIR_IdleCheck(std::uintptr_t handle) {
    ARC_DIR_FILE* file = arc::open_file(handle);
    if (file == nullptr) return -1;
    if (file->UseArchiveFlag == 0) return ReadOnlyFileAccessIdleCheck(file->FilePointer);
    return ARC_STREAM_IdleCheck(&file->DataFile);
}

int ARC_DIR_ChDir(const char16_t* path) {
    _WCHDIR(path);
    return 0;
}

int ARC_DIR_GetDir(char16_t* buffer) {
    _WGETCWD(buffer, arc::current_directory_bytes);
    return 0;
}

int ARC_DIR_GetDirS(char16_t* buffer, std::uint32_t size) {
    _WGETCWD(buffer, size);
    return 0;
}

std::int64_t ARC_DIR_LoadFile(const char16_t* path, void* buffer, int buffer_size) {
    std::uintptr_t handle = ARC_DIR_Open(path, 0, 1, 0);
    if (handle == 0) return 0;
    ARC_DIR_Seek(handle, 0, 2);
    std::int64_t size = ARC_DIR_Tell(handle);
    ARC_DIR_Seek(handle, 0, 0);
    if (size > 0 && size <= static_cast<std::int64_t>(buffer_size)) {
        // A read that does not deliver the whole file is no load.
        if (ARC_DIR_Read(buffer, static_cast<std::uint32_t>(size), 1, handle) != 1) size = 0;
    }
    ARC_DIR_Close(handle);
    return size;
}
