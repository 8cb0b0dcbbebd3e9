// Whole-row operations of the rasterizer, written on 16-byte vectors.
//
// The compiler at -O2 runs these loops a pixel at a time, and they run over
// every pixel of every frame (the clear, the background, the copy of a
// sheet), so they are written four pixels a step with the compiler's vector
// types, which need nothing beyond the baseline instruction set. Each gives
// exactly what its per-pixel rule gives (pixel::mul255 and pixel::over's
// opaque case): the channel arithmetic fits in 16-bit lanes, as
// 255 * 255 + 128 + 254 < 65536.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kit::raster::rows {

using Quad = uint32_t __attribute__((vector_size(16)));   // four pixels
using Lanes = uint16_t __attribute__((vector_size(16)));  // their channels, two a pixel

inline Quad load(const uint32_t* at) {
    Quad q;
    std::memcpy(&q, at, sizeof q);
    return q;
}

inline void store(uint32_t* at, Quad q) { std::memcpy(at, &q, sizeof q); }

inline Quad splat(uint32_t value) { return Quad{value, value, value, value}; }

// Sets out[0..n) to value: a first stretch written, then copied on (the C
// library's copy beats any loop of ours on long rows).
inline void fill(uint32_t* out, size_t n, uint32_t value) {
    constexpr size_t stretch = 1024;
    const size_t head = std::min(n, stretch);
    size_t i = 0;
    for (; i + 4 <= head; i += 4) store(out + i, splat(value));
    for (; i < head; ++i) out[i] = value;
    for (size_t done = head; done < n; done += std::min(head, n - done)) {
        std::memcpy(out + done, out, std::min(head, n - done) * sizeof *out);
    }
}

// out[i] = in[i] made opaque.
inline void copy_opaque(uint32_t* out, const uint32_t* in, size_t n) {
    const Quad alpha = splat(0xFF000000u);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) store(out + i, load(in + i) | alpha);
    for (; i < n; ++i) out[i] = in[i] | 0xFF000000u;
}

// mul255 on each 16-bit lane: value * factor / 255, rounded.
inline Lanes mul255(Lanes value, Lanes factor) {
    const Lanes t = value * factor + 128;
    return (t + (t >> 8)) >> 8;
}

// The factors of one pixel's channels laid out as a pixel's lanes: blue
// and red in one pair, green and alpha (kept) in the other.
struct Factors {
    Lanes blue_red, green_alpha;
    Factors(int red, int green, int blue) {
        for (int i = 0; i < 8; i += 2) {
            blue_red[i] = static_cast<uint16_t>(blue);
            blue_red[i + 1] = static_cast<uint16_t>(red);
            green_alpha[i] = static_cast<uint16_t>(green);
            green_alpha[i + 1] = 255;
        }
    }
};

inline Lanes blue_red_of(Quad q) { return reinterpret_cast<Lanes>(q & splat(0x00FF00FFu)); }
inline Lanes green_alpha_of(Quad q) { return reinterpret_cast<Lanes>((q >> 8) & splat(0x00FF00FFu)); }
inline Quad join(Lanes blue_red, Lanes green_alpha) {
    return reinterpret_cast<Quad>(blue_red) | reinterpret_cast<Quad>(green_alpha) << 8;
}

// out[i] = in[i] with each colour channel multiplied by its factor / 255,
// opaque.
inline void copy_brightened(uint32_t* out, const uint32_t* in, size_t n, const Factors& f) {
    const Quad alpha = splat(0xFF000000u);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Quad s = load(in + i);
        store(out + i, join(mul255(blue_red_of(s), f.blue_red), mul255(green_alpha_of(s), f.green_alpha)) | alpha);
    }
    for (; i < n; ++i) {
        const Quad s = splat(in[i]);
        const Quad d = join(mul255(blue_red_of(s), f.blue_red), mul255(green_alpha_of(s), f.green_alpha));
        out[i] = d[0] | 0xFF000000u;
    }
}

// Colour lanes at opacity alpha (1..254) laid over opaque destination
// lanes: pixel::over's opaque case.
struct OverOpaque {
    Lanes source_share, destination_share;
    explicit OverOpaque(int alpha)
        : source_share(Lanes{} + static_cast<uint16_t>(alpha)),
          destination_share(Lanes{} + static_cast<uint16_t>(255 - alpha)) {}
    Lanes source(Lanes colour) const { return mul255(colour, source_share); }
    Lanes operator()(Lanes source_part, Lanes destination) const {
        const Lanes most = Lanes{} + 255;
        const Lanes sum = source_part + mul255(destination, destination_share);
        return sum > most ? most : sum;
    }
};

// out[i] = in[i], brightened, laid at opacity alpha (1..254) over out[i],
// which must be opaque.
inline void blend_over_opaque(uint32_t* out, const uint32_t* in, size_t n, const Factors& f, int alpha) {
    const OverOpaque over(alpha);
    const auto blend = [&](Quad s, Quad d) {
        return join(over(over.source(mul255(blue_red_of(s), f.blue_red)), blue_red_of(d)),
                    over(over.source(mul255(green_alpha_of(s), f.green_alpha)), green_alpha_of(d))) |
               splat(0xFF000000u);
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) store(out + i, blend(load(in + i), load(out + i)));
    for (; i < n; ++i) out[i] = blend(splat(in[i]), splat(out[i]))[0];
}

// out[i] = rgb laid at opacity alpha (1..254) over out[i], which must be
// opaque.
inline void blend_colour_over_opaque(uint32_t* out, size_t n, uint32_t rgb, int alpha) {
    const OverOpaque over(alpha);
    const Lanes blue_red = over.source(blue_red_of(splat(rgb)));
    const Lanes green_alpha = over.source(green_alpha_of(splat(rgb)));
    const auto blend = [&](Quad d) {
        return join(over(blue_red, blue_red_of(d)), over(green_alpha, green_alpha_of(d))) | splat(0xFF000000u);
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) store(out + i, blend(load(out + i)));
    for (; i < n; ++i) out[i] = blend(splat(out[i]))[0];
}

}  // namespace kit::raster::rows
