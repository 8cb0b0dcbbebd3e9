// Smooth drawing for the generated pictures, on top of the kit's rasterizer.
//
// The kit draws boxes, pictures and unsmoothed text. The pictures want round
// shapes and soft text edges, so this adds:
// - shapes given by a signed distance (negative inside), filled with an
//   anti-aliased edge of one pixel;
// - text drawn with the kit's font at four times the size and reduced,
//   which smooths it without the kit's black edge; optional outline and
//   drop shadow.
// Everything is composited through kit::raster::draw_image, so the result
// is what the kit itself would produce from the same coverage.
//
// Pure functions of their arguments, except that text needs the kit's font
// (check kit::raster::font_available first; without it text draws nothing).
// Text shares the kit's glyph cache: one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kit/draw/raster.h"

namespace resgen::paint {

using kit::raster::Image;

struct Point {
    double x;
    double y;
};

// Signed distance in pixels from a point to a shape's edge; negative inside.
using Shape = std::function<double(Point)>;

Shape circle(Point centre, double radius);
// A band of thickness around the circle of radius.
Shape ring(Point centre, double radius, double thickness);
// The segment a-b thickened by radius on every side (round caps).
Shape capsule(Point a, Point b, double radius);
Shape rounded_box(double x1, double y1, double x2, double y2, double corner);
// A simple polygon, corners in order.
Shape polygon(std::vector<Point> corners);

// The edge of shape as a line of thickness, centred on the edge.
Shape band(Shape shape, double thickness);

// Pixel bounds x1 <= x < x2, y1 <= y < y2 that hold a shape (clipped to the
// target when drawn).
struct Bounds {
    int x1;
    int y1;
    int x2;
    int y2;
};

// Fills shape grown by grow pixels (an outline is the grown shape drawn
// first in the edge colour) in rgb at opacity (0 to 255).
void fill_shape(Image& target, const Shape& shape, Bounds bounds, std::uint32_t rgb, double grow = 0,
                int opacity = 255);

// Rows from y1 to y2 - 1 blended linearly from top_rgb to bottom_rgb.
void vertical_gradient(Image& target, Bounds bounds, std::uint32_t top_rgb, std::uint32_t bottom_rgb);

struct TextStyle {
    int size = 20;  // pixel em
    std::uint32_t rgb = 0;
    int outline = 0;  // pixels of edge around the glyphs; 0: none
    std::uint32_t outline_rgb = 0;
    int shadow = 0;  // offset of a drop shadow; 0: none
    std::uint32_t shadow_rgb = 0;
    int shadow_opacity = 128;
};

// Advance width of text at size, in pixels.
int text_width(int size, std::string_view utf8);
// Draws text with the top-left of its cell at (x, y).
void draw_text(Image& target, int x, int y, std::string_view utf8, const TextStyle& style);
// Draws text centred on centre_x.
void draw_text_centred(Image& target, int centre_x, int y, std::string_view utf8, const TextStyle& style);

// A keyboard key: a light rounded cap of height with label centred in it,
// at least as wide as it is high. Returns the x just right of the cap.
int key_cap(Image& target, int x, int y, int height, std::string_view label, int text_size);

}  // namespace resgen::paint
