// Drawing operations: targets, pictures, boxes, blend and brightness.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/api/kit.h"
#include "kit/core.h"
#include "kit/draw/png_codec.h"
#include "kit/draw/raster.h"
#include "kit/file_source.h"
#include "kit/resource_budget.h"
#include "platform/conv_string.h"
#include "platform/log.h"

using kit::core::state;

namespace {

// Screens larger than this are refused rather than risk exhausting memory.
constexpr int max_screen_side = 8192;

// Handles come from next_graph, which only counts up here. A deleted graph's handle therefore
// never names a later graph.
int add_graph(kit::core::Graph graph) {
    auto& s = state();
    const int handle = s.next_graph++;
    s.graphs.emplace(handle, std::move(graph));
    return handle;
}

// Callers ask only about failed results; decoded falls through to the generic message.
std::string why_not_decoded(kit::PngResult result) {
    switch (result) {
        case kit::PngResult::decoded:
            break;
        case kit::PngResult::damaged:
            return "damaged picture";
        case kit::PngResult::data_too_short:
            return "damaged picture: its compressed data is too short for the pixels it declares";
        case kit::PngResult::too_large:
            return "picture too large: more than 2^26 pixels";
        case kit::PngResult::over_limit:
            return kit::budget::refusal();
    }
    return "damaged picture";
}

// The kit's log line for a picture that cannot be opened, naming it with the
// directory it was looked for in, read through the same table.
void log_picture_missing(const char* path) {
    // A path that does not convert to UTF-16 is logged with an empty name instead of failing the
    // log line.
    const std::u16string wide_path = platform::utf16_from_utf8(path ? path : "").value_or(u"");
    const std::u16string line = u"Graph File Load Failed : " + kit::searched_directory() + u" : " + wide_path + u"\n";
    ErrorLogAddUTF16LE(line.c_str());
}

bool dimmed(const kit::raster::DrawState& draw) {
    // Any channel below 255 counts as dimmed. SetDrawBright keeps each channel within 0 to 255.
    return draw.bright_red != 255 || draw.bright_green != 255 || draw.bright_blue != 255;
}

bool same_brightness(const kit::raster::DrawState& a, const kit::raster::DrawState& b) {
    return a.bright_red == b.bright_red && a.bright_green == b.bright_green && a.bright_blue == b.bright_blue;
}

// Pictures larger than the screen are not kept twice.
bool fits_the_screen(const kit::raster::Image& image) {
    return image.width <= kit::core::screen_width && image.height <= kit::core::screen_height;
}

// A picture drawn under a brightness with its transparency ignored: drawn
// straight the first time a brightness is met (a fade changes it every
// frame), and from a brightened copy, made once, while the brightness stays
// (a screen that dims its background keeps one for most of its frames).
void draw_dimmed(kit::raster::Image& target, int x, int y, kit::core::Graph& source,
                 const kit::raster::DrawState& draw) {
    // Take a fade from 255 down to 0: the brightness differs on every frame, so each frame draws
    // straight and no copy is ever made. At a steady 128, the first frame draws straight, the
    // second builds the copy, and later frames reuse it.
    if (!same_brightness(source.brightened_by, draw)) {
        source.brightened_by = draw;
        source.brightened = {};
        kit::raster::draw_image(target, x, y, source.image, kit::raster::Transparency::ignore, draw);
        return;
    }
    if (source.brightened.pixels.empty()) source.brightened = kit::raster::brightened(source.image, draw);
    // The copy already carries the brightness, so it is drawn at full brightness to avoid applying
    // it twice.
    kit::raster::DrawState plain = draw;
    plain.bright_red = plain.bright_green = plain.bright_blue = 255;
    kit::raster::draw_image(target, x, y, source.brightened, kit::raster::Transparency::ignore, plain);
}

}  // namespace

int SetDrawScreen(int handle) {
    auto& s = state();
    if (!s.running) return -1;
    // Only the back screen or a graph made by MakeScreen may become the target; loaded pictures
    // are refused.
    if (handle != KIT_SCREEN_BACK) {
        auto found = s.graphs.find(handle);
        if (found == s.graphs.end() || !found->second.is_screen) return -1;
    }
    s.draw_target = handle;
    return 0;
}

int MakeScreen(int width, int height, int use_alpha) {
    if (!state().running || width <= 0 || height <= 0 || width > max_screen_side || height > max_screen_side) {
        return -1;
    }
    kit::core::Graph graph;
    graph.is_screen = true;
    graph.has_alpha = use_alpha != FALSE;
    // A screen with alpha starts with every pixel zero; one without starts with only the top byte
    // of each pixel set.
    graph.image = kit::raster::make_image(width, height, graph.has_alpha ? 0u : 0xFF000000u);
    return add_graph(std::move(graph));
}

