// Boxes, pictures and the compositing rule shared with text (text_raster.cpp).
#include "kit/draw/raster.h"

#include <algorithm>

#include "kit/draw/raster_pixel.h"
#include "kit/draw/raster_rows.h"

namespace kit::raster {

Image make_image(int width, int height, uint32_t argb) {
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, argb);
    return image;
}

void clear(Image& target, uint32_t argb) { rows::fill(target.pixels.data(), target.pixels.size(), argb); }

namespace {

// The part of [x, x + w) x [y, y + h) inside the target.
struct Clip {
    int x1, y1, x2, y2;
    bool empty() const { return x1 >= x2 || y1 >= y2; }
};

Clip clip_to(const Image& target, int x1, int y1, int x2, int y2) {
    return {std::max(x1, 0), std::max(y1, 0), std::min(x2, target.width), std::min(y2, target.height)};
}

bool all_opaque(const uint32_t* row, int x1, int x2) {
    uint32_t all = 0xFF000000u;
    for (int x = x1; x < x2; ++x) all &= row[x];
    return all == 0xFF000000u;
}

rows::Factors factors_of(const DrawState& state) {
    return rows::Factors(pixel::clamp_byte(state.bright_red), pixel::clamp_byte(state.bright_green),
                         pixel::clamp_byte(state.bright_blue));
}

bool plain_brightness(const DrawState& state) {
    return pixel::clamp_byte(state.bright_red) == 255 && pixel::clamp_byte(state.bright_green) == 255 &&
           pixel::clamp_byte(state.bright_blue) == 255;
}

}  // namespace

void fill_box(Image& target, int x1, int y1, int x2, int y2, uint32_t rgb, const DrawState& state) {
    const Clip clip = clip_to(target, x1, y1, x2, y2);
    if (clip.empty()) return;
    const uint32_t colour = pixel::brighten(rgb, state);
    const int opacity = pixel::blend_opacity(state);
    if (opacity == 0) return;
    for (int y = clip.y1; y < clip.y2; ++y) {
        uint32_t* row = target.pixels.data() + static_cast<size_t>(y) * target.width;
        const auto n = static_cast<size_t>(clip.x2 - clip.x1);
        if (opacity == 255) {
            rows::fill(row + clip.x1, n, colour | 0xFF000000u);
        } else if (all_opaque(row, clip.x1, clip.x2)) {
            rows::blend_colour_over_opaque(row + clip.x1, n, colour, opacity);
        } else {
            for (int x = clip.x1; x < clip.x2; ++x) row[x] = pixel::over(row[x], colour, opacity);
        }
    }
}

