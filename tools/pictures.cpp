/*
 * Collects the seven pictures by calling each drawing function and pairing the result with its
 * file name and its PNG alpha choice. The title and explanation pictures are drawn opaque and drop
 * alpha, while the rest keep their transparent surroundings.
 */
#include "tools/pictures.h"

namespace resgen {

std::vector<PictureResource> make_pictures() {
    std::vector<PictureResource> pictures;
    pictures.push_back({"x.png", make_wrong_mark(), kit::PngAlpha::keep});
    pictures.push_back({"o.png", make_right_mark(), kit::PngAlpha::keep});
    pictures.push_back({"arror.png", make_cursor_arrow(), kit::PngAlpha::keep});
    pictures.push_back({"kaasoru.png", make_key_guide(), kit::PngAlpha::keep});
    pictures.push_back({"kelmora.png", make_title_picture(), kit::PngAlpha::drop});
    pictures.push_back({"setumei.png", make_explanation_picture(), kit::PngAlpha::drop});
    pictures.push_back({"alt_f4.png", make_alt_f4_panel(), kit::PngAlpha::keep});
    return pictures;
}

}  // namespace resgen
