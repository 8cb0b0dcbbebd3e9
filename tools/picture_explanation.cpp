// The explanation picture shown before the first problem of a round: how a
// problem's column reads, where the answer goes, which keys do what, and
// that the round is five timed problems. The column example uses the
// problem sheet's own look (signs left of the number, a rule below, the
// answer in the dark green field).
#include <string_view>

#include "tools/paint.h"
#include "tools/pictures.h"

namespace resgen {

using kit::raster::Image;
using kit::raster::make_image;

namespace {

constexpr std::uint32_t ink = 0x222222;
constexpr std::uint32_t accent = 0x2a6f97;

// Right-aligned text ending at right_x; the font is fixed pitch, so the
// digits of the example's rows line up column by column.
void right_aligned(Image& image, int right_x, int y, std::string_view text, const paint::TextStyle& style) {
    paint::draw_text(image, right_x - paint::text_width(style.size, text), y, text, style);
}

void example_column(Image& image) {
    const paint::Shape card = paint::rounded_box(20, 84, 210, 236, 8);
    paint::fill_shape(image, card, {20, 84, 210, 236}, 0x9aa89a, 1);
    paint::fill_shape(image, card, {20, 84, 210, 236}, 0xaaccaa);
    const paint::TextStyle row{.size = 22, .rgb = 0x000000};
    right_aligned(image, 190, 94, "1,234", row);
    right_aligned(image, 190, 122, "+567", row);
    right_aligned(image, 190, 150, "-89", row);
    kit::raster::fill_box(image, 34, 180, 196, 182, 0x000000, {});
    kit::raster::fill_box(image, 30, 190, 200, 226, 0xeeee33, {});
    kit::raster::fill_box(image, 33, 193, 197, 223, 0x001100, {});
    right_aligned(image, 190, 197, "1,712", {.size = 22, .rgb = 0x00ee00});
}

void key_row(Image& image, int y, std::initializer_list<std::string_view> caps, std::string_view joiner,
             std::string_view meaning) {
    constexpr int cap_height = 24;
    constexpr int cap_text_size = 15;
    int x = 20;
    bool first = true;
    for (std::string_view cap : caps) {
        if (!first) {
            paint::draw_text(image, x + 2, y + 3, joiner, {.size = 16, .rgb = ink});
            x += paint::text_width(16, joiner) + 4;
        }
        x = paint::key_cap(image, x, y, cap_height, cap, cap_text_size);
        first = false;
    }
    paint::draw_text(image, 240, y + 3, meaning, {.size = 17, .rgb = ink});
}

}  // namespace

Image make_explanation_picture() {
    Image image = make_image(600, 450, 0xFF000000);
    kit::raster::fill_box(image, 0, 0, 600, 450, 0xfffaf0, {});
    kit::raster::fill_box(image, 0, 0, 600, 44, accent, {});
    paint::draw_text_centred(image, 300, 8, "あそびかた", {.size = 28, .rgb = 0xffffff});

    const paint::TextStyle body{.size = 20, .rgb = ink};
    paint::draw_text(image, 20, 54, "縦に並んだ数を、上から順に計算して答えます。", body);

    example_column(image);
    const paint::TextStyle note{.size = 18, .rgb = ink};
    paint::draw_text(image, 230, 94, "「+」の段はたし算、", note);
    paint::draw_text(image, 230, 120, "「-」の段はひき算です。", note);
    paint::draw_text(image, 230, 146, "記号のない1段目から始めます。", note);
    paint::draw_text(image, 230, 180, "答えは画面下の緑の枠に、", note);
    paint::draw_text(image, 230, 206, "電卓のように右から入ります。", note);

    paint::draw_text(image, 20, 248, "使うキー", {.size = 20, .rgb = accent});
    kit::raster::fill_box(image, 20, 272, 580, 274, accent, {});
    key_row(image, 280, {"0", "9"}, "〜", "数字を入れる（上の段でもテンキーでも）");
    key_row(image, 307, {"-", "テンキー+", "Shift+;"}, "", "マイナス記号を付ける／外す");
    key_row(image, 334, {"Backspace", "Delete"}, "", "最後の1ケタを消す");
    key_row(image, 361, {"C"}, "", "答えをぜんぶ消す");
    key_row(image, 388, {"Enter"}, "", "答えを決める");

    kit::raster::fill_box(image, 0, 416, 600, 450, 0xe3eef5, {});
    paint::draw_text_centred(image, 300, 424, "全5問。問題が出てからEnterを押すまでの時間をはかります。",
                             {.size = 17, .rgb = accent});
    return image;
}

}  // namespace resgen
