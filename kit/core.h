// The kit's core state, shared by the kit's operations and read by its
// backends.
//
// One instance for the process; the main thread only. Kit_Init fills it and
// Kit_End empties it; settings made before Kit_Init (title, window mode,
// close flag) are kept across.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "archive/full_path.h"
#include "kit/backend/interface.h"
#include "kit/draw/raster.h"
#include "kit/instance_lock.h"

namespace kit::core {

constexpr int screen_width = 800;
constexpr int screen_height = 600;
// Graph handles count up from here, so that 0 and small numbers never name
// a graph.
constexpr int first_graph_handle = 0x10001;

struct Graph {
    raster::Image image;
    bool is_screen = false;  // made by MakeScreen: a draw target
    bool has_alpha = false;
    int64_t budget_charge = 0;  // bytes charged to the resource budget by LoadGraph
    // The image's visible runs, while runs_current: found when a picture is
    // loaded, and for a screen when it is next drawn with its transparency
    // honoured after a drawing on it.
    raster::Runs runs;
    bool runs_current = false;
    // A loaded picture under the brightness it was last drawn with (opaque),
    // made once for a background dimmed frame after frame.
    raster::Image brightened;
    raster::DrawState brightened_by;
};

struct State {
    bool running = false;
    bool closed = false;
    const backend::Operations* backend = nullptr;
    // Settings that outlive Kit_Init and Kit_End.
    std::string title;
    bool windowed = false;
    bool user_close_enabled = true;
    // The mode the program asked for; the surface stays 800x600 whatever it
    // is.
    struct GraphMode {
        int width = 800, height = 600, color_bits = 32, refresh_rate = 60;
    } graph_mode;
    // Drawing.
    raster::Image back;
    std::map<int, Graph> graphs;
    int next_graph = first_graph_handle;
    int draw_target = -2;  // KIT_SCREEN_BACK
    raster::DrawState draw;
    int font_size = 16;
    int font_type = 0;
    InstanceLock lock;
    // The current directory at Kit_Init, read through the stream-function
    // table and set again at Kit_End.
    std::array<char16_t, arc::full_path_units> start_directory{};
};

State& state();

// Handles the backend's pending messages and notes a close. Returns true
// when the window is closed (or the kit is not running).
bool handle_messages();

// The image that a handle names as a draw target or source: the back
// screen for KIT_SCREEN_BACK, a graph otherwise; null for anything else.
raster::Image* image_of(int handle);

// The image of the draw target, for drawing on it: a screen's runs are
// found again before it is next drawn elsewhere. Null when there is none.
raster::Image* draw_target_image();

}  // namespace kit::core
