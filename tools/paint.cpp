/*
 * Implements the smooth drawing declared in paint.h. A shape is a lambda that returns a signed
 * distance. fill_shape samples that distance at each pixel centre, turns it into coverage on a
 * one-pixel ramp, writes the coverage into a transparent layer and composites the layer once
 * through the kit. Text is rasterised at four times its size into a white coverage mask and
 * box-averaged down to alpha. The mask can be dilated for an outline, and tinted copies are
 * composited in the order shadow, outline, glyph. key_cap combines both paths, using rounded boxes
 * for the cap and centred text for the label.
 */
#include "tools/paint.h"

#include <algorithm>
#include <cmath>

namespace resgen::paint {
namespace {

namespace raster = kit::raster;

// Text is drawn this many times larger and reduced by averaging.
constexpr int supersample = 4;

double length(Point v) { return std::hypot(v.x, v.y); }

// Projects p onto the line through a and b and clamps the parameter t to 0..1, so the nearest
// point stays on the segment. A zero-length segment (span 0) measures to a. Example: p (5,3), a
// (0,0), b (10,0) gives t 0.5 and distance 3.
double segment_distance(Point p, Point a, Point b) {
    const Point ab{b.x - a.x, b.y - a.y};
    const Point ap{p.x - a.x, p.y - a.y};
    const double span = ab.x * ab.x + ab.y * ab.y;
    const double t = span > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / span, 0.0, 1.0) : 0.0;
    return length({ap.x - t * ab.x, ap.y - t * ab.y});
}

// Alpha is clamped to 0..255 so an opacity product outside that range cannot spill into the colour
// bits, and the top byte of rgb is discarded.
std::uint32_t argb(std::uint32_t rgb, int alpha) {
    return (static_cast<std::uint32_t>(std::clamp(alpha, 0, 255)) << 24) | (rgb & 0xFFFFFF);
}

// Interpolates one 8-bit channel at bit offset shift and rounds it. Example: channel 0x00 to 0xFF
// at t 0.5 gives 127.5, which rounds to 128 (0x80).
std::uint32_t mix_channel(std::uint32_t from, std::uint32_t to, int shift, double t) {
    const double a = (from >> shift) & 0xFF;
    const double b = (to >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
}

// Coverage mask of text: alpha 0..255 per pixel, white, with pad pixels of
// room on every side for an outline or a shadow.
Image text_mask(int size, std::string_view utf8, int pad) {
    const int big_size = size * supersample;
    // The kit's width can be negative, which is treated as no width. The big canvas is 1.5 em
    // high, so size 20 gives an 80-pixel em and 120 rows.
    const int big_width = std::max(0, raster::text_width(big_size, raster::FontType::plain, utf8));
    const int big_height = big_size * 3 / 2;
    Image big = raster::make_image(big_width, big_height, 0);
    raster::draw_text(big, 0, 0, 0xFFFFFF, big_size, raster::FontType::plain, utf8, {});

    // The width rounds up so a partly used last column of samples is kept. The height rounds down.
    const int width = (big_width + supersample - 1) / supersample;
    const int height = big_height / supersample;
    Image mask = raster::make_image(width + 2 * pad, height + 2 * pad, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int covered = 0;
            for (int sy = 0; sy < supersample; ++sy) {
                for (int sx = 0; sx < supersample; ++sx) {
                    const int bx = x * supersample + sx;
                    const int by = y * supersample + sy;
                    // The bx guard covers the rounded-up last column, whose samples can fall past
                    // the big image. Any nonzero alpha counts as covered.
                    if (bx < big_width && (big.pixels[static_cast<std::size_t>(by * big_width + bx)] >> 24) != 0) {
                        ++covered;
                    }
                }
            }
            // Rounded average over the 16 samples: 8 covered gives (2040+8)/16 = 128, and 16
            // covered gives 255.
            const int alpha = (covered * 255 + supersample * supersample / 2) / (supersample * supersample);
            // Written pad pixels in from the top-left, leaving the border transparent for dilation
            // and shadow.
            mask.pixels[static_cast<std::size_t>((y + pad) * mask.width + x + pad)] = argb(0xFFFFFF, alpha);
        }
    }
    return mask;
}

// The mask widened by radius pixels: each pixel takes the strongest coverage
// within a disc around it.
Image dilate(const Image& mask, int radius) {
    Image wide = raster::make_image(mask.width, mask.height, 0);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            std::uint32_t best = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    // The extra + radius rounds the disc outward. Radius 1 allows dx²+dy² up to 2,
                    // so the diagonals count and the neighbourhood is the full 3x3 square.
                    if (dx * dx + dy * dy > radius * radius + radius) continue;
                    const int sx = x + dx;
                    const int sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= mask.width || sy >= mask.height) continue;
                    best = std::max(best, mask.pixels[static_cast<std::size_t>(sy * mask.width + sx)] >> 24);
                }
            }
            wide.pixels[static_cast<std::size_t>(y * mask.width + x)] = argb(0xFFFFFF, static_cast<int>(best));
        }
    }
    return wide;
}

