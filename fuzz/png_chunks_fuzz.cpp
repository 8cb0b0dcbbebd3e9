// Property: the PNG chunk pre-check never reads past the bytes it is given,
// and what it passes is a signature and whole chunks, IHDR first and IEND
// last, whose IDAT bytes could inflate to the image data the header
// declares (deflate gives at most 1032 bytes a byte), without gAMA, cHRM,
// sRGB or iCCP.
//
// Input: the file's bytes, whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/draw/png_chunks.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool is_type(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy exactly the input's size on the heap, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    kit::PngHeader header;
    std::vector<uint8_t> kept;
    if (kit::check_png_chunks(bytes.data(), bytes.size(), header, kept) != kit::PngLayout::whole) return 0;

    check(kept.size() >= 8 && kept.size() <= size && std::memcmp(kept.data(), bytes.data(), 8) == 0);
    size_t at = 8;
    uint64_t image_data = 0;
    bool ended = false;
    while (!ended) {
        check(kept.size() - at >= 12);
        const uint32_t length = read_be32(&kept[at]);
        check(length <= kept.size() - at - 12);
        const uint8_t* type = &kept[at + 4];
        check(at != 8 || (is_type(type, "IHDR") && length == 13 && read_be32(type + 4) == header.width &&
                          read_be32(type + 8) == header.height));
        check(!is_type(type, "gAMA") && !is_type(type, "cHRM") && !is_type(type, "sRGB") && !is_type(type, "iCCP"));
        if (is_type(type, "IDAT")) image_data += length;
        ended = is_type(type, "IEND");
        at += size_t{length} + 12;
    }
    check(at == kept.size());
    check(header.width >= 1 && header.height >= 1);
    check(image_data * kit::deflate_max_expansion >= kit::png_raw_bytes(header));
    return 0;
}
