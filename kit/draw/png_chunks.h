// The PNG chunk pre-check: what a PNG file's bytes can make the decoder
// spend, decided before libpng is asked for anything.
//
// A file passes when it is the signature, an IHDR chunk first with a valid
// header, and whole chunks up to IEND, and when its IDAT chunks hold enough
// compressed bytes to inflate to the image data the header declares:
// deflate gives at most 1032 bytes for every byte it reads (a 258-byte match
// in two one-bit codes), so a file whose IDAT bytes times 1032 fall short of
// the declared data can only fail, after the decoder has taken memory and
// time for every declared pixel. Chunk CRCs and the compressed data itself
// are left to libpng.
//
// Pure: no libpng, no allocation beyond the copy it returns, no shared
// state; any thread. The fuzz build compiles it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// Deflate's largest expansion: output bytes for one input byte.
constexpr uint64_t deflate_max_expansion = 1032;

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bit_depth = 0;
    uint8_t colour_type = 0;
    uint8_t interlace = 0;  // 0 none, 1 Adam7
};

enum class PngLayout {
    whole,           // passes; header and kept are filled
    damaged,         // not laid out as a PNG (or a header no PNG may have)
    data_too_short,  // laid out well, but its IDAT bytes cannot give the declared data
};

// The bytes of filtered image data the header declares: for each row (of
// each Adam7 pass that has pixels) one filter byte and its packed samples.
// header must be valid (as check_png_chunks fills it).
uint64_t png_raw_bytes(const PngHeader& header);

// Checks data[0..size) as above. On whole, header holds the file's header
// and kept the file without its colour-space chunks (gAMA, cHRM, sRGB,
// iCCP: the kit shows every picture's samples as stored); otherwise both
// are left in an unspecified state. The length of a chunk is never trusted
// before it is checked against the bytes that remain.
PngLayout check_png_chunks(const uint8_t* data, std::size_t size, PngHeader& header, std::vector<uint8_t>& kept);

}  // namespace kit
