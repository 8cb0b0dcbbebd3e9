// Text operations: size, type and the formatted string.
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "kit/core.h"
#include "kit/draw/raster.h"
#include "kit/draw/utf8.h"

using kit::core::state;

namespace {

// The formatted text's bound, terminating NUL included.
constexpr int format_buffer_bytes = 2048;

}  // namespace

// Sizes below 1 are refused with -1 and the stored size is kept; the size takes effect at the next
// DrawFormatString, which reads it from the shared state.
int SetFontSize(int size) {
    if (size < 1) return -1;
    state().font_size = size;
    return 0;
}

// Any value other than the two font-type constants returns -1 and leaves the current type in
// place.
int ChangeFontType(int type) {
    if (type != KIT_FONTTYPE_NORMAL && type != KIT_FONTTYPE_ANTIALIASING_EDGE) return -1;
    state().font_type = type;
    return 0;
}

int DrawFormatString(int x, int y, unsigned int color, const char* format, ...) {
    auto& s = state();
    kit::raster::Image* target = kit::core::draw_target_image();
    if (!target || !format) return -1;
    char buffer[format_buffer_bytes];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) return -1;
    std::string_view text(
        buffer, static_cast<size_t>(written) < sizeof buffer ? static_cast<size_t>(written) : sizeof buffer - 1);
    // vsnprintf returns the full untruncated length, so written at or past 2048 means the view was
    // cut to 2047 bytes; a UTF-8 sequence split by that cut is dropped instead of drawing as
    // U+FFFD.
    if (static_cast<size_t>(written) >= sizeof buffer) text = kit::utf8::without_cut_end(text);
    const uint32_t rgb = color & 0x00FFFFFFu;
    if (const kit::headless::Observer* observer = kit::headless::observer()) {
        observer->text(s.draw_target, x, y, rgb, s.font_size, s.font_type, text);
    }
    const auto type =
        s.font_type == KIT_FONTTYPE_ANTIALIASING_EDGE ? kit::raster::FontType::edge : kit::raster::FontType::plain;
    return kit::raster::draw_text(*target, x, y, rgb, s.font_size, type, text, s.draw) < 0 ? -1 : 0;
}