namespace {

// mul255(value, factor) for every byte value: one lookup per channel in the
// per-pixel loops instead of the multiply and rounding. Filled only under a
// brightness, as filling costs more than drawing a small picture.
struct ScaleTable {
    uint8_t of[256];
    ScaleTable(int factor, bool used) {
        if (!used) return;
        for (int v = 0; v < 256; ++v) of[v] = static_cast<uint8_t>(pixel::mul255(v, factor));
    }
};

// The source colour under the state's brightness, with or without tables.
struct Brightener {
    ScaleTable red, green, blue;
    Brightener(const DrawState& state, bool used)
        : red(pixel::clamp_byte(state.bright_red), used),
          green(pixel::clamp_byte(state.bright_green), used),
          blue(pixel::clamp_byte(state.bright_blue), used) {}
    uint32_t operator()(uint32_t s) const {
        return static_cast<uint32_t>(red.of[(s >> 16) & 0xFF]) << 16 |
               static_cast<uint32_t>(green.of[(s >> 8) & 0xFF]) << 8 | blue.of[s & 0xFF];
    }
};

// over() at the one opacity the blend mode gives, for opaque destinations;
// other destinations and other opacities take over() itself, so every pixel
// comes out as over() would make it.
struct FixedOver {
    int alpha;
    ScaleTable source, destination;
    explicit FixedOver(int opacity)
        : alpha(opacity), source(opacity, opacity < 255), destination(255 - opacity, opacity < 255) {}
    uint32_t operator()(uint32_t dst, uint32_t rgb) const {
        if (alpha >= 255) return rgb | 0xFF000000u;
        if ((dst >> 24) != 0xFF) return pixel::over(dst, rgb, alpha);
        const int r = source.of[(rgb >> 16) & 0xFF] + destination.of[(dst >> 16) & 0xFF];
        const int g = source.of[(rgb >> 8) & 0xFF] + destination.of[(dst >> 8) & 0xFF];
        const int b = source.of[rgb & 0xFF] + destination.of[dst & 0xFF];
        return 0xFF000000u |
               static_cast<uint32_t>(pixel::clamp_byte(r) << 16 | pixel::clamp_byte(g) << 8 | pixel::clamp_byte(b));
    }
};

// One pixel of draw_image. honour: the source's alpha counts; bright: the
// state's brightness is not the identity.
template <bool honour, bool bright>
void draw_pixel(uint32_t& d, uint32_t s, const Brightener& brighten, const FixedOver& blend) {
    if constexpr (honour) {
        const uint32_t source_alpha = s >> 24;
        // mul255(0, opacity) is 0: such a pixel leaves the destination as is.
        if (source_alpha == 0) return;
        if (source_alpha != 0xFF) {
            const uint32_t colour = bright ? brighten(s) : s & 0x00FFFFFFu;
            d = pixel::over(d, colour, pixel::mul255(static_cast<int>(source_alpha), blend.alpha));
            return;
        }
        // mul255(255, opacity) is the opacity itself.
    }
    d = blend(d, bright ? brighten(s) : s & 0x00FFFFFFu);
}

// One row of draw_image, in blocks of 8 pixels; with transparency honoured
// a block with no visible pixel is passed over whole.
template <bool honour, bool bright>
void draw_row(uint32_t* row, const uint32_t* src, int x1, int x2, const Brightener& brighten, const FixedOver& blend) {
    constexpr int block = 8;
    for (int x = x1; x < x2; x += block) {
        const int end = std::min(x + block, x2);
        if constexpr (honour) {
            uint32_t alphas = 0;
            for (int i = x; i < end; ++i) alphas |= src[i];
            if ((alphas >> 24) == 0) continue;
        }
        for (int i = x; i < end; ++i) draw_pixel<honour, bright>(row[i], src[i], brighten, blend);
    }
}

// What one call of draw_image lays with: the blend's opacity, the
// brightness, and their tables.
struct Pen {
    int opacity;
    bool bright;
    Brightener brighten;
    FixedOver blend;
    rows::Factors factors;
    explicit Pen(const DrawState& state)
        : opacity(pixel::blend_opacity(state)),
          bright(!plain_brightness(state)),
          brighten(state, bright),
          blend(opacity),
          factors(factors_of(state)) {}
};

// Draws src[x1..x2) onto row[x1..x2) every pixel as if opaque: the pixels of
// a picture drawn with its transparency ignored, or an opaque run of one
// drawn with it honoured (where the two rules agree).
void draw_opaque_span(uint32_t* row, const uint32_t* src, int x1, int x2, const Pen& pen) {
    const auto n = static_cast<size_t>(x2 - x1);
    if (pen.opacity == 255) {
        pen.bright ? rows::copy_brightened(row + x1, src + x1, n, pen.factors)
                   : rows::copy_opaque(row + x1, src + x1, n);
    } else if (all_opaque(row, x1, x2)) {
        rows::blend_over_opaque(row + x1, src + x1, n, pen.factors, pen.opacity);
    } else {
        pen.bright ? draw_row<false, true>(row, src, x1, x2, pen.brighten, pen.blend)
                   : draw_row<false, false>(row, src, x1, x2, pen.brighten, pen.blend);
    }
}

void draw_honoured_span(uint32_t* row, const uint32_t* src, int x1, int x2, const Pen& pen) {
    pen.bright ? draw_row<true, true>(row, src, x1, x2, pen.brighten, pen.blend)
               : draw_row<true, false>(row, src, x1, x2, pen.brighten, pen.blend);
}

// The run's pixels of one visible stretch, drawn pixel by pixel with their
// own opacities.
void draw_partial_run(uint32_t* row, const uint32_t* src, int x1, int x2, const Pen& pen) {
    for (int x = x1; x < x2; ++x) {
        pen.bright ? draw_pixel<true, true>(row[x], src[x], pen.brighten, pen.blend)
                   : draw_pixel<true, false>(row[x], src[x], pen.brighten, pen.blend);
    }
}

uint32_t* row_of(Image& image, int y) { return image.pixels.data() + static_cast<size_t>(y) * image.width; }

// The source row that lands on target row ty, indexed by target x.
const uint32_t* source_row(const Image& source, int x, int y, int ty) {
    return source.pixels.data() + static_cast<size_t>(ty - y) * source.width - x;
}

// Calls draw_row(row, src, source_y, clip, pen) for each target row that
// source, placed at (x, y), covers inside the target: row and src indexed by
// target x, source_y the source's own row. Nothing when nothing would show.
template <typename DrawRow>
void for_each_row(Image& target, int x, int y, const Image& source, const DrawState& state, DrawRow draw_row) {
    const Clip clip = clip_to(target, x, y, x + source.width, y + source.height);
    if (clip.empty() || pixel::blend_opacity(state) == 0) return;
    const Pen pen(state);
    for (int ty = clip.y1; ty < clip.y2; ++ty)
        draw_row(row_of(target, ty), source_row(source, x, y, ty), static_cast<size_t>(ty - y), clip, pen);
}

}  // namespace

