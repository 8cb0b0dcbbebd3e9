// Text into an Image: glyphs rendered once by SDL2_ttf and cached as
// coverage masks, then composited on a fixed advance.
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/draw/raster.h"
#include "kit/draw/raster_pixel.h"
#include "kit/draw/utf8.h"

namespace kit::raster {
namespace {

// A glyph ready to composite: per pixel an opacity and a factor (/255) for
// the text colour, which is below 255 where the black edge shows through.
struct Glyph {
    // advance is the fixed cell the pen moves by, independent of width; alpha and colour_scale
    // hold width * height entries, row by row, as draw_glyph indexes them.
    int advance = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> colour_scale;
};

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

struct SurfaceFreer {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// Process-wide and unlocked, which is why text calls must stay on one thread; fonts is keyed by
// size and type because plain and edge fonts get different hinting.
struct TextCache {
    bool ttf_ready = false;
    std::map<std::pair<int, FontType>, FontPtr> fonts;
    std::unordered_map<uint64_t, Glyph> glyphs;
};

TextCache& cache() {
    static TextCache instance;
    return instance;
}

// SDL2_ttf is started on the first call; if starting fails, ttf_ready stays false and the next
// call tries again. Only fonts that open are cached, so a font that fails to open is tried again
// on every call.
TTF_Font* font_for(int size, FontType type, std::string& why) {
    TextCache& c = cache();
    if (!c.ttf_ready) {
        if (TTF_Init() != 0) {
            why = std::string("cannot start SDL2_ttf: ") + TTF_GetError();
            return nullptr;
        }
        c.ttf_ready = true;
    }
    auto found = c.fonts.find({size, type});
    if (found != c.fonts.end()) return found->second.get();
    TTF_Font* font = TTF_OpenFont(KELMORA_FONT, size);
    if (!font) {
        why =
            std::string("cannot open the font ") + KELMORA_FONT + " (install fonts-ipafont-gothic): " + TTF_GetError();
        return nullptr;
    }
    // Unsmoothed text gets hinting made for one-bit rendering.
    TTF_SetFontHinting(font, type == FontType::plain ? TTF_HINTING_MONO : TTF_HINTING_NORMAL);
    c.fonts.emplace(std::make_pair(size, type), FontPtr(font));
    return font;
}

// For drawing, where a font that does not open is told by the -1 alone
// (Kit_Init has already said why).
TTF_Font* font_for(int size, FontType type) {
    std::string unsaid;
    return font_for(size, type, unsaid);
}

// The metric only chooses half or full width: an advance under three quarters of the em gives a
// half cell. With size 16, advance 8 (32 < 48) gives 8 and advance 16 gives 16; edge adds 2. A
// failed metric counts as full width.
int fixed_advance(TTF_Font* font, int size, FontType type, char32_t ch) {
    int advance = 0;
    if (TTF_GlyphMetrics32(font, static_cast<Uint32>(ch), nullptr, nullptr, nullptr, nullptr, &advance) != 0) {
        advance = size;
    }
    // The face is fixed pitch: half-width glyphs advance half an em.
    const int cell = advance * 4 < size * 3 ? size / 2 : size;
    return type == FontType::edge ? cell + 2 : cell;
}

// Coverage (0..255) of the glyph as SDL2_ttf renders it, w x h.
std::vector<uint8_t> coverage_of(TTF_Font* font, FontType type, char32_t ch, int& w, int& h) {
    const SDL_Color white{255, 255, 255, 255};
    SurfacePtr surface(type == FontType::plain ? TTF_RenderGlyph32_Solid(font, static_cast<Uint32>(ch), white)
                                               : TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(ch), white));
    w = 0;
    h = 0;
    if (!surface) return {};
    w = surface->w;
    h = surface->h;
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h, 0);
    const auto* base = static_cast<const uint8_t*>(surface->pixels);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = base + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < w; ++x) {
            uint8_t value;
            if (type == FontType::plain) {
                value = row[x] != 0 ? 255 : 0;  // palette index 0 is the background
            } else {
                uint32_t argb;
                std::memcpy(&argb, row + 4 * x, 4);
                value = static_cast<uint8_t>(argb >> 24);
            }
            coverage[static_cast<size_t>(y) * w + x] = value;
        }
    }
    return coverage;
}

