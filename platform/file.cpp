// Plain read-only files over POSIX descriptors. Reads go through pread at a
// position of our own, so the item rule (whole items only) is exact.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform/conv_string.h"
#include "platform/handles.h"
#include "platform/instruments.h"
#include "platform/memory.h"
#include "platform/path_mapper.h"

namespace {

// The record of an open handle, in one KitAlloc block with the name it was
// opened by right behind it.
struct PlainFile {
    platform::Descriptor descriptor;
    std::int64_t position;
    bool eof;
    // A seek from the start leaves the position unclamped: clamping needs the
    // file's size (a system call), and a byte read that follows at once
    // finds the end by itself. Whatever looks at the position clamps it
    // first, against the size of that moment.
    bool unclamped;
    struct stat opened;  // as the open read it (platform::opened_file)
    const char* name;    // the POSIX name that opened it, zero-terminated
    bool through_link;   // the name's last part was a symbolic link
};

PlainFile* file_of(DWORD_PTR handle) {
    return static_cast<PlainFile*>(platform::find_handle(platform::HandleKind::file, handle));
}

std::int64_t file_size(const PlainFile& file) {
    struct stat status;
    if (::fstat(file.descriptor.get(), &status) != 0) return file.position;
    return status.st_size;
}

// Brings the position back to 0..size (it is never below 0).
void clamp_position(PlainFile& file, std::int64_t size) {
    if (file.position > size) file.position = size;
    file.unclamped = false;
}
// Clamps an unclamped position against the size of this moment.
void settle_position(PlainFile& file) {
    if (file.unclamped) clamp_position(file, file_size(file));
}

// The descriptor when it names a regular file (its status then in
// `status`); otherwise none, and it is closed. The type is checked on the
// descriptor itself, so nothing can swap the file in between.
platform::Descriptor keep_if_regular(platform::Descriptor descriptor, struct stat& status) {
    if (!descriptor.valid() || ::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return descriptor;
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
constexpr int read_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

platform::Descriptor open_for_reading(const std::string& path) {
    return platform::Descriptor(::open(path.c_str(), read_flags));
}

// An open that also tells whether the last part of the name is a symbolic
// link: the check of the opened file then need not look at the name again
// to learn it (platform::OpenedFile). A link costs a second open.
platform::Descriptor open_for_reading(const std::string& path, bool& through_link) {
    platform::Descriptor descriptor(::open(path.c_str(), read_flags | O_NOFOLLOW));
    through_link = !descriptor.valid() && errno == ELOOP;
    if (through_link) descriptor = open_for_reading(path);
    return descriptor;
}

// A descriptor for the file that path maps to, and the POSIX name that
// opened it (kept with the handle, so that nothing maps or resolves the path
// again); none when it does not open. The path as written is tried first:
// when it opens, resolving it would only have confirmed that it exists, at
// the price of a stat on every open. Only when it does not open is it
// resolved (a to z folded), and the resolved name tried when it differs. In
// a burst of probes for names that are mostly missing, the folder's kept
// listing may answer first (platform::known_missing), which spares the open.
std::pair<platform::Descriptor, std::string> open_mapped(const char16_t* path, bool& through_link) {
    std::optional<std::string> posix = platform::posix_path(path);
    if (!posix || platform::known_missing(*posix)) return {};
    platform::Descriptor descriptor = open_for_reading(*posix, through_link);
    if (descriptor.valid()) return {std::move(descriptor), std::move(*posix)};
    const platform::AsWritten as_written =
        errno == ENOENT ? platform::AsWritten::missing : platform::AsWritten::unknown;
    std::optional<std::string> resolved = platform::resolve_path(*posix, as_written);
    if (!resolved || *resolved == *posix) return {};
    descriptor = open_for_reading(*resolved, through_link);
    if (!descriptor.valid()) return {};
    return {std::move(descriptor), std::move(*resolved)};
}

// Reads up to size bytes at offset; the bytes that arrived.
std::uint64_t read_at(int descriptor, void* buffer, std::uint64_t size, std::int64_t offset) {
    auto* out = static_cast<char*>(buffer);
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(descriptor, out + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

}  // namespace

DWORD_PTR ReadOnlyFileAccessOpen(const char16_t* path, int, int, int) {
    if (path == nullptr) return 0;
    if (auto* recorder = platform::test::PlainOpenRecorder::active()) recorder->add(path);
    bool through_link = false;
    auto [opened, name] = open_mapped(path, through_link);
    struct stat status;
    platform::Descriptor descriptor = keep_if_regular(std::move(opened), status);
    if (!descriptor.valid()) return 0;
    void* block = KitAlloc(sizeof(PlainFile) + name.size() + 1, __FILE__, __LINE__);
    if (block == nullptr) return 0;
    char* kept_name = static_cast<char*>(block) + sizeof(PlainFile);
    std::memcpy(kept_name, name.c_str(), name.size() + 1);
    return platform::register_handle(
        platform::HandleKind::file,
        new (block) PlainFile{std::move(descriptor), 0, false, false, status, kept_name, through_link});
}

int ReadOnlyFileAccessClose(DWORD_PTR handle) {
    auto* file = static_cast<PlainFile*>(platform::release_handle(platform::HandleKind::file, handle));
    if (file == nullptr) return -1;
    file->~PlainFile();
    KitFree(file);
    return 0;
}

std::int64_t ReadOnlyFileAccessTell(DWORD_PTR handle) {
    PlainFile* file = file_of(handle);
    if (file == nullptr) return -1;
    settle_position(*file);
    return file->position;
}

int ReadOnlyFileAccessSeek(DWORD_PTR handle, std::int64_t offset, int origin) {
    PlainFile* file = file_of(handle);
    if (file == nullptr || origin < 0 || origin > 2) return -1;
    file->eof = false;
    if (origin == 0 && offset >= 0) {
        file->position = offset;
        file->unclamped = true;
        return 0;
    }
    settle_position(*file);
    const std::int64_t size = file_size(*file);
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? file->position : size;
    // An offset near the limits must not wrap the sum: saturate, then clamp.
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) {
        target = offset > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    file->position = target < 0 ? 0 : (target > size ? size : target);
    return 0;
}

std::uint32_t ReadOnlyFileAccessRead(void* buffer, std::uint32_t item_size, std::uint32_t item_count,
                                     DWORD_PTR handle) {
    PlainFile* file = file_of(handle);
    if (file == nullptr || item_size == 0 || item_count == 0) return 0;
    if (item_size == 1) {
        // Every byte is a whole item, so there is no partial item to leave
        // unread: read straight away and let the platform say where the file
        // ends, without asking for its size first.
        const std::uint64_t arrived = read_at(file->descriptor.get(), buffer, item_count, file->position);
        if (arrived == 0) {
            file->eof = true;
            return 0;
        }
        // Bytes came from the position, so it lay inside the file.
        file->position += static_cast<std::int64_t>(arrived);
        file->unclamped = false;
        return static_cast<std::uint32_t>(arrived);
    }
    const std::int64_t size = file_size(*file);
    if (file->unclamped) clamp_position(*file, size);
    const std::uint64_t left = size > file->position ? static_cast<std::uint64_t>(size - file->position) : 0;
    std::uint64_t items = left / item_size;
    if (items > item_count) items = item_count;
    if (items == 0) {
        file->eof = true;
        return 0;
    }
    const std::uint64_t arrived = read_at(file->descriptor.get(), buffer, items * item_size, file->position);
    // A short platform read (an error, or a file cut meanwhile) counts only
    // the whole items that arrived.
    items = arrived / item_size;
    if (items == 0) file->eof = true;
    file->position += static_cast<std::int64_t>(items * item_size);
    return static_cast<std::uint32_t>(items);
}

int ReadOnlyFileAccessEof(DWORD_PTR handle) {
    const PlainFile* file = file_of(handle);
    return file == nullptr || file->eof ? -1 : 0;
}

int ReadOnlyFileAccessIdleCheck(DWORD_PTR handle) { return file_of(handle) != nullptr ? 1 : -1; }

namespace platform {

Descriptor open_regular_file(const char* path) {
    struct stat status;
    return keep_if_regular(open_for_reading(path), status);
}

std::optional<std::u16string> disk_name(const char16_t* path) {
    if (path == nullptr) return std::nullopt;
    const std::optional<std::string> disk = map_path(path);
    if (!disk) return std::nullopt;
    return utf16_from_disk(*disk);
}

std::optional<std::u16string> disk_name(DWORD_PTR handle) {
    const PlainFile* file = file_of(handle);
    if (file == nullptr) return std::nullopt;
    return utf16_from_disk(file->name);
}

std::uint64_t read_file_at(DWORD_PTR handle, void* buffer, std::uint64_t size, std::int64_t offset) {
    const PlainFile* file = file_of(handle);
    if (file == nullptr || offset < 0) return 0;
    return read_at(file->descriptor.get(), buffer, size, offset);
}

std::optional<OpenedFile> opened_file(DWORD_PTR handle) {
    const PlainFile* file = file_of(handle);
    if (file == nullptr) return std::nullopt;
    return OpenedFile{file->descriptor.get(), &file->opened, file->name, file->through_link};
}

}  // namespace platform
