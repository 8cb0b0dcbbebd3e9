// Per-pixel arithmetic of the rasterizer (inline: it runs for every pixel).
//
// Pixels are 0xAARRGGBB, straight alpha. over() lays a colour with an
// opacity over a destination pixel; the rounding keeps every channel within
// 1 of the exact value.
#pragma once

#include <cstdint>

#include "kit/draw/raster.h"

namespace kit::raster::pixel {

inline int clamp_byte(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// a * b / 255, rounded, for a and b in 0..255.
inline int mul255(int a, int b) {
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// The opacity that the blend mode gives later drawing.
inline int blend_opacity(const DrawState& state) {
    return state.blend == BlendMode::alpha ? clamp_byte(state.blend_param) : 255;
}

// rgb with each channel multiplied by the state's brightness; alpha dropped.
inline uint32_t brighten(uint32_t rgb, const DrawState& state) {
    const int r = mul255(static_cast<int>((rgb >> 16) & 0xFF), clamp_byte(state.bright_red));
    const int g = mul255(static_cast<int>((rgb >> 8) & 0xFF), clamp_byte(state.bright_green));
    const int b = mul255(static_cast<int>(rgb & 0xFF), clamp_byte(state.bright_blue));
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Colour rgb at opacity alpha (0..255) laid over the pixel dst.
inline uint32_t over(uint32_t dst, uint32_t rgb, int alpha) {
    if (alpha <= 0) return dst;
    if (alpha >= 255) return rgb | 0xFF000000u;
    const int dst_alpha = static_cast<int>(dst >> 24);
    const int inverse = 255 - alpha;
    if (dst_alpha == 255) {
        const int r =
            mul255(static_cast<int>((rgb >> 16) & 0xFF), alpha) + mul255(static_cast<int>((dst >> 16) & 0xFF), inverse);
        const int g =
            mul255(static_cast<int>((rgb >> 8) & 0xFF), alpha) + mul255(static_cast<int>((dst >> 8) & 0xFF), inverse);
        const int b = mul255(static_cast<int>(rgb & 0xFF), alpha) + mul255(static_cast<int>(dst & 0xFF), inverse);
        return 0xFF000000u | static_cast<uint32_t>(clamp_byte(r) << 16 | clamp_byte(g) << 8 | clamp_byte(b));
    }
    // A (partly) transparent destination: the straight-alpha "over" rule.
    const int dst_weight = mul255(dst_alpha, inverse);
    const int out_alpha = alpha + dst_weight;
    if (out_alpha == 0) return 0;
    auto channel = [&](int shift) {
        const int s = static_cast<int>((rgb >> shift) & 0xFF);
        const int d = static_cast<int>((dst >> shift) & 0xFF);
        return clamp_byte((s * alpha + d * dst_weight + out_alpha / 2) / out_alpha);
    };
    return static_cast<uint32_t>(out_alpha) << 24 |
           static_cast<uint32_t>(channel(16) << 16 | channel(8) << 8 | channel(0));
}

}  // namespace kit::raster::pixel
