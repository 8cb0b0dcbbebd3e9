#include "kit/draw/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kit {
namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t read_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Colour-space notes: the kit shows every picture's samples as stored, so a
// picture looks the same however it was saved (with or without a gamma
// note, interlaced or not).
bool is_colour_space_chunk(const uint8_t* type) {
    return std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0 ||
           std::memcmp(type, "sRGB", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0;
}

// Checks the chunk layout and copies the file without its colour-space
// chunks. false for a file that is not laid out as whole chunks up to IEND;
// libpng is then never asked to allocate for a length the file cannot hold.
bool checked_chunks(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    if (size < sizeof png_signature || std::memcmp(data, png_signature, sizeof png_signature) != 0) return false;
    out.assign(data, data + sizeof png_signature);
    size_t at = sizeof png_signature;
    while (true) {
        if (size - at < 12) return false;  // length, type and CRC must be there
        const uint32_t length = read_be32(data + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12) return false;  // chunk past the end
        const uint8_t* type = data + at + 4;
        const size_t whole = size_t{length} + 12;
        if (!is_colour_space_chunk(type)) out.insert(out.end(), data + at, data + at + whole);
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) return true;
    }
}

// 16-bit samples (linear, premultiplied RGBA from libpng) to 8-bit straight
// ARGB: the stored values scaled, with no gamma change.
void from_linear16(const std::vector<uint16_t>& rgba, raster::Image& image) {
    auto to8 = [](uint32_t v) { return (v * 255 + 32767) / 65535; };
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint16_t* p = &rgba[i * 4];
        const uint32_t alpha = p[3];
        if (alpha == 0) {
            image.pixels[i] = 0;  // libpng premultiplies, so no colour survives
            continue;
        }
        auto channel = [&](uint16_t c) { return to8(std::min<uint32_t>(65535, (c * 65535u + alpha / 2) / alpha)); };
        image.pixels[i] = to8(alpha) << 24 | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
    }
}

}  // namespace

int decode_png(const uint8_t* data, size_t size, raster::Image& image) {
    image = raster::Image{};
    std::vector<uint8_t> chunks;
    if (!data || !checked_chunks(data, size, chunks)) return -1;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, chunks.data(), chunks.size())) return -1;
    const int64_t pixels = static_cast<int64_t>(png.width) * png.height;
    if (png.width == 0 || png.height == 0 || pixels > max_png_pixels) {  // size bound
        png_image_free(&png);
        return -1;
    }
    raster::Image decoded;
    decoded.width = static_cast<int>(png.width);
    decoded.height = static_cast<int>(png.height);
    decoded.pixels.resize(static_cast<size_t>(pixels));
    // libpng takes 16-bit files as linear and 8-bit ones as sRGB; reading
    // each at its own depth keeps the stored values (an 8-bit target would
    // gamma-encode 16-bit samples).
    const bool sixteen_bit = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    bool ok;
    if (sixteen_bit) {
        png.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
        std::vector<uint16_t> rgba(static_cast<size_t>(pixels) * 4);
        ok = png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) != 0;
        if (ok) from_linear16(rgba, decoded);
    } else {
        // BGRA in memory is 0xAARRGGBB in a little-endian uint32_t.
        png.format = PNG_FORMAT_BGRA;
        ok = png_image_finish_read(&png, nullptr, decoded.pixels.data(), 0, nullptr) != 0;
    }
    png_image_free(&png);
    if (!ok) return -1;
    image = std::move(decoded);
    return 0;
}

int write_png_file(const std::string& path, const raster::Image& image) {
    if (image.width <= 0 || image.height <= 0) return -1;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_BGRA;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr);
    png_image_free(&png);
    return ok ? 0 : -1;
}

}  // namespace kit
