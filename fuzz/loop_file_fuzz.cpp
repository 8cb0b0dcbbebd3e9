// Property: parsing a loop side file's bytes never reads past them, and any
// loop points it gives satisfy 0 <= start < end <= 2147483647.
//
// Input: the side file's bytes, whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "kit/sound/loop_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy exactly the input's size on the heap, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const std::optional<kit::LoopPoints> points = kit::parse_loop_file(bytes.data(), bytes.size());
    if (points && !(0 <= points->start && points->start < points->end && points->end <= 2147483647)) std::abort();
    return 0;
}
