// PNG encoding of the generated pictures with libpng.
//
// The file holds the header, the sRGB chunk, the image data and the end
// chunk: no time stamp and no text chunk, so the same pixels always give the
// same bytes with the same libpng and zlib.
//
// Any thread (libpng's simplified write keeps no shared state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/draw/raster.h"

namespace resgen {

enum class PngAlpha {
    drop,  // RGB: the picture is drawn opaque
    keep,  // RGBA: the picture is drawn with its transparency
};

// The PNG file of image (pixels 0xAARRGGBB). Empty optional on failure, with
// the reason in error (when not null).
std::optional<std::vector<std::uint8_t>> encode_png(const kit::raster::Image& image, PngAlpha alpha,
                                                    std::string* error);

}  // namespace resgen