// The second argument is ignored. A missing file is logged to the kit's log before the common
// report.
int LoadGraph(const char* path, int) {
    if (!state().running) return -1;
    std::vector<uint8_t> bytes;
    const kit::ReadResult read = kit::read_whole_file(path, bytes);
    if (read == kit::ReadResult::missing) log_picture_missing(path);
    if (read != kit::ReadResult::read) {
        kit::report_not_loaded(path, read);
        return -1;
    }
    kit::core::Graph graph;
    const kit::PngResult decoded = kit::decode_png(bytes.data(), bytes.size(), graph.image, kit::budget::available());
    if (decoded != kit::PngResult::decoded) {
        kit::report_not_decoded(path, why_not_decoded(decoded));
        return -1;
    }
    graph.has_alpha = true;
    // The runs are found once at load; for a picture they stay current, because only screens can
    // be draw targets.
    graph.runs = kit::raster::find_runs(graph.image);
    graph.runs_current = true;
    // The charge is kept in the graph so that DeleteGraph can release exactly this amount. Screens
    // charge nothing, so their release is 0.
    graph.budget_charge = static_cast<int64_t>(graph.image.pixels.size()) * kit::png_pixel_bytes;
    kit::budget::charge(graph.budget_charge);  // fits: the decoder was held to what is available
    return add_graph(std::move(graph));
}

int DeleteGraph(int handle, int) {
    auto& s = state();
    if (!s.running) return -1;
    const auto found = s.graphs.find(handle);
    if (found == s.graphs.end()) return -1;
    kit::budget::release(found->second.budget_charge);
    s.graphs.erase(found);
    // Deleting the current target sends drawing back to the back screen, so the target never names
    // a missing graph.
    if (s.draw_target == handle) s.draw_target = KIT_SCREEN_BACK;
    return 0;
}

int DrawGraph(int x, int y, int handle, int trans) {
    auto& s = state();
    auto found = s.graphs.find(handle);
    // This also returns null when the kit is not running, which covers the running check for this
    // function. It also marks the target's runs stale.
    kit::raster::Image* target = kit::core::draw_target_image();
    if (!target || found == s.graphs.end()) return -1;
    kit::core::Graph& source = found->second;
    const auto transparency = trans != FALSE ? kit::raster::Transparency::honour : kit::raster::Transparency::ignore;
    if (target == &source.image) {
        // Drawing a screen onto itself reads a copy, never pixels it overwrote.
        const kit::raster::Image copy = source.image;
        kit::raster::draw_image(*target, x, y, copy, transparency, s.draw);
    } else if (transparency == kit::raster::Transparency::honour) {
        // Runs are found again only when a drawing on this screen made them stale.
        if (!source.runs_current) source.runs = kit::raster::find_runs(source.image);
        source.runs_current = true;
        kit::raster::draw_image(*target, x, y, source.image, source.runs, s.draw);
    } else if (!source.is_screen && dimmed(s.draw) && fits_the_screen(source.image)) {
        draw_dimmed(*target, x, y, source, s.draw);
    } else {
        kit::raster::draw_image(*target, x, y, source.image, transparency, s.draw);
    }
    return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
    auto& s = state();
    kit::raster::Image* target = kit::core::draw_target_image();
    if (!target) return -1;
    // The top byte of color is dropped; only the RGB part is drawn.
    const uint32_t rgb = color & 0x00FFFFFFu;
    if (fill != FALSE) {
        kit::raster::fill_box(*target, x1, y1, x2, y2, rgb, s.draw);
    } else if (x1 < x2 && y1 < y2) {
        // The outline: the one-pixel border of the same area.
        kit::raster::fill_box(*target, x1, y1, x2, y1 + 1, rgb, s.draw);
        if (y2 - 1 > y1) kit::raster::fill_box(*target, x1, y2 - 1, x2, y2, rgb, s.draw);
        kit::raster::fill_box(*target, x1, y1 + 1, x1 + 1, y2 - 1, rgb, s.draw);
        if (x2 - 1 > x1) kit::raster::fill_box(*target, x2 - 1, y1 + 1, x2, y2 - 1, rgb, s.draw);
    }
    return 0;
}

int SetDrawBlendMode(int mode, int param) {
    auto& s = state();
    // The parameter is clamped to 0..255. An unknown mode returns -1 and leaves both blend and its
    // parameter unchanged.
    const int clamped = param < 0 ? 0 : param > 255 ? 255 : param;
    if (mode == KIT_BLENDMODE_NOBLEND) {
        s.draw.blend = kit::raster::BlendMode::none;
    } else if (mode == KIT_BLENDMODE_ALPHA) {
        s.draw.blend = kit::raster::BlendMode::alpha;
    } else {
        return -1;
    }
    s.draw.blend_param = clamped;
    return 0;
}

int SetDrawBright(int red, int green, int blue) {
    // Each value is clamped to 0..255 and kept in the shared draw state for all later drawing,
    // whether or not the kit is running.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    auto& s = state();
    s.draw.bright_red = clamp(red);
    s.draw.bright_green = clamp(green);
    s.draw.bright_blue = clamp(blue);
    return 0;
}
