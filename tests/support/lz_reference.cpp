/*
 * Builds the reference stream: a 9-byte header, then literals and escape-coded matches. Chains
 * over three-byte keys link each position to the nearest earlier one with the same key, so the
 * search walks candidates nearest first until it passes the window. Each candidate is scored by
 * the bytes a match saves. The header's two sizes are written last, once the stream length is
 * known.
 */
#include "tests/support/lz_reference.h"

#include <algorithm>
#include <unordered_map>

namespace arc::test {
namespace {

// Doubles from 512 while the window does not exceed the size, stopping at 1048576: size 1000 gives
// 1024, size 0 gives 512.
std::uint32_t window_for(std::uint64_t size) {
    std::uint64_t window = 512;
    while (window <= size && window < 1048576) window *= 2;
    return static_cast<std::uint32_t>(window);
}

// Picks the least frequent byte, and <= sends ties to the highest value, so an empty input gets
// 255.
std::uint8_t escape_for(const std::vector<std::uint8_t>& input) {
    std::uint64_t counts[256] = {};
    for (std::uint8_t byte : input) ++counts[byte];
    int escape = 0;
    for (int value = 0; value < 256; ++value)
        if (counts[value] <= counts[escape]) escape = value;
    return static_cast<std::uint8_t>(escape);
}

// Writes the low four bytes little-endian; bits above 32 are dropped.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

LzReferenceStream lz_reference_encode(const std::vector<std::uint8_t>& input) {
    const std::int64_t n = static_cast<std::int64_t>(input.size());
    const std::int64_t window = window_for(input.size());
    const std::uint8_t escape = escape_for(input);

    // previous[p]: the nearest earlier position with the same first three bytes.
    std::vector<std::int64_t> previous(input.size(), -1);
    std::unordered_map<std::uint32_t, std::int64_t> last;
    // p + 2 < n keeps all three key bytes inside the input, so an input under 3 bytes gets no
    // chains.
    for (std::int64_t p = 0; p + 2 < n; ++p) {
        const std::uint32_t key = input[p] | input[p + 1] << 8 | input[p + 2] << 16;
        // The first position with a key only enters the map and keeps previous -1; each later one
        // links back to it and takes its place.
        auto [it, inserted] = last.try_emplace(key, p);
        if (!inserted) {
            previous[p] = it->second;
            it->second = p;
        }
    }

    LzReferenceStream stream;
    std::vector<std::uint8_t>& out = stream.bytes;
    // Header: bytes 0-3 the input size, 4-7 the stream size, 8 the escape byte.
    out.assign(9, 0);
    out[8] = escape;
    std::int64_t i = 0;
    while (i < n) {
        std::int64_t best_length = 0, best_distance = 0, best_score = -1;
        // Matches are searched only when at least five bytes remain.
        if (i + 4 < n) {
            // 8195 is 4 plus the largest value 13 bits hold: 5 bits of length-4 go in the code and
            // 8 in the extra byte.
            const std::int64_t cap = std::min<std::int64_t>(8195, n - i);
            for (std::int64_t p = previous[i]; p >= 0 && i - p <= window; p = previous[p]) {
                std::int64_t length = 0;
                while (length < cap && input[p + length] == input[i + length]) ++length;
                // Three shared bytes are not enough, because the shortest match is four.
                if (length < 4) continue;
                const std::int64_t distance = i - p;
                const std::int64_t size_class = distance <= 255 ? 0 : distance <= 65535 ? 1 : 2;
                // The score is the length minus the token's size, which is 3 + extra + size_class
                // bytes: length 10 at distance 300 scores 10-3-0-1 = 6.
                const std::int64_t score = length - 3 - (length >= 36 ? 1 : 0) - size_class;
                // Strictly greater keeps the nearest of equal scores.
                if (score > best_score) {
                    best_score = score;
                    best_length = length;
                    best_distance = distance;
                }
            }
        }
        if (best_length == 0) {
            // A literal escape byte is written twice.
            if (input[i] == escape) out.push_back(escape);
            out.push_back(input[i]);
            ++i;
            continue;
        }
        const int extra = best_length >= 36 ? 1 : 0;
        const int size_class = best_distance <= 255 ? 0 : best_distance <= 65535 ? 1 : 2;
        // Example: length 40 at distance 300 gives (36<<3 | 1<<2 | 1) & 0xFF = 37, and the extra
        // byte is 36>>5 = 1.
        const int code = static_cast<int>(((best_length - 4) << 3 | extra << 2 | size_class) & 0xFF);
        out.push_back(escape);
        // Shifts codes at or above the escape value up by one, leaving the escape value itself to
        // the doubled literal.
        out.push_back(static_cast<std::uint8_t>(code >= escape ? code + 1 : code));
        if (extra) out.push_back(static_cast<std::uint8_t>((best_length - 4) >> 5));
        // Writes distance-1 little-endian in size_class+1 bytes.
        for (int k = 0; k <= size_class; ++k) out.push_back(static_cast<std::uint8_t>((best_distance - 1) >> (8 * k)));
        stream.matches.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(best_length),
                                  static_cast<std::uint32_t>(best_distance)});
        i += best_length;
    }
    put32(out, 0, input.size());
    put32(out, 4, out.size());
    return stream;
}

}  // namespace arc::test