void draw_image(Image& target, int x, int y, const Image& source, Transparency transparency, const DrawState& state) {
    for_each_row(target, x, y, source, state,
                 [transparency](uint32_t* row, const uint32_t* src, size_t, const Clip& clip, const Pen& pen) {
                     transparency == Transparency::honour ? draw_honoured_span(row, src, clip.x1, clip.x2, pen)
                                                          : draw_opaque_span(row, src, clip.x1, clip.x2, pen);
                 });
}

Image brightened(const Image& source, const DrawState& state) {
    Image out;
    out.width = source.width;
    out.height = source.height;
    out.pixels.resize(source.pixels.size());
    rows::copy_brightened(out.pixels.data(), source.pixels.data(), source.pixels.size(), factors_of(state));
    return out;
}

Runs find_runs(const Image& image) {
    Runs found;
    found.row_start.reserve(static_cast<size_t>(image.height) + 1);
    for (int y = 0; y < image.height; ++y) {
        found.row_start.push_back(static_cast<uint32_t>(found.runs.size()));
        const uint32_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        int x = 0;
        while (x < image.width) {
            const uint32_t alpha = row[x] >> 24;
            if (alpha == 0) {
                ++x;
                continue;
            }
            const bool opaque = alpha == 0xFF;
            const int begin = x;
            // A stretch of the same kind: opaque, or visible and not opaque.
            while (x < image.width && (row[x] >> 24) != 0 && ((row[x] >> 24) == 0xFF) == opaque) ++x;
            found.runs.push_back({begin, x, opaque});
        }
    }
    found.row_start.push_back(static_cast<uint32_t>(found.runs.size()));
    return found;
}

void draw_image(Image& target, int x, int y, const Image& source, const Runs& runs, const DrawState& state) {
    for_each_row(target, x, y, source, state,
                 [&runs, x](uint32_t* row, const uint32_t* src, size_t source_y, const Clip& clip, const Pen& pen) {
                     const auto first = runs.runs.begin() + runs.row_start[source_y];
                     const auto last = runs.runs.begin() + runs.row_start[source_y + 1];
                     for (auto run = first; run != last; ++run) {
                         const int x1 = std::max(run->begin + x, clip.x1);
                         const int x2 = std::min(run->end + x, clip.x2);
                         if (x1 >= x2) continue;
                         run->opaque ? draw_opaque_span(row, src, x1, x2, pen)
                                     : draw_partial_run(row, src, x1, x2, pen);
                     }
                 });
}

}  // namespace kit::raster
