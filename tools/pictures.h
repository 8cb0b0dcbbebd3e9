// The drill's seven pictures, drawn with the kit's rasterizer and font.
//
// Sizes follow the places where the drill draws them on its 800x600 screen:
// - kelmora.png 800x600, opaque: the title, and the dimmed background of the
//   settings screen;
// - setumei.png 600x450, opaque: the explanation, framed at (100, 50);
// - o.png and x.png 60x60 with alpha: right and wrong on a result row, at
//   (300, y) between the row's label and its time (x 425);
// - arror.png 60x38 with alpha: the settings cursor at x 70, wholly left of
//   the labels at x 140, centred on a 30-pixel label from 4 pixels above it;
// - kaasoru.png 340x120 with alpha: the key guide at the top left, which
//   bounces down 5 pixels and still ends above the first value box (y 130);
// - alt_f4.png 200x54 with alpha: "Alt+F4で終了" at (30, 490), bouncing 2
//   pixels; its panel starts 6 pixels down, below the fifth row's label,
//   and ends left of the highlight boxes (x 460).
//
// Needs the kit's font (kit::raster::font_available). One thread.
#pragma once

#include <string>
#include <vector>

#include "kit/draw/png_codec.h"
#include "kit/draw/raster.h"

namespace resgen {

struct PictureResource {
    std::string name;  // file name under image/, e.g. "o.png"
    kit::raster::Image image;
    kit::PngAlpha alpha;
};

kit::raster::Image make_title_picture();
kit::raster::Image make_explanation_picture();
kit::raster::Image make_right_mark();
kit::raster::Image make_wrong_mark();
kit::raster::Image make_cursor_arrow();
kit::raster::Image make_key_guide();
kit::raster::Image make_alt_f4_panel();

// All seven, in the order the drill loads them: x, o, arror, kaasoru,
// kelmora, setumei, alt_f4.
std::vector<PictureResource> make_pictures();

}  // namespace resgen
