// PNG pictures to and from the rasterizer's images, via libpng's simplified
// API, entirely in memory.
//
// Decoding never trusts the file: libpng checks every chunk, and a picture
// larger than max_png_pixels is refused before any pixel memory is taken.
// Threads: any; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/draw/raster.h"

namespace kit {

constexpr int64_t max_png_pixels = int64_t{1} << 26;

// Decodes the PNG in data[0..size) into image (ARGB, straight alpha; grey,
// palette, 16-bit and transparency chunks all become 8-bit ARGB). Returns 0,
// or -1 for anything that is not a whole, valid PNG (image is then empty).
int decode_png(const uint8_t* data, size_t size, raster::Image& image);

// Writes image as a PNG file with alpha. 0 or -1.
int write_png_file(const std::string& path, const raster::Image& image);

}  // namespace kit
