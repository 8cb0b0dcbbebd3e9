// The two bouncing panels of the settings screen: the key guide at the top
// left and the reminder of how to quit at the bottom left.
#include "tools/paint.h"
#include "tools/pictures.h"

namespace resgen {

using kit::raster::Image;
using kit::raster::make_image;

namespace {

// The border colour, grown by 2 pixels, lies under the body. The body is drawn at opacity 228 over
// it, so a trace of the border colour shows through. Callers inset the box in their image so the
// 2-pixel growth still fits.
void panel(Image& image, paint::Bounds box, std::uint32_t fill, std::uint32_t border) {
    const paint::Shape shape = paint::rounded_box(box.x1, box.y1, box.x2, box.y2, 12);
    paint::fill_shape(image, shape, box, border, 2);
    paint::fill_shape(image, shape, box, fill, 0, 228);
}

}  // namespace

Image make_key_guide() {
    Image image = make_image(340, 120, 0);
    panel(image, {6, 6, 334, 114}, 0x10233a, 0xffcc33);
    const paint::TextStyle words{.size = 20, .rgb = 0xffffff};
    constexpr int cap_height = 26;
    constexpr int cap_text_size = 17;

    // Each key_cap returns its right edge, so the second cap sits 4 pixels after the first. The
    // description always starts at x 150 whatever the caps' widths.
    int x = paint::key_cap(image, 20, 17, cap_height, "↑", cap_text_size);
    x = paint::key_cap(image, x + 4, 17, cap_height, "↓", cap_text_size);
    paint::draw_text(image, 150, 20, "項目をえらぶ", words);

    x = paint::key_cap(image, 20, 48, cap_height, "←", cap_text_size);
    x = paint::key_cap(image, x + 4, 48, cap_height, "→", cap_text_size);
    paint::draw_text(image, 150, 51, "値を変える", words);

    x = paint::key_cap(image, 20, 79, cap_height, "Enter", cap_text_size);
    x = paint::key_cap(image, x + 4, 79, cap_height, "Space", cap_text_size);
    paint::draw_text(image, 150, 82, "決定してスタート", words);
    return image;
}

Image make_alt_f4_panel() {
    Image image = make_image(200, 54, 0);
    panel(image, {2, 8, 198, 52}, 0x3a0d0d, 0xff8877);
    constexpr int cap_height = 28;
    // The "+" is drawn 3 pixels after the Alt cap and the F4 cap 16 pixels after that, both
    // chained from the returned right edges.
    int x = paint::key_cap(image, 14, 16, cap_height, "Alt", 17);
    paint::draw_text(image, x + 3, 19, "+", {.size = 20, .rgb = 0xffffff});
    x = paint::key_cap(image, x + 16, 16, cap_height, "F4", 17);
    paint::draw_text(image, x + 8, 19, "で終了", {.size = 22, .rgb = 0xffffff});
    return image;
}

}  // namespace resgen
