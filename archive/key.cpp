#include "archive/key.h"

#include <cstring>

#include "archive/key_values.h"
#include "platform/file.h"
#include "platform/thread.h"

namespace arc {

// Reads byte-sized items so that the count says exactly how many bytes came;
// sizes beyond one call's 32-bit count are read in pieces.
std::uint64_t read_bytes(std::uintptr_t handle, void* data, std::uint64_t size) {
    constexpr std::uint64_t piece = std::uint64_t{1} << 30;
    unsigned char* out = static_cast<unsigned char*>(data);
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint32_t asked = static_cast<std::uint32_t>(size - done < piece ? size - done : piece);
        const std::uint32_t got = ReadOnlyFileAccessRead(out + done, 1, asked, handle);
        done += got;
        if (got < asked) break;
    }
    return done;
}

}  // namespace arc

namespace {

constexpr std::size_t key_size = arc::key_values::key_size;
// The key laid out from a given index for 96 bytes: a whole number of keys
// and of 32-byte vectors, so the bulk loop is a fixed-length XOR that the
// compiler turns into vector instructions.
constexpr std::size_t pattern_size = 96;

std::size_t key_index(std::int64_t position) {
    const std::int64_t remainder = position % static_cast<std::int64_t>(key_size);
    return static_cast<std::size_t>(remainder < 0 ? remainder + static_cast<std::int64_t>(key_size) : remainder);
}

}  // namespace

void ARC_KeyCreate(const char* key_string, unsigned char* key) {
    const std::size_t length = key_string ? std::strlen(key_string) : 0;
    if (length == 0) {
        std::memset(key, arc::key_values::fill_byte, key_size);
    } else {
        for (std::size_t i = 0; i < key_size; ++i) key[i] = static_cast<unsigned char>(key_string[i % length]);
    }
    for (std::size_t i = 0; i < key_size; ++i) key[i] = arc::key_values::transform(key[i], i);
}

void ARC_KeyConv(void* data, std::int64_t size, std::int64_t position, const unsigned char* key) {
    if (size <= 0) return;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const std::size_t start = key_index(position);
    unsigned char pattern[pattern_size];
    for (std::size_t i = 0; i < pattern_size; ++i) pattern[i] = key[(start + i) % key_size];

    const std::size_t total = static_cast<std::size_t>(size);
    std::size_t done = 0;
    for (; done + pattern_size <= total; done += pattern_size) {
        for (std::size_t i = 0; i < pattern_size; ++i) bytes[done + i] ^= pattern[i];
    }
    for (std::size_t i = 0; done + i < total; ++i) bytes[done + i] ^= pattern[i];
}

std::uint64_t ARC_KeyConvFileRead(void* data, std::uint64_t size, std::uintptr_t handle, const unsigned char* key,
                                  std::int64_t position) {
    if (position == -1) position = ReadOnlyFileAccessTell(handle);
    const std::uint64_t delivered = arc::read_bytes(handle, data, size);
    while (ReadOnlyFileAccessIdleCheck(handle) == 0) Thread_Sleep(1);
    ARC_KeyConv(data, static_cast<std::int64_t>(delivered), position, key);
    return delivered;
}
