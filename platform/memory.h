// Memory services of the platform layer: the heap that the archive layer
// allocates from, and the byte functions it fills and copies with.
//
// Contract
// - KitAlloc returns a block of at least the size asked for (a size of 0
//   still gives a distinct block), with undefined contents, or null when no
//   memory is left. The caller owns the block until it hands it to KitFree.
// - KitFree releases a block from KitAlloc; null is accepted and ignored.
//   A block must be released exactly once.
// - The source name and line are diagnostics only; they change nothing.
// - Thread-safe: any thread may allocate and release.
// - Tests can make a chosen allocation fail and count the blocks still held
//   (platform/instruments.h).
#pragma once

#include <cstddef>
#include <cstring>

// A block of size bytes, or null. file and line name the caller for
// diagnostics and may be null and 0.
void* KitAlloc(std::size_t size, const char* file = nullptr, int line = 0);

// Releases a block from KitAlloc; null does nothing.
void KitFree(void* block);

// Fills size bytes at destination with the byte value; returns destination.
inline void* _MEMSET(void* destination, int value, std::size_t size) { return std::memset(destination, value, size); }

// Copies size bytes; the two regions must not overlap. Returns destination.
inline void* _MEMCPY(void* destination, const void* source, std::size_t size) {
    return std::memcpy(destination, source, size);
}
