// The kit's one core state, and the message pump and handle look-up that
// every operation shares.
#include "kit/core.h"

#include "kit/api/kit.h"

namespace kit::core {

// A function-local static, built on the first call and kept for the rest of the process, so every
// operation and backend that calls state() shares the one instance.
State& state() {
    static State instance;
    return instance;
}

// Once closed is set it stays set here, and the backend is no longer asked. A forced close always
// counts, but a user close counts only while user_close_enabled is on.
bool handle_messages() {
    State& s = state();
    if (!s.running) return true;
    if (s.closed) return true;
    const backend::Message message = s.backend->handle_messages();
    if (message == backend::Message::forced_close ||
        (message == backend::Message::user_close && s.user_close_enabled)) {
        s.closed = true;
    }
    return s.closed;
}

raster::Image* image_of(int handle) {
    State& s = state();
    if (!s.running) return nullptr;
    if (handle == KIT_SCREEN_BACK) return &s.back;
    auto found = s.graphs.find(handle);
    return found == s.graphs.end() ? nullptr : &found->second.image;
}

raster::Image* draw_target_image() {
    State& s = state();
    if (!s.running) return nullptr;
    if (s.draw_target == KIT_SCREEN_BACK) return &s.back;
    auto found = s.graphs.find(s.draw_target);
    if (found == s.graphs.end()) return nullptr;
    // The caller is about to draw on this graph, so its visible runs no longer hold. DrawGraph
    // finds them again before it next draws this graph with its transparency honoured.
    found->second.runs_current = false;
    return &found->second.image;
}

}  // namespace kit::core
