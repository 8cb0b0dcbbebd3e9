// Kit_Init and Kit_End, the window's settings, and the frame: ScreenFlip,
// ClearDrawScreen and ProcessMessage.
#include <cstdint>
#include <optional>
#include <string>

#include "archive/dir.h"
#include "archive/stream_table.h"
#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "kit/backend/interface.h"
#include "kit/core.h"
#include "kit/draw/raster.h"
#include "kit/random.h"
#include "kit/resource_budget.h"
#include "kit/sound/store.h"
#include "platform/log.h"

namespace kit::core {
namespace {

// Kit_Init's failures go out as the program's one kind of problem line.
void fail(const std::string& message) { platform::report_problem(message); }

// Takes the single-instance lock at place (nullopt: none could be made, for
// the reason in problem). false, with a message, only when the program must
// not start (another copy holds the lock, or the lock file is another
// user's); where no lock can be made, one warning line and the program runs
// without one.
bool take_instance_lock(InstanceLock& lock, const std::optional<LockPath>& place, std::string problem) {
    if (place && !place->path.empty()) {
        const LockOutcome outcome = lock.acquire(*place, problem);
        if (outcome == LockOutcome::held) return true;
        if (outcome == LockOutcome::refused) {
            fail(problem);
            return false;
        }
    }
    if (!problem.empty()) platform::report_problem(problem + "; running without a lock");
    return true;
}

void reset_drawing(State& s) {
    s.back = raster::make_image(screen_width, screen_height, 0xFF000000u);
    s.graphs.clear();
    s.next_graph = first_graph_handle;
    s.draw_target = KIT_SCREEN_BACK;
    s.draw = raster::DrawState{};
    s.font_size = 16;
    s.font_type = KIT_FONTTYPE_NORMAL;
}

}  // namespace
}  // namespace kit::core

using kit::core::state;

// The kit writes no log file; the flag switches its error log on stderr.
int SetOutApplicationLogValidFlag(int flag) {
    platform::set_error_log(flag != FALSE ? platform::ErrorLog::on : platform::ErrorLog::off);
    return 0;
}

int Kit_Init() {
    auto& s = state();
    if (s.running) {
        kit::core::fail("Kit_Init: the kit is already running");
        return -1;
    }
    const kit::backend::Operations& backend = kit::backend::selected();
    std::string message;
    if (!kit::raster::font_available(message)) {
        kit::core::fail(message);
        return -1;
    }
    std::string no_place;
    const std::optional<kit::LockPath> place = backend.instance_lock_path(no_place);
    if (!kit::core::take_instance_lock(s.lock, place, no_place)) return -1;
    if (!backend.start({s.title.c_str(), s.windowed}, message)) {
        kit::core::fail(std::string("the ") + backend.name + " backend cannot start: " + message);
        backend.stop();
        s.lock.release();
        return -1;
    }
    // Every loader reads through the stream-function table, whose default set
    // is the directory layer; the start directory is restored at Kit_End.
    ARC_DIR_Initialize();
    ChangeStreamFunction(nullptr);
    s.start_directory.fill(0);
    StreamFunctionW.GetDirS(s.start_directory.data(), sizeof s.start_directory);
    s.backend = &backend;
    s.running = true;
    s.closed = false;
    kit::core::reset_drawing(s);
    kit::sound_start(backend.audio_format());
    const kit::headless::Observer* observer = kit::headless::observer();
    const std::optional<uint32_t> fixed = observer ? observer->seed() : std::nullopt;
    kit::seed_random(fixed ? *fixed : static_cast<uint32_t>(GetNowCount()));
    return 0;
}

int Kit_End() {
    auto& s = state();
    if (!s.running) return -1;
    kit::sound_shutdown();
    s.backend->stop();
    s.graphs.clear();
    kit::budget::release_all();
    StreamFunctionW.ChDir(s.start_directory.data());
    ARC_DIR_Terminate();
    s.running = false;
    s.lock.release();
    return 0;
}

int SetMainWindowText(const char* title) {
    auto& s = state();
    s.title = title ? title : "";
    if (s.running) s.backend->set_title(s.title.c_str());
    return 0;
}

int SetGraphMode(int width, int height, int color_bits, int refresh_rate) {
    state().graph_mode = {width, height, color_bits, refresh_rate};
    return 0;
}

// Takes effect at Kit_Init; the drill only confirms the full-screen default.
int ChangeWindowMode(int windowed) {
    state().windowed = windowed != FALSE;
    return 0;
}

int SetWindowUserCloseEnableFlag(int flag) {
    state().user_close_enabled = flag != FALSE;
    return 0;
}

// The kit never pauses while its window is inactive.
int SetAlwaysRunFlag(int) { return 0; }

// No system menu exists on this platform's window, so Alt and F10 open none.
int SetSysCommandOffFlag(int, const char*) { return 0; }

int ScreenFlip() {
    auto& s = state();
    if (!s.running || s.closed) return -1;
    if (!s.backend->present(s.back.pixels.data())) {
        s.closed = true;
        return -1;
    }
    return 0;
}

int ClearDrawScreen(const void* area) {
    auto& s = state();
    if (!s.running || s.closed || area != nullptr) return -1;
    kit::raster::Image* target = kit::core::draw_target_image();
    if (!target) return -1;
    // A screen with an alpha channel clears to its fresh, transparent state.
    const auto graph = s.graphs.find(s.draw_target);
    const bool transparent = graph != s.graphs.end() && graph->second.has_alpha;
    kit::raster::clear(*target, transparent ? 0u : 0xFF000000u);
    return 0;
}

int ProcessMessage() { return kit::core::handle_messages() ? -1 : 0; }
