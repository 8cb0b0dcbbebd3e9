// The title picture. It also lies behind the settings screen at a quarter
// of its brightness, under labels from x 140 to 720 and y 130 to 500, so its
// own shapes are kept broad and its colours dark enough not to fight them.
#include <string>

#include "tools/paint.h"
#include "tools/pictures.h"

namespace resgen {

using kit::raster::Image;
using kit::raster::make_image;

namespace {

constexpr int rods = 13;
constexpr int rod_pitch = 42;
constexpr int frame_top = 262;
constexpr int beam_top = 308;
constexpr int beam_bottom = 316;
constexpr int frame_bottom = 418;
constexpr int bead_half_width = 18;
constexpr int bead_half_height = 8;
// The number the abacus shows, one digit a rod from the left.
constexpr char shown_number[] = "0000123456789";

void bead(Image& image, int centre_x, int centre_y) {
    const double cx = centre_x;
    const double cy = centre_y;
    const paint::Shape shape = paint::polygon({{cx - bead_half_width, cy},
                                               {cx - 7, cy - bead_half_height},
                                               {cx + 7, cy - bead_half_height},
                                               {cx + bead_half_width, cy},
                                               {cx + 7, cy + bead_half_height},
                                               {cx - 7, cy + bead_half_height}});
    const paint::Bounds bounds{centre_x - bead_half_width - 2, centre_y - bead_half_height - 2,
                               centre_x + bead_half_width + 2, centre_y + bead_half_height + 2};
    paint::fill_shape(image, shape, bounds, 0x2a1206, 1.5);
    paint::fill_shape(image, shape, bounds, 0x9a5424, 0.5);
    paint::fill_shape(image, paint::capsule({cx - 9, cy - 4}, {cx + 9, cy - 4}, 1.6), bounds, 0xe0a070, 0, 170);
}

// A soroban: one bead above the beam counts five, four below count one
// each; a bead counts when it is pushed against the beam.
void abacus(Image& image) {
    const int left = 400 - (rods / 2) * rod_pitch - 34;
    const int right = 400 + (rods / 2) * rod_pitch + 34;
    const paint::Shape frame = paint::rounded_box(left, frame_top, right, frame_bottom, 10);
    paint::fill_shape(image, frame, {left, frame_top, right, frame_bottom}, 0x000000, 4, 90);
    paint::fill_shape(image, frame, {left, frame_top, right, frame_bottom}, 0x4a2a12);
    kit::raster::fill_box(image, left + 12, frame_top + 10, right - 12, frame_bottom - 10, 0x1d2b24, {});

    for (int rod = 0; rod < rods; ++rod) {
        const int x = 400 + (rod - rods / 2) * rod_pitch;
        kit::raster::fill_box(image, x - 1, frame_top + 10, x + 2, frame_bottom - 10, 0xb8a27a, {});
    }
    kit::raster::fill_box(image, left + 12, beam_top, right - 12, beam_bottom, 0x4a2a12, {});

    for (int rod = 0; rod < rods; ++rod) {
        const int x = 400 + (rod - rods / 2) * rod_pitch;
        // Unit dots on the beam at every third rod from the right, as on a real one.
        if ((rods - 1 - rod) % 3 == 0) {
            paint::fill_shape(image, paint::circle({x + 0.5, (beam_top + beam_bottom) / 2.0}, 2.2),
                              {x - 4, beam_top, x + 5, beam_bottom}, 0xf0e6c8);
        }
        const int digit = shown_number[rod] - '0';
        const int heaven_y = digit >= 5 ? beam_top - bead_half_height - 1 : frame_top + 10 + bead_half_height + 1;
        bead(image, x, heaven_y);
        const int counted = digit % 5;
        for (int i = 0; i < 4; ++i) {
            const int y = i < counted ? beam_bottom + bead_half_height + 1 + i * (2 * bead_half_height + 1)
                                      : frame_bottom - 10 - bead_half_height - 1 - (3 - i) * (2 * bead_half_height + 1);
            bead(image, x, y);
        }
    }
}

}  // namespace

Image make_title_picture() {
    Image image = make_image(800, 600, 0xFF000000);
    paint::vertical_gradient(image, {0, 0, 800, 600}, 0x0b3352, 0x0d5a4c);
    paint::fill_shape(image, paint::band(paint::rounded_box(16, 16, 784, 584, 16), 2), {0, 0, 800, 600}, 0xd9b45a, 0,
                      200);

    paint::draw_text_centred(image, 400, 50, "Kelmora",
                             {.size = 120,
                              .rgb = 0xfff2c0,
                              .outline = 4,
                              .outline_rgb = 0x142233,
                              .shadow = 6,
                              .shadow_rgb = 0x000000,
                              .shadow_opacity = 110});
    paint::draw_text_centred(image, 400, 196, "そろばん式 見取り算ドリル",
                             {.size = 40, .rgb = 0xffd84a, .outline = 3, .outline_rgb = 0x142233});
    abacus(image);
    paint::draw_text_centred(image, 400, 440, "縦に並んだ数をたしたり、ひいたり。5問のタイムに挑戦！",
                             {.size = 24, .rgb = 0xffffff, .outline = 2, .outline_rgb = 0x142233});

    const std::string start = "Enterキーでスタート";
    const int width = paint::text_width(36, start) + 64;
    const paint::Shape pill = paint::rounded_box(400 - width / 2, 494, 400 + width / 2, 550, 28);
    const paint::Bounds pill_bounds{400 - width / 2, 494, 400 + width / 2, 550};
    paint::fill_shape(image, pill, pill_bounds, 0x3a1e00, 2);
    paint::fill_shape(image, pill, pill_bounds, 0xe8892e);
    paint::draw_text_centred(image, 400, 504, start,
                             {.size = 36, .rgb = 0xffffff, .outline = 2, .outline_rgb = 0x6a3000});
    return image;
}

}  // namespace resgen
