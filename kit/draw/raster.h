// The kit's one software rasterizer.
//
// Every picture, offscreen screen and the back screen is an Image: 32-bit
// pixels 0xAARRGGBB with straight (not premultiplied) alpha, row by row. The
// kit's drawing operations (DrawBox, DrawGraph, DrawFormatString) and the
// resource generator in tools/ both draw with these functions, so a picture
// made at build time looks exactly as it would drawn at run time.
//
// Compositing. A source pixel of colour c and opacity a (0..255) is laid
// "over" the destination: with an opaque destination the result is
// c*a/255 + d*(255-a)/255 per channel, rounded; a transparent destination
// takes the source's colour and opacity. The opacity of a source pixel is the
// product of its own alpha (pictures drawn with Transparency::honour, text
// coverage), and the blend opacity (BlendMode::alpha). Brightness multiplies
// each channel of the source colour by bright/255 before compositing.
//
// Text. The IPA Gothic face (fixed pitch) at a pixel em of `size`. Glyphs
// stand on a fixed advance: size/2 for half-width and size for full-width
// characters with FontType::plain, size/2 + 2 and size + 2 with
// FontType::edge (the one-pixel black edge on each side). The top-left of the
// text cell is at (x, y). Plain text is unsmoothed: every text pixel has
// exactly the colour asked for. The font file is opened on first use (no
// Kit_Init needed) from the path the build found.
//
// Threads: functions on distinct images may run on distinct threads, but the
// text functions share one glyph cache and must stay on one thread.
// Failure: drawing never fails (everything is clipped to the image); the
// text functions return -1 when the font cannot be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kit::raster {

// Leaves a new element uninitialized where the standard allocator would
// zero it, so that a decoder can write a picture's pixels straight into
// them: resize() without a value gives pixels that must all be written.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    using std::allocator<T>::allocator;
    // Only the construction without a value; every other one is the
    // standard one (std::allocator_traits falls back to it).
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
};

using Pixels = std::vector<uint32_t, UninitializedAllocator<uint32_t>>;

struct Image {
    int width = 0;
    int height = 0;
    Pixels pixels;  // width * height, row by row
};

// An image of width x height (negative sizes count as 0) filled with argb.
Image make_image(int width, int height, uint32_t argb);

enum class BlendMode { none, alpha };
enum class Transparency { ignore, honour };
enum class FontType { plain, edge };

struct DrawState {
    BlendMode blend = BlendMode::none;
    int blend_param = 255;  // opacity with BlendMode::alpha, clamped 0..255
    int bright_red = 255;   // channel factors /255, clamped 0..255
    int bright_green = 255;
    int bright_blue = 255;
};

// Sets every pixel to argb.
void clear(Image& target, uint32_t argb);

// Fills x1 <= x < x2, y1 <= y < y2 (clipped) with rgb (0x00RRGGBB) at full
// opacity under the state's blend and brightness.
void fill_box(Image& target, int x1, int y1, int x2, int y2, uint32_t rgb, const DrawState& state);

// Draws source with its top-left corner at (x, y). Transparency::ignore
// draws every pixel opaque; honour uses the source's alpha.
void draw_image(Image& target, int x, int y, const Image& source, Transparency transparency, const DrawState& state);

// source with each colour channel under the state's brightness, opaque:
// drawn with its transparency ignored and the brightness left at 255, it
// gives what source gives drawn so under the state's brightness.
Image brightened(const Image& source, const DrawState& state);

// The visible runs of a picture's rows: stretches whose pixels are all
// opaque, and stretches whose pixels are all visible but partly
// transparent; the transparent pixels between them belong to no run. Found
// once (when a picture is loaded, and when a screen drawn on since is next
// drawn with its transparency honoured), they let drawing pass over the
// transparent pixels without reading them and lay opaque stretches whole,
// as run-length encoded surfaces do.
struct Run {
    int begin = 0;  // the first x
    int end = 0;    // one past the last x
    bool opaque = false;
};

struct Runs {
    std::vector<Run> runs;  // row by row, left to right
    // height + 1 entries: row y's runs are runs[row_start[y]] up to
    // runs[row_start[y + 1]].
    std::vector<uint32_t> row_start;
};

Runs find_runs(const Image& image);

// draw_image with transparency honoured, reading the source only inside
// runs, which must be those of its pixels as they are now. Every pixel comes
// out as draw_image(target, x, y, source, Transparency::honour, state) makes
// it.
void draw_image(Image& target, int x, int y, const Image& source, const Runs& runs, const DrawState& state);

// Draws UTF-8 text; returns the advance width in pixels, or -1 when the font
// cannot be opened. Invalid UTF-8 bytes draw as U+FFFD.
int draw_text(Image& target, int x, int y, uint32_t rgb, int size, FontType type, std::string_view utf8,
              const DrawState& state);

// The advance width draw_text would return, without drawing; -1 when the
// font cannot be opened.
int text_width(int size, FontType type, std::string_view utf8);

// True when the font file opens; else false, with the reason in why.
bool font_available(std::string& why);

}  // namespace kit::raster
