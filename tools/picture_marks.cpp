// The small pictures drawn over other screens: the right and wrong marks
// and the settings cursor. Each has a dark edge so that it stands out on
// the results' cyan and on the dimmed title alike.
#include "tools/paint.h"
#include "tools/pictures.h"

namespace resgen {

using kit::raster::Image;
using kit::raster::make_image;

Image make_right_mark() {
    Image image = make_image(60, 60, 0);
    const paint::Shape mark = paint::ring({30, 30}, 21, 9);
    paint::fill_shape(image, mark, {0, 0, 60, 60}, 0x5a0000, 2);
    paint::fill_shape(image, mark, {0, 0, 60, 60}, 0xe8302a);
    return image;
}

Image make_wrong_mark() {
    Image image = make_image(60, 60, 0);
    const paint::Shape strokes[] = {paint::capsule({15, 15}, {45, 45}, 5), paint::capsule({45, 15}, {15, 45}, 5)};
    for (const paint::Shape& stroke : strokes) paint::fill_shape(image, stroke, {0, 0, 60, 60}, 0x0a1a4a, 2);
    for (const paint::Shape& stroke : strokes) paint::fill_shape(image, stroke, {0, 0, 60, 60}, 0x2f62e8);
    return image;
}

Image make_cursor_arrow() {
    Image image = make_image(60, 38, 0);
    const paint::Shape arrow = paint::polygon({{5, 13}, {32, 13}, {32, 4}, {55, 19}, {32, 34}, {32, 25}, {5, 25}});
    paint::fill_shape(image, arrow, {0, 0, 60, 38}, 0x3a2400, 2.5);
    paint::fill_shape(image, arrow, {0, 0, 60, 38}, 0xffcc33, 0.5);
    return image;
}

}  // namespace resgen
