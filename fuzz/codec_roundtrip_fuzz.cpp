// Property: any input encodes to a stream no longer than arc::encode_bound,
// whose header states the input size and the stream size, and which decodes
// back to exactly the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) return 0;
    const auto input_size = static_cast<std::uint32_t>(size);
    const std::uint64_t bound = arc::encode_bound(input_size);
    auto stream = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    const int stream_size = ARC_Encode(data, input_size, stream.get());
    if (stream_size < static_cast<int>(arc::codec_header_size) || static_cast<std::uint64_t>(stream_size) > bound)
        std::abort();
    if (ARC_Decode(stream.get(), nullptr) != static_cast<int>(input_size)) std::abort();

    auto output = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (arc::decode(stream.get(), static_cast<std::size_t>(stream_size), output.get(), size) !=
        static_cast<int>(input_size))
        std::abort();
    if (size > 0 && std::memcmp(output.get(), data, size) != 0) std::abort();
    return 0;
}
