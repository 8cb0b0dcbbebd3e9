// The compositing rule written out one pixel at a time, with no tables and
// no skipping: what every fast road of draw_image must equal byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/draw/raster.h"
#include "kit/draw/raster_pixel.h"

namespace kit_test {

inline void draw_by_rule(kit::raster::Image& target, int x, int y, const kit::raster::Image& source,
                         kit::raster::Transparency transparency, const kit::raster::DrawState& state) {
    namespace pixel = kit::raster::pixel;
    const int opacity = pixel::blend_opacity(state);
    for (int sy = 0; sy < source.height; ++sy) {
        for (int sx = 0; sx < source.width; ++sx) {
            const int tx = x + sx;
            const int ty = y + sy;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
            const std::uint32_t s = source.pixels[static_cast<std::size_t>(sy) * source.width + sx];
            const int alpha = transparency == kit::raster::Transparency::honour
                                  ? pixel::mul255(static_cast<int>(s >> 24), opacity)
                                  : opacity;
            std::uint32_t& d = target.pixels[static_cast<std::size_t>(ty) * target.width + tx];
            d = pixel::over(d, pixel::brighten(s, state), alpha);
        }
    }
}

}  // namespace kit_test
