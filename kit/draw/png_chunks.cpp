#include "kit/draw/png_chunks.h"

#include <cstring>
#include <limits>

namespace kit {
namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t max_chunk_length = 0x7FFFFFFFu;  // PNG lengths and sizes are 31-bit
constexpr uint32_t ihdr_length = 13;

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool is_type(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Colour-space notes: the kit shows every picture's samples as stored, so a
// picture looks the same however it was saved (with or without a gamma
// note, interlaced or not).
bool is_colour_space_chunk(const uint8_t* type) {
    return is_type(type, "gAMA") || is_type(type, "cHRM") || is_type(type, "sRGB") || is_type(type, "iCCP");
}

// Samples a pixel for a colour type, 0 for a type no PNG has.
int channels_of(uint8_t colour_type) {
    switch (colour_type) {
        case 0:
            return 1;  // grey
        case 2:
            return 3;  // RGB
        case 3:
            return 1;  // palette index
        case 4:
            return 2;  // grey and alpha
        case 6:
            return 4;  // RGBA
        default:
            return 0;
    }
}

bool depth_allowed(uint8_t colour_type, uint8_t depth) {
    switch (colour_type) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// The IHDR chunk's 13 data bytes; false for a header no PNG may have.
bool read_header(const uint8_t* p, PngHeader& header) {
    header.width = read_be32(p);
    header.height = read_be32(p + 4);
    header.bit_depth = p[8];
    header.colour_type = p[9];
    header.interlace = p[12];
    const uint8_t compression = p[10];
    const uint8_t filter = p[11];
    return header.width >= 1 && header.width <= max_chunk_length && header.height >= 1 &&
           header.height <= max_chunk_length && depth_allowed(header.colour_type, header.bit_depth) &&
           compression == 0 && filter == 0 && header.interlace <= 1;
}

// a * b, held at the largest value instead of wrapping.
uint64_t saturating_product(uint64_t a, uint64_t b) {
    if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
    return a * b;
}

uint64_t saturating_sum(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Filtered bytes of a sub-image of width x height (one filter byte a row).
uint64_t sub_image_bytes(uint64_t width, uint64_t height, uint64_t bits_per_pixel) {
    if (width == 0 || height == 0) return 0;                      // an empty Adam7 pass has no rows at all
    const uint64_t row_bytes = (width * bits_per_pixel + 7) / 8;  // at most 2^31 * 64 bits: no wrap
    return saturating_product(height, 1 + row_bytes);
}

struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint64_t pass_extent(uint32_t size, uint32_t origin, uint32_t step) {
    return size > origin ? (uint64_t{size} - origin + step - 1) / step : 0;
}

}  // namespace

uint64_t png_raw_bytes(const PngHeader& header) {
    const uint64_t bits_per_pixel = uint64_t{header.bit_depth} * static_cast<uint64_t>(channels_of(header.colour_type));
    if (header.interlace == 0) return sub_image_bytes(header.width, header.height, bits_per_pixel);
    uint64_t total = 0;
    for (const Pass& pass : adam7) {
        total = saturating_sum(total, sub_image_bytes(pass_extent(header.width, pass.x0, pass.dx),
                                                      pass_extent(header.height, pass.y0, pass.dy), bits_per_pixel));
    }
    return total;
}

PngLayout check_png_chunks(const uint8_t* data, std::size_t size, PngHeader& header, std::vector<uint8_t>& kept) {
    if (data == nullptr || size < sizeof png_signature || std::memcmp(data, png_signature, sizeof png_signature) != 0) {
        return PngLayout::damaged;
    }
    kept.assign(data, data + sizeof png_signature);
    std::size_t at = sizeof png_signature;
    bool first = true;
    uint64_t image_data_bytes = 0;
    while (true) {
        if (size - at < 12) return PngLayout::damaged;  // length, type and CRC must be there
        const uint32_t length = read_be32(data + at);
        if (length > max_chunk_length || length > size - at - 12) return PngLayout::damaged;  // chunk past the end
        const uint8_t* type = data + at + 4;
        if (first && (!is_type(type, "IHDR") || length != ihdr_length || !read_header(type + 4, header))) {
            return PngLayout::damaged;  // the header comes first, and whole
        }
        first = false;
        if (is_type(type, "IDAT")) image_data_bytes += length;  // at most size: no wrap
        const std::size_t whole = std::size_t{length} + 12;
        if (!is_colour_space_chunk(type)) kept.insert(kept.end(), data + at, data + at + whole);
        at += whole;
        if (is_type(type, "IEND")) break;
    }
    // Compression bound: the declared data must be able to come out of the
    // compressed bytes the file holds.
    if (saturating_product(image_data_bytes, deflate_max_expansion) < png_raw_bytes(header)) {
        return PngLayout::data_too_short;
    }
    return PngLayout::whole;
}

}  // namespace kit
