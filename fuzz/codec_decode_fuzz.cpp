// Property: decoding any bytes never reads outside the source nor writes
// outside the destination; a stream either decodes to exactly the size its
// header declares or is refused with arc::codec_failure, whether it is
// decoded with explicit bounds or through ARC_Decode.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "archive/codec.h"

namespace {

constexpr std::uint32_t largest_output = 1 << 16;

std::uint32_t load32(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly sized copies, so that the sanitizer sees any step past an end.
    const std::vector<std::uint8_t> source(data, data + size);
    if (size < arc::codec_header_size) {
        std::uint8_t output[1];
        if (arc::decode(source.data(), size, output, sizeof output) != arc::codec_failure) std::abort();
        return 0;
    }
    const std::uint32_t declared = load32(data);
    const std::uint32_t stream_size = load32(data + 4);
    const std::size_t capacity = declared < largest_output ? declared : largest_output;
    auto output = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    const int bounded = arc::decode(source.data(), size, output.get(), capacity);
    if (bounded != arc::codec_failure && static_cast<std::uint32_t>(bounded) != declared) std::abort();

    // ARC_Decode trusts the sizes in the header to describe its buffers.
    if (stream_size < arc::codec_header_size || stream_size > size || declared > largest_output) return 0;
    const std::vector<std::uint8_t> exact_source(data, data + stream_size);
    auto exact_output = std::make_unique_for_overwrite<std::uint8_t[]>(declared);
    const int plain = ARC_Decode(exact_source.data(), exact_output.get());
    if (plain != bounded) std::abort();
    if (ARC_Decode(exact_source.data(), nullptr) != static_cast<int>(declared)) std::abort();
    return 0;
}