// Scales each pixel's alpha by opacity/255 and recolours it. Alpha 255 at opacity 128 gives 128.
Image tinted(const Image& mask, std::uint32_t rgb, int opacity) {
    Image out = mask;
    for (std::uint32_t& p : out.pixels) p = argb(rgb, static_cast<int>((p >> 24) * opacity / 255));
    return out;
}

}  // namespace

Shape circle(Point centre, double radius) {
    return [=](Point p) { return length({p.x - centre.x, p.y - centre.y}) - radius; };
}

// Negative within thickness/2 of the circle of radius on either side, because the distance to the
// circle is taken as an absolute value.
Shape ring(Point centre, double radius, double thickness) {
    return [=](Point p) { return std::fabs(length({p.x - centre.x, p.y - centre.y}) - radius) - thickness / 2; };
}

Shape capsule(Point a, Point b, double radius) {
    return [=](Point p) { return segment_distance(p, a, b) - radius; };
}

// The half extents shrink by corner, and corner is subtracted at the end, so the edge is a box
// whose corners are rounded with radius corner. Example: box 0..20 with corner 4 gives half 6, and
// the centre gets -6 - 4 = -10, ten pixels inside the edge.
Shape rounded_box(double x1, double y1, double x2, double y2, double corner) {
    const Point centre{(x1 + x2) / 2, (y1 + y2) / 2};
    const Point half{(x2 - x1) / 2 - corner, (y2 - y1) / 2 - corner};
    return [=](Point p) {
        const double qx = std::fabs(p.x - centre.x) - half.x;
        const double qy = std::fabs(p.y - centre.y) - half.y;
        const double outside = length({std::max(qx, 0.0), std::max(qy, 0.0)});
        return outside + std::min(std::max(qx, qy), 0.0) - corner;
    };
}

Shape polygon(std::vector<Point> corners) {
    return [corners = std::move(corners)](Point p) {
        // Starts far outside. With no corners the loop never runs, so every point reads as
        // outside.
        double nearest = 1e300;
        bool inside = false;
        const std::size_t n = corners.size();
        // j starts at the last corner, so the closing edge from the last corner back to the first
        // is included.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point a = corners[j];
            const Point b = corners[i];
            nearest = std::min(nearest, segment_distance(p, a, b));
            // Even-odd crossing test on a ray to the right. The y-straddle check skips horizontal
            // edges, so the division never meets a.y == b.y.
            if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
        }
        return inside ? -nearest : nearest;
    };
}

// The absolute value makes both sides of the edge positive, so the result is negative only within
// thickness/2 of the edge.
Shape band(Shape shape, double thickness) {
    return [shape = std::move(shape), thickness](Point p) { return std::fabs(shape(p)) - thickness / 2; };
}

void fill_shape(Image& target, const Shape& shape, Bounds bounds, std::uint32_t rgb, double grow, int opacity) {
    // Growing can push the edge ceil(grow) pixels past bounds, and the one-pixel ramp adds one
    // more. The box is then clipped to the target.
    const int margin = static_cast<int>(std::ceil(grow)) + 1;
    const int x1 = std::max(0, bounds.x1 - margin);
    const int y1 = std::max(0, bounds.y1 - margin);
    const int x2 = std::min(target.width, bounds.x2 + margin);
    const int y2 = std::min(target.height, bounds.y2 + margin);
    if (x1 >= x2 || y1 >= y2) return;
    Image layer = raster::make_image(x2 - x1, y2 - y1, 0);
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            // Sampled at the pixel centre.
            const double distance = shape({x + 0.5, y + 0.5}) - grow;
            // Coverage runs linearly from 1 at distance -0.5 to 0 at +0.5, so a centre exactly on
            // the edge gets half. Distance 0.2 at opacity 255 gives 0.3 × 255, which rounds to 77.
            const double coverage = std::clamp(0.5 - distance, 0.0, 1.0);
            if (coverage <= 0) continue;
            layer.pixels[static_cast<std::size_t>((y - y1) * layer.width + (x - x1))] =
                argb(rgb, static_cast<int>(std::lround(coverage * opacity)));
        }
    }
    // Layer pixels that were never written stay at alpha 0, so compositing with transparency
    // honoured leaves the target unchanged there.
    raster::draw_image(target, x1, y1, layer, raster::Transparency::honour, {});
}

