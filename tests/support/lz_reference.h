// A plain model of the LZ encoder's rule, for tests only: at each position
// it scores every earlier position within the window that shares the first
// three bytes, nearest first, and keeps a strictly greater score. It is slow
// on purpose (no tree, no pruning), so that ARC_Encode can be compared with
// it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace arc::test {

struct LzReferenceMatch {
    std::uint32_t position;
    std::uint32_t length;
    std::uint32_t distance;
};

struct LzReferenceStream {
    std::vector<std::uint8_t> bytes;        // the whole stream, header included
    std::vector<LzReferenceMatch> matches;  // every match, in stream order
};

LzReferenceStream lz_reference_encode(const std::vector<std::uint8_t>& input);

}  // namespace arc::test
