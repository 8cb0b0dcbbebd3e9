// Boxes, pictures and the compositing rule shared with text (text_raster.cpp).
#include "kit/raster.h"

#include <algorithm>

#include "kit/raster_pixel.h"

namespace kit::raster {

// Negative sizes become 0, so the pixel count is never negative: make_image(-3, 4, c) gives a 0 by
// 4 image with no pixels. The size_t cast keeps the product of width and height out of int
// arithmetic.
Image make_image(int width, int height, uint32_t argb) {
  Image image;
  image.width = std::max(width, 0);
  image.height = std::max(height, 0);
  image.pixels.assign(static_cast<size_t>(image.width) * image.height, argb);
  return image;
}

void clear(Image& target, uint32_t argb) {
  std::fill(target.pixels.begin(), target.pixels.end(), argb);
}

namespace {

// The part of [x, x + w) x [y, y + h) inside the target.
struct Clip {
  int x1, y1, x2, y2;
  bool empty() const { return x1 >= x2 || y1 >= y2; }
};

// Intersects the box with [0, width) x [0, height); the result is empty when the box lies wholly
// outside. For example, x1 = -5 and x2 = -1 become 0 and -1.
Clip clip_to(const Image& target, int x1, int y1, int x2, int y2) {
  return {std::max(x1, 0), std::max(y1, 0), std::min(x2, target.width),
          std::min(y2, target.height)};
}

// The state under which draw_image may take its copying path: no blend mode, and all three
// brightness values clamp to 255.
bool plain_state(const DrawState& state) {
  return state.blend == BlendMode::None && pixel::clamp_byte(state.bright_red) == 255 &&
         pixel::clamp_byte(state.bright_green) == 255 &&
         pixel::clamp_byte(state.bright_blue) == 255;
}

}  // namespace

// A zero opacity draws nothing. 255 writes the brightened colour with its alpha byte forced to FF.
// Any other opacity mixes each pixel through over.
void fill_box(Image& target, int x1, int y1, int x2, int y2, uint32_t rgb,
              const DrawState& state) {
  const Clip clip = clip_to(target, x1, y1, x2, y2);
  if (clip.empty()) return;
  const uint32_t colour = pixel::brighten(rgb, state);
  const int opacity = pixel::blend_opacity(state);
  if (opacity == 0) return;
  for (int y = clip.y1; y < clip.y2; ++y) {
    uint32_t* row = target.pixels.data() + static_cast<size_t>(y) * target.width;
    if (opacity == 255) {
      std::fill(row + clip.x1, row + clip.x2, colour | 0xFF000000u);
    } else {
      for (int x = clip.x1; x < clip.x2; ++x) row[x] = pixel::over(row[x], colour, opacity);
    }
  }
}

void draw_image(Image& target, int x, int y, const Image& source,
                Transparency transparency, const DrawState& state) {
  const Clip clip = clip_to(target, x, y, x + source.width, y + source.height);
  if (clip.empty()) return;
  const int opacity = pixel::blend_opacity(state);
  if (opacity == 0) return;
  // Copying is allowed only when the source alpha is ignored as well; otherwise Honour must scale
  // each pixel's alpha.
  const bool fast = plain_state(state) && transparency == Transparency::Ignore;
  for (int ty = clip.y1; ty < clip.y2; ++ty) {
    uint32_t* row = target.pixels.data() + static_cast<size_t>(ty) * target.width;
    // The row pointer is shifted back by x so that indexing it with the target column reaches the
    // right source column: with x = 10, tx = 12 reads source column 2. The source row is ty - y.
    const uint32_t* src =
        source.pixels.data() + static_cast<size_t>(ty - y) * source.width - x;
    if (fast) {
      for (int tx = clip.x1; tx < clip.x2; ++tx) row[tx] = src[tx] | 0xFF000000u;
      continue;
    }
    for (int tx = clip.x1; tx < clip.x2; ++tx) {
      const uint32_t s = src[tx];
      // Honour scales each source pixel's own alpha by the opacity; Ignore gives every pixel the
      // opacity alone.
      const int alpha = transparency == Transparency::Honour
                            ? pixel::mul255(static_cast<int>(s >> 24), opacity)
                            : opacity;
      row[tx] = pixel::over(row[tx], pixel::brighten(s, state), alpha);
    }
  }
}

}  // namespace kit::raster
