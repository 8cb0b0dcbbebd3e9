// PNG pictures to and from the rasterizer's images, via libpng's simplified
// API, entirely in memory (write_png_file then writes the encoded bytes).
//
// Decoding never trusts the file. Before libpng is asked for anything the
// chunk pre-check (kit/draw/png_chunks.h) refuses a file that is not laid
// out as a PNG or whose compressed data cannot give the pixels it declares,
// and a picture larger than max_png_pixels, or than the memory the caller
// allows, is refused before any pixel memory is taken. The memory counted is
// the most the decode holds at once: the picture's pixels, written by libpng
// in place, and for a 16-bit file its samples too. The buffers are not
// cleared before libpng fills them, so memory that a failing decode never
// wrote is never touched. libpng checks every chunk.
//
// Encoding writes the header, the sRGB chunk, the image data and the end
// chunk: no time stamp and no text chunk, so the same pixels always give the
// same bytes with the same libpng and zlib (the generated resources rely on
// it).
//
// Threads: any; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kit/draw/raster.h"

namespace kit {

constexpr int64_t max_png_pixels = int64_t{1} << 26;
// Bytes a decoded picture takes for each of its pixels.
constexpr int64_t png_pixel_bytes = 4;
// Bytes a pixel of a 16-bit file takes while it is decoded, beside the
// picture's own.
constexpr int64_t png_linear_sample_bytes = 8;

enum class PngResult {
    decoded,
    damaged,         // not a whole, valid PNG
    data_too_short,  // its compressed data cannot give the pixels it declares
    too_large,       // more than max_png_pixels
    over_limit,      // its pixels would take more than the memory allowed
};

// Decodes the PNG in data[0..size) into image (ARGB, straight alpha; grey,
// palette, 16-bit and transparency chunks all become 8-bit ARGB).
// memory_limit: the bytes the decode may hold at once (png_pixel_bytes a
// pixel, plus png_linear_sample_bytes for a 16-bit file). Returns decoded, or why not (image is then empty).
PngResult decode_png(const uint8_t* data, size_t size, raster::Image& image,
                     int64_t memory_limit = std::numeric_limits<int64_t>::max());

enum class PngAlpha {
    drop,  // RGB: the picture is drawn opaque
    keep,  // RGBA: the picture is drawn with its transparency
};

// The PNG file of image (pixels 0xAARRGGBB). Empty optional on failure (no
// pixels, a pixel count that is not width x height, or libpng refusing),
// with the reason in why.
std::optional<std::vector<uint8_t>> encode_png(const raster::Image& image, PngAlpha alpha, std::string& why);

// Writes image as a PNG file with alpha (encode_png with keep). 0 or -1.
int write_png_file(const std::string& path, const raster::Image& image);

}  // namespace kit
