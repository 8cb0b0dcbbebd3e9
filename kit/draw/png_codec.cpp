#include "kit/draw/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "kit/draw/png_chunks.h"

namespace kit {
namespace {

// 16-bit samples (linear, premultiplied RGBA from libpng) to 8-bit straight
// ARGB: the stored values scaled, with no gamma change.
void from_linear16(const uint16_t* rgba, size_t count, uint32_t* pixels) {
    auto to8 = [](uint32_t v) { return (v * 255 + 32767) / 65535; };
    for (size_t i = 0; i < count; ++i) {
        const uint16_t* p = &rgba[i * 4];
        const uint32_t alpha = p[3];
        if (alpha == 0) {
            pixels[i] = 0;  // libpng premultiplies, so no colour survives
            continue;
        }
        auto channel = [&](uint16_t c) { return to8(std::min<uint32_t>(65535, (c * 65535u + alpha / 2) / alpha)); };
        pixels[i] = to8(alpha) << 24 | channel(p[0]) << 16 | channel(p[1]) << 8 | channel(p[2]);
    }
}

// Frees libpng's read state however the decode ends.
struct PngReadFreer {
    void operator()(png_image* png) const { png_image_free(png); }
};

}  // namespace

PngResult decode_png(const uint8_t* data, size_t size, raster::Image& image, int64_t memory_limit) {
    image = raster::Image{};
    PngHeader header;
    std::vector<uint8_t> chunks;
    switch (check_png_chunks(data, size, header, chunks)) {
        case PngLayout::whole:
            break;
        case PngLayout::damaged:
            return PngResult::damaged;
        case PngLayout::data_too_short:
            return PngResult::data_too_short;
    }
    const int64_t pixels = int64_t{header.width} * header.height;
    if (pixels > max_png_pixels) return PngResult::too_large;  // size bound
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, chunks.data(), chunks.size())) return PngResult::damaged;
    const std::unique_ptr<png_image, PngReadFreer> read_state(&png);
    // libpng takes 16-bit files as linear and 8-bit ones as sRGB; reading
    // each at its own depth keeps the stored values (an 8-bit target would
    // gamma-encode 16-bit samples). A 16-bit file needs its samples and the
    // picture's pixels at once, so the caller's bound counts both.
    const bool linear = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    const int64_t peak_bytes = linear ? png_pixel_bytes + png_linear_sample_bytes : png_pixel_bytes;
    if (pixels > memory_limit / peak_bytes) return PngResult::over_limit;  // the caller's bound
    const size_t count = static_cast<size_t>(pixels);
    raster::Image decoded;
    decoded.width = static_cast<int>(png.width);
    decoded.height = static_cast<int>(png.height);
    // Neither buffer is cleared: libpng fills it, and memory that a failing
    // decode never wrote is never touched.
    decoded.pixels.resize(count);
    if (linear) {
        png.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
        const std::unique_ptr<uint16_t[]> rgba(new uint16_t[count * 4]);
        if (!png_image_finish_read(&png, nullptr, rgba.get(), 0, nullptr)) return PngResult::damaged;
        from_linear16(rgba.get(), count, decoded.pixels.data());
    } else {
        // BGRA in memory is 0xAARRGGBB in a little-endian uint32_t.
        png.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&png, nullptr, decoded.pixels.data(), 0, nullptr)) return PngResult::damaged;
    }
    image = std::move(decoded);
    return PngResult::decoded;
}

std::optional<std::vector<uint8_t>> encode_png(const raster::Image& image, PngAlpha alpha, std::string& why) {
    const auto fail = [&why](const char* reason) -> std::optional<std::vector<uint8_t>> {
        why = reason;
        return std::nullopt;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        return fail("picture has no pixels or a wrong pixel count");
    }

    const int channels = alpha == PngAlpha::keep ? 4 : 3;
    std::vector<uint8_t> rows;
    rows.reserve(image.pixels.size() * static_cast<size_t>(channels));
    for (uint32_t argb : image.pixels) {
        rows.push_back(static_cast<uint8_t>(argb >> 16));
        rows.push_back(static_cast<uint8_t>(argb >> 8));
        rows.push_back(static_cast<uint8_t>(argb));
        if (channels == 4) rows.push_back(static_cast<uint8_t>(argb >> 24));
    }

    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = alpha == PngAlpha::keep ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;

    // First pass measures, second pass writes.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        return fail("libpng could not size the picture");
    }
    std::vector<uint8_t> file(size);
    if (!png_image_write_to_memory(&png, file.data(), &size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        return fail("libpng could not write the picture");
    }
    file.resize(size);
    return file;
}

int write_png_file(const std::string& path, const raster::Image& image) {
    std::string unsaid;  // the -1 is all that a failure owes here
    const std::optional<std::vector<uint8_t>> file = encode_png(image, PngAlpha::keep, unsaid);
    if (!file) return -1;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    out.close();
    return out ? 0 : -1;
}

}  // namespace kit
