// The LZ codec: turns a block of bytes into one self-contained compressed
// stream and back. Archives hold one stream per compressed file: the archive
// layer's streams decode it and the archive writer makes it. Nothing above
// the archive layer calls the codec.
//
// The stream (little-endian, unaligned):
//   offset 0, 4 bytes: decoded size D
//   offset 4, 4 bytes: stream size S, these 9 header bytes included
//   offset 8, 1 byte:  escape byte E
//   then tokens up to offset S: a byte other than E is a literal; E E is a
//   literal E; E followed by a code byte introduces a match (length 4 to
//   8195, distance by one of four modes, mode 3 reusing the last distance + 1).
//
// Contract
// - The encoder's output is fixed byte for byte by the input: the escape byte
//   is the least frequent value (the highest among equals), the parse is
//   greedy, and at each position the candidate with the best score (length
//   minus token size) wins, the nearest among equals, within a window of at
//   most 1048576 bytes. Any change here changes archives on disk.
// - A valid stream keeps four limits: S >= 9, every token lies inside S bytes,
//   every match distance is at most the bytes decoded before it, and the
//   tokens produce exactly D bytes. The decoder checks all four, stops at the
//   first token that breaks one and returns `arc::codec_failure`; it never
//   reads past the stream size nor writes past the decoded size (and, for
//   `arc::decode`, past the sizes the caller gives). After a failure the
//   destination holds unspecified bytes within those D bytes.
// - Sizes are reported as int, so the codec refuses with
//   `arc::codec_failure` an input whose stream could exceed INT32_MAX bytes
//   and a stream that declares more than INT32_MAX decoded bytes.
// - Ownership: the caller owns every buffer; source and destination must not
//   overlap. The encoder borrows one work block from KitAlloc for the length
//   of a call; the decoder allocates nothing.
// - Threads: no global or static state; every function is reentrant and may
//   run on several threads at once on different buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arc {

// Returned by every codec function that fails.
inline constexpr int codec_failure = -1;

inline constexpr std::uint32_t codec_header_size = 9;

// The largest stream that `size` input bytes can encode to; a destination of
// this many bytes always suffices for ARC_Encode.
constexpr std::uint64_t encode_bound(std::uint32_t size) {
    return std::uint64_t{codec_header_size} + size + size / 256;
}

// Whether the decoder validates each token. `unchecked` trusts the stream
// and exists only so the benchmark can measure what the checks cost: never
// use it on bytes that did not come straight from ARC_Encode.
enum class DecodeChecks { checked, unchecked };

// Decodes the stream at `source`, of which `source_size` bytes may be read,
// into `destination`, of which `capacity` bytes may be written. Returns the
// decoded size D; `codec_failure` when the stream breaks a limit, when its
// stream size exceeds `source_size` or its decoded size exceeds `capacity`.
template <DecodeChecks checks = DecodeChecks::checked>
int decode(const void* source, std::size_t source_size, void* destination, std::size_t capacity);

}  // namespace arc

// Encodes the `size` bytes at `source` (NULL allowed when size is 0) into
// `destination`, which must hold arc::encode_bound(size) bytes. Returns the
// stream size (also written in the header). Fails with arc::codec_failure,
// writing nothing, when the work block cannot be allocated or when the
// stream could exceed INT32_MAX bytes. The input is not modified.
int ARC_Encode(const void* source, std::uint32_t size, void* destination);

// Decodes the stream at `source` into `destination`, which must hold the
// decoded size given in the stream's header; the source must hold the stream
// size given there (the caller checks both against what it holds, as the
// archive file stream does against its record). With a NULL destination,
// reads only the header and returns the decoded size. Returns the decoded
// size, or arc::codec_failure for a broken stream (a header with a stream
// size below 9 or a size above INT32_MAX counts as broken, also for the size
// query).
int ARC_Decode(const void* source, void* destination);
