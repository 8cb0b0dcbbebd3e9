// One composite frame of the drill on the headless kit: the 800x600 sheet
// copied opaque, three boxes and 38 short texts at size 20, then presented.
// The figure to watch is the p99_ms counter: at most 2.5 ms (an eighth of
// the 20 ms frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"

namespace {

void draw_frame(int sheet, int frame) {
    ClearDrawScreen(nullptr);
    DrawGraph(0, 0, sheet, FALSE);
    DrawBox(50, 480, 750, 540, 0x202020, TRUE);
    SetDrawBlendMode(KIT_BLENDMODE_ALPHA, 128);
    DrawBox(100, 100, 300, 140, 0x00EE00, TRUE);
    SetDrawBlendMode(KIT_BLENDMODE_NOBLEND, 0);
    DrawBox(600, 20, 780, 60, 0xEE0000, TRUE);
    SetFontSize(20);
    for (int i = 0; i < 38; ++i) {
        DrawFormatString(20 + (i % 2) * 400, 20 + (i / 2) * 24, 0xFFFFFF, "%2d: %7.2f", i, frame * 0.01 + i);
    }
    ScreenFlip();
}

void BM_CompositeFrame(benchmark::State& state) {
    kit::headless::Options options;
    options.max_presents = INT_MAX;
    kit::headless::use(options);
    if (Kit_Init() != 0) {
        state.SkipWithError("Kit_Init failed");
        return;
    }
    const int sheet = MakeScreen(800, 600, TRUE);
    SetDrawScreen(sheet);
    DrawBox(0, 0, 800, 600, 0x101830, TRUE);
    SetDrawScreen(KIT_SCREEN_BACK);
    draw_frame(sheet, 0);  // fills the glyph cache, as the first frame of a run does

    std::vector<double> times;
    int frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        draw_frame(sheet, ++frame);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters["p50_ms"] = times[times.size() / 2];
    }
    Kit_End();
}

BENCHMARK(BM_CompositeFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
