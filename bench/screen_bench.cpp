// Headless frames of each screen of the drill, drawn by the drill's own screen
// functions with the stage folder's resources. One benchmark iteration is one
// pass of a screen loop: from the present that starts it to the present that
// starts the next, so it holds the clear, the drawing, the key read and the
// present (the headless kit's virtual clock makes the pacing wait free).
// The figure to watch is the p99_ms counter of each: at most 2.5 ms (an
// eighth of the 20 ms frame). p50_ms beside it; `frames` is the sample size,
// at least a second of frames, so that the p99 rests on a few hundred of them
// even for the slowest screen.
//
// - Title: its picture, visit after visit (each visit times out after 481
//   frames, as nobody presses Enter).
// - Settings: the screen left open (nobody confirms), its label layer drawn in
//   the first frame.
// - Problem: the pass that draws a new problem of 15 rows of 25 digits (with
//   subtraction) onto the problem sheet, problem after problem: the heaviest
//   frame of a problem. The answering frames that follow copy the sheet and
//   draw the answer box, a part of every verdict frame.
// - Verdict: the 97 frames after Enter, on such a sheet, the answer right
//   and wrong in turn.
// - Results: "ここまで", the five rows, the wait (Enter held, so it ends at
//   frame 110 as soon as it may) and the fade.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <system_error>
#include <vector>

#include "bench/drill_bench_support.h"
#include "kit/api/headless.h"
#include "tests/support/temp_folder.h"

namespace {

namespace hl = kit::headless;
using Clock = std::chrono::steady_clock;

// Turns the passes between presents into benchmark iterations (manual time)
// while active, and asks the window to close once the benchmark has enough.
class FrameMeter {
public:
    explicit FrameMeter(benchmark::State& state) : state_(state) {}

    // When not yet measuring: the next present starts the first measured
    // pass. While measuring: nothing (the passes go on across visits).
    void begin() {
        if (active_) return;
        active_ = true;
        have_last_ = false;
    }
    // Passes from here on are not measured (a screen's setup).
    void end() { active_ = false; }
    bool done() const { return done_; }
    std::size_t frames() const { return ms_.size(); }

    void on_present() {
        const auto now = Clock::now();
        if (active_ && have_last_ && !done_) {
            if (state_.KeepRunning()) {
                const double seconds = std::chrono::duration<double>(now - last_).count();
                state_.SetIterationTime(seconds);
                ms_.push_back(seconds * 1000.0);
            } else {
                done_ = true;
                hl::request_close();
            }
        }
        have_last_ = active_;
        last_ = Clock::now();  // the meter's own work stays out of the next pass
    }

    void report() {
        if (ms_.empty()) return;
        std::sort(ms_.begin(), ms_.end());
        auto rank = [this](double p) {
            const auto n = static_cast<double>(ms_.size());
            const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n))) - 1;
            return ms_[std::min(index, ms_.size() - 1)];
        };
        state_.counters["p50_ms"] = rank(0.50);
        state_.counters["p99_ms"] = rank(0.99);
        state_.counters["frames"] = static_cast<double>(ms_.size());
    }

private:
    benchmark::State& state_;
    bool active_ = false;
    bool have_last_ = false;
    bool done_ = false;
    Clock::time_point last_;
    std::vector<double> ms_;
};

