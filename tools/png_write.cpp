/*
 * Encodes a raster Image of packed ARGB words as PNG file bytes through libpng's simplified write
 * API. The pixels are first unpacked into tight RGB or RGBA byte rows. libpng is then called
 * twice, once to measure the output and once to write it. On failure it returns nullopt and, if
 * the caller asked for it, a reason string.
 */
#include "tools/png_write.h"

#include <png.h>

#include <cstring>

namespace resgen {

std::optional<std::vector<std::uint8_t>> encode_png(const kit::raster::Image& image, PngAlpha alpha,
                                                    std::string* error) {
    // The reason is stored only when the caller passed an error pointer.
    const auto fail = [error](const char* reason) -> std::optional<std::vector<std::uint8_t>> {
        if (error != nullptr) *error = reason;
        return std::nullopt;
    };
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return fail("picture has no pixels or a wrong pixel count");
    }

    // With alpha dropped each pixel takes 3 bytes and its alpha byte is discarded.
    const int channels = alpha == PngAlpha::keep ? 4 : 3;
    std::vector<std::uint8_t> rows;
    rows.reserve(image.pixels.size() * static_cast<std::size_t>(channels));
    for (std::uint32_t argb : image.pixels) {
        // Bytes go out as R, G, B and then A, unpacked from the ARGB word to match the
        // PNG_FORMAT_RGB and RGBA layouts.
        rows.push_back(static_cast<std::uint8_t>(argb >> 16));
        rows.push_back(static_cast<std::uint8_t>(argb >> 8));
        rows.push_back(static_cast<std::uint8_t>(argb));
        if (channels == 4) rows.push_back(static_cast<std::uint8_t>(argb >> 24));
    }

    png_image png;
    // The simplified API expects a zeroed png_image with only version, size and format set.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = alpha == PngAlpha::keep ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;

    // First pass measures, second pass writes.
    png_alloc_size_t size = 0;
    // A null buffer makes libpng report the required size. Row stride 0 means the rows are packed
    // at width × channels with no gaps.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        return fail("libpng could not size the picture");
    }
    std::vector<std::uint8_t> file(size);
    if (!png_image_write_to_memory(&png, file.data(), &size, 0, rows.data(), 0, nullptr)) {
        png_image_free(&png);
        return fail("libpng could not write the picture");
    }
    // The second call sets size to the bytes actually written.
    file.resize(size);
    return file;
}

}  // namespace resgen