Glyph make_glyph(TTF_Font* font, int size, FontType type, char32_t ch) {
    Glyph glyph;
    glyph.advance = fixed_advance(font, size, type, ch);
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> text = coverage_of(font, type, ch, w, h);
    if (type == FontType::plain) {
        glyph.width = w;
        glyph.height = h;
        glyph.alpha = text;
        glyph.colour_scale.assign(text.size(), 255);
        return glyph;
    }
    // The edge: the coverage spread by one pixel each way, in black, under the
    // text, which sits one pixel in from the cell's corner.
    glyph.width = w + 2;
    glyph.height = h + 2;
    const size_t count = static_cast<size_t>(glyph.width) * glyph.height;
    glyph.alpha.assign(count, 0);
    glyph.colour_scale.assign(count, 0);
    auto text_at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return text[static_cast<size_t>(y) * w + x];
    };
    // Each pixel lays text coverage t over a black edge as strong as the largest coverage in the 3
    // x 3 block around it: a = t + edge*(255 - t)/255, and colour_scale = t*255/a is the text
    // colour's share. With t = 128 and edge = 255, a = 255 and the scale is 128; with t = 0 beside
    // a stroke, the scale is 0, pure black.
    for (int y = 0; y < glyph.height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            int edge = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge = std::max(edge, text_at(x - 1 + dx, y - 1 + dy));
            const int t = text_at(x - 1, y - 1);
            const int a = t + pixel::mul255(edge, 255 - t);
            const size_t i = static_cast<size_t>(y) * glyph.width + x;
            glyph.alpha[i] = static_cast<uint8_t>(a);
            glyph.colour_scale[i] = static_cast<uint8_t>(a == 0 ? 0 : (t * 255 + a / 2) / a);
        }
    }
    return glyph;
}

const Glyph* glyph_for(int size, FontType type, char32_t ch) {
    // The key packs the size from bit 40, the edge flag at bit 32 and the code point, which needs
    // at most 21 bits, in the low bits.
    const uint64_t key = static_cast<uint64_t>(size) << 40 | static_cast<uint64_t>(type == FontType::edge) << 32 | ch;
    TextCache& c = cache();
    auto found = c.glyphs.find(key);
    if (found != c.glyphs.end()) return &found->second;
    TTF_Font* font = font_for(size, type);
    if (!font) return nullptr;
    // The returned pointer stays valid after later insertions, since unordered_map keeps its
    // elements in place when it grows.
    return &c.glyphs.emplace(key, make_glyph(font, size, type, ch)).first->second;
}

uint32_t scaled(uint32_t rgb, int scale) {
    if (scale == 255) return rgb;
    const int r = pixel::mul255(static_cast<int>((rgb >> 16) & 0xFF), scale);
    const int g = pixel::mul255(static_cast<int>((rgb >> 8) & 0xFF), scale);
    const int b = pixel::mul255(static_cast<int>(rgb & 0xFF), scale);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Columns are clipped once to x_start..x_end and rows in the loop, so row[gx] lands on column x0 +
// gx inside the target. Mask opacity is multiplied by the blend opacity: a = 255 at blend 128 lays
// 128.
void draw_glyph(Image& target, int x0, int y0, const Glyph& glyph, uint32_t colour, int opacity) {
    const int x_start = std::max(0, -x0);
    const int x_end = std::min(glyph.width, target.width - x0);
    for (int gy = std::max(0, -y0); gy < glyph.height && y0 + gy < target.height; ++gy) {
        uint32_t* row = target.pixels.data() + static_cast<size_t>(y0 + gy) * target.width + x0;
        const size_t base = static_cast<size_t>(gy) * glyph.width;
        for (int gx = x_start; gx < x_end; ++gx) {
            const int a = glyph.alpha[base + gx];
            if (a == 0) continue;
            row[gx] = pixel::over(row[gx], scaled(colour, glyph.colour_scale[base + gx]), pixel::mul255(a, opacity));
        }
    }
}

// Characters below space and DEL are skipped: neither drawn nor advanced.
bool is_drawn(char32_t ch) { return ch >= 0x20 && ch != 0x7F; }

}  // namespace

int draw_text(Image& target, int x, int y, uint32_t rgb, int size, FontType type, std::string_view utf8,
              const DrawState& state) {
    // The font is checked before any glyph, so even empty text returns -1 without a font. At
    // opacity 0 nothing is drawn but the pen still advances, keeping the result equal to
    // text_width.
    if (size < 1) return 0;
    if (!font_for(size, type)) return -1;
    const uint32_t colour = pixel::brighten(rgb, state);
    const int opacity = pixel::blend_opacity(state);
    int pen = x;
    for (char32_t ch : utf8::decode(utf8)) {
        if (!is_drawn(ch)) continue;
        const Glyph* glyph = glyph_for(size, type, ch);
        if (!glyph) return -1;
        if (opacity > 0) draw_glyph(target, pen, y, *glyph, colour, opacity);
        pen += glyph->advance;
    }
    return pen - x;
}

// Unlike draw_text it does not check the font first: empty or all-control text returns 0 even when
// the font cannot be opened. Glyphs it looks up are rendered and cached for later drawing.
int text_width(int size, FontType type, std::string_view utf8) {
    if (size < 1) return 0;
    int width = 0;
    for (char32_t ch : utf8::decode(utf8)) {
        if (!is_drawn(ch)) continue;
        const Glyph* glyph = glyph_for(size, type, ch);
        if (!glyph) return -1;
        width += glyph->advance;
    }
    return width;
}

// Probes with a size-20 plain font; on success that font stays cached.
bool font_available(std::string& why) { return font_for(20, FontType::plain, why) != nullptr; }

}  // namespace kit::raster