// Starts the kit as the drill does, in the stage folder, with the drill's
// resources; runs `visit` (one screen visit a call) until the meter has its
// iterations or the session has measured `session_frames` frames; ends the
// kit, and starts it again until the meter is done. The headless kit keeps a
// record of every text drawn for the whole session; a screen that draws
// hundreds of texts a frame gets short sessions, so that growing the record
// (the instrument's cost, not the drill's) stays out of its upper frames.
void run_screen(benchmark::State& state, const std::vector<hl::KeyStep>& keys,
                const std::function<void(FrameMeter&)>& visit, std::size_t session_frames = SIZE_MAX) {
    std::error_code entering;
    const support::InFolder in_stage(KELMORA_STAGE_DIR, entering);
    if (entering) {
        state.SkipWithError("no stage folder: " KELMORA_STAGE_DIR);
        return;
    }
    FrameMeter meter(state);
    for (std::uint32_t session = 1; !meter.done(); ++session) {
        hl::Options options;
        options.max_presents = INT_MAX;
        options.keys = keys;
        options.rand_seed = session;
        options.on_present = [&meter](int) { meter.on_present(); };
        hl::use(options);
        drill_bench::fresh_globals();
        if (initialize() == -1) {
            state.SkipWithError("Kit_Init failed");
            return;
        }
        if (!drill_bench::load_like_the_drill()) {
            Kit_End();
            state.SkipWithError("the stage folder lacks resources: build the `resources` target");
            return;
        }
        const std::size_t limit = session_frames == SIZE_MAX ? SIZE_MAX : meter.frames() + session_frames;
        while (!meter.done() && !hl::closed() && meter.frames() < limit) visit(meter);
        meter.end();
        const bool cut_short = !meter.done() && meter.frames() < limit;
        Kit_End();
        if (cut_short) {
            state.SkipWithError("the screen ended before the benchmark had its frames");
            return;
        }
    }
    meter.report();
}

// About 530 texts a problem frame: 60 frames stay below 32,768 records.
constexpr std::size_t problem_session_frames = 60;
// A verdict visit: a problem (530 texts) and 97 frames of about 40 texts.
constexpr std::size_t verdict_session_frames = 6 * 97;

void set_problem_size() {
    kara = 25;
    made = 25;
    kaisu = 15;
    hiku_flag = 1;
    zero_ijou = 1;
}

// A later problem of a round (no explanation, a one-frame start screen): the
// sheet drawn anew, the start sound, then back to answering.
void next_problem() {
    std::int8_t joutai = 0;
    std::int8_t phase = 1;
    std::int8_t ikkaiyatta = 1;
    int time = 0;
    keisansita_kaisu = 0;
    shokika29(kotae);
    mondai_no_youi(&joutai, &phase, &ikkaiyatta, &time);
}

void BM_ScreenFrameTitle(benchmark::State& state) {
    run_screen(state, {}, [](FrameMeter& meter) {
        meter.begin();
        first();
    });
}

void BM_ScreenFrameSettings(benchmark::State& state) {
    run_screen(state, {}, [](FrameMeter& meter) {
        meter.begin();
        second();
    });
}

void BM_ScreenFrameProblem(benchmark::State& state) {
    set_problem_size();
    run_screen(
        state, {},
        [](FrameMeter& meter) {
            meter.begin();
            next_problem();
        },
        problem_session_frames);
}

void BM_ScreenFrameVerdict(benchmark::State& state) {
    set_problem_size();
    int visits = 0;
    run_screen(
        state, {},
        [&visits](FrameMeter& meter) {
            meter.end();
            next_problem();
            // The correct answer typed, or one digit off.
            std::copy(std::begin(kotae_hyouji), std::end(kotae_hyouji), std::begin(nyuuryoku));
            if (++visits % 2 == 0) nyuuryoku[3] = static_cast<std::int8_t>((nyuuryoku[3] + 1) % 10);
            std::int8_t joutai = 1;
            std::int8_t phase = 1;
            int seikai[6] = {0, 4321, 0, 0, 0, 0};
            meter.begin();
            kotaeta(&joutai, seikai, &phase);
        },
        verdict_session_frames);
}

void BM_ScreenFrameResults(benchmark::State& state) {
    set_problem_size();
    run_screen(state, {{0, KEY_INPUT_RETURN, hl::KeyAction::press}}, [](FrameMeter& meter) {
        int seikai[6] = {12340, -8765, 23456, 4500, -31000, 0};
        std::int8_t phase = 5;
        std::int8_t joutai = 0;
        meter.begin();
        kekka(seikai, &phase, &joutai);
    });
}

BENCHMARK(BM_ScreenFrameTitle)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrameSettings)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrameProblem)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrameVerdict)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrameResults)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
