// The archive key and its scrambling: forming the 12-byte key from an
// optional key string, the XOR that both scrambles and unscrambles, and the
// read-and-unscramble step used on archive files.
//
// Contract
// - A key is 12 bytes owned by the caller (the archive record keeps its own).
//   Byte i of a run scrambled at key position p is XORed with key byte
//   (p + i) mod 12; applying the same call twice gives the bytes back, and a
//   run split in two calls at p and p + (first length) equals one call.
// - No state, no lock, no allocation: every function is reentrant.
// - Failures: none for the key and the XOR. ARC_KeyConvFileRead and
//   arc::read_bytes report how many bytes the read delivered;
//   ARC_KeyConvFileRead unscrambles only those.
#pragma once

#include <cstdint>

constexpr int ARC_KEY_SIZE = 12;

// Forms the key from `key_string` (zero-terminated bytes; NULL or empty:
// none, giving the default key) into `key` (12 bytes). Only the first 12
// bytes of the string count; a shorter one is repeated to 12 bytes first;
// then each byte passes the fixed operation of its position.
void ARC_KeyCreate(const char* key_string, unsigned char* key);

// XORs `size` bytes at `data` in place with `key`, starting at key
// `position`. A size of 0 or below touches nothing; any position, negative
// ones included, selects a key byte within 0 to 11.
void ARC_KeyConv(void* data, std::int64_t size, std::int64_t position, const unsigned char* key);

// Reads up to `size` bytes at the plain-file `handle`'s current offset into
// `data`, waits (1 ms polls) until the handle is idle, then unscrambles the
// bytes that arrived at key `position`; -1 means the handle's offset before
// the read. Returns the number of bytes delivered (below `size` when the file
// ends early; the rest of `data` is left as it was).
std::uint64_t ARC_KeyConvFileRead(void* data, std::uint64_t size, std::uintptr_t handle, const unsigned char* key,
                                  std::int64_t position);

namespace arc {

// Reads up to `size` bytes at the plain-file `handle`'s current offset into
// `data` as they lie in the file, in pieces where `size` exceeds what one
// read call counts. Returns the number of bytes delivered (below `size` when
// the file ends early). ARC_KeyConvFileRead reads through it; a caller that
// unscrambles later, in its own order, reads with it directly.
std::uint64_t read_bytes(std::uintptr_t handle, void* data, std::uint64_t size);

}  // namespace arc