void vertical_gradient(Image& target, Bounds bounds, std::uint32_t top_rgb, std::uint32_t bottom_rgb) {
    const int rows = bounds.y2 - bounds.y1;
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        // The first row gets exactly top_rgb and the last gets bottom_rgb. A single row uses
        // top_rgb alone, which avoids dividing by zero.
        const double t = rows > 1 ? static_cast<double>(y - bounds.y1) / (rows - 1) : 0.0;
        const std::uint32_t rgb = mix_channel(top_rgb, bottom_rgb, 16, t) | mix_channel(top_rgb, bottom_rgb, 8, t) |
                                  mix_channel(top_rgb, bottom_rgb, 0, t);
        raster::fill_box(target, bounds.x1, y, bounds.x2, y + 1, rgb, {});
    }
}

int text_width(int size, std::string_view utf8) {
    const int big = raster::text_width(size * supersample, raster::FontType::plain, utf8);
    // Measured at the supersampled size and rounded up the same way text_mask rounds its width, so
    // the advance matches the drawn mask.
    return big < 0 ? 0 : (big + supersample - 1) / supersample;
}

void draw_text(Image& target, int x, int y, std::string_view utf8, const TextStyle& style) {
    // One pixel more than the outline, so the dilated mask still fits inside the padded image.
    const int pad = style.outline + 1;
    const Image mask = text_mask(style.size, utf8, pad);
    // Shifting back by pad makes the glyph cell, not the mask's padding, start at (x, y).
    const int left = x - pad;
    const int top = y - pad;
    if (style.shadow > 0) {
        // With an outline, the shadow uses the dilated silhouette so it matches the outlined
        // text's outer edge.
        const Image& shape = style.outline > 0 ? dilate(mask, style.outline) : mask;
        raster::draw_image(target, left + style.shadow, top + style.shadow,
                           tinted(shape, style.shadow_rgb, style.shadow_opacity), raster::Transparency::honour, {});
    }
    if (style.outline > 0) {
        raster::draw_image(target, left, top, tinted(dilate(mask, style.outline), style.outline_rgb, 255),
                           raster::Transparency::honour, {});
    }
    raster::draw_image(target, left, top, tinted(mask, style.rgb, 255), raster::Transparency::honour, {});
}

void draw_text_centred(Image& target, int centre_x, int y, std::string_view utf8, const TextStyle& style) {
    draw_text(target, centre_x - text_width(style.size, utf8) / 2, y, utf8, style);
}

int key_cap(Image& target, int x, int y, int height, std::string_view label, int text_size) {
    // Label width plus one text_size of padding, but never narrower than height, so a short label
    // gives a square cap.
    const int width = std::max(height, text_width(text_size, label) + text_size);
    const Shape cap = rounded_box(x, y, x + width, y + height, 4);
    const Bounds bounds{x, y, x + width, y + height};
    // The dark fill, grown by 1.2 pixels, shows only as a border once the light cap is drawn over
    // it. The grey strip across the bottom 4 pixels then shades the cap's lower lip.
    fill_shape(target, cap, bounds, 0x4a4a4a, 1.2);
    fill_shape(target, cap, bounds, 0xf4f4f4);
    fill_shape(target, rounded_box(x + 2, y + height - 5, x + width - 2, y + height - 1, 2), bounds, 0xd0d0d0);
    draw_text_centred(target, x + width / 2, y + (height - text_size) / 2 - 1, label,
                      {.size = text_size, .rgb = 0x202020});
    // Returning the right edge lets callers chain caps side by side.
    return x + width;
}

}  // namespace resgen::paint
