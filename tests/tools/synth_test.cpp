// The synthesiser's promises that the sounds rely on: notes end in silence,
// a looping track carries its tail round to its head, and the PCM scale
// puts the loudest sample where it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/synth.h"

namespace {

using resgen::add_note;
using resgen::make_track;
using resgen::Note;
using resgen::TrackEnd;

TEST(Synth, ANoteStartsAndEndsAtZero) {
    resgen::Track track = make_track(1000, TrackEnd::cut);
    add_note(
        track,
        {.start = 0, .length = 1000.0 / resgen::sample_rate, .frequency = 3000, .wave = resgen::Wave::soft_square});
    EXPECT_EQ(track.samples.front(), 0.0f);
    EXPECT_LT(std::fabs(track.samples.back()), 0.01f);
}

TEST(Synth, AWrappingTrackRingsItsTailIntoItsHead) {
    const Note late{.start = 900.0 / resgen::sample_rate, .length = 200.0 / resgen::sample_rate, .frequency = 441};
    resgen::Track cut = make_track(1000, TrackEnd::cut);
    resgen::Track wrap = make_track(1000, TrackEnd::wrap);
    resgen::Track longer = make_track(1100, TrackEnd::cut);
    add_note(cut, late);
    add_note(wrap, late);
    add_note(longer, late);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(cut.samples[i], 0.0f);
        EXPECT_EQ(wrap.samples[i], longer.samples[1000 + i]) << i;
    }
}

TEST(Synth, PcmScalesTheLoudestSampleToThePeak) {
    resgen::Track track = make_track(4, TrackEnd::cut);
    track.samples = {0.0f, -2.0f, 1.0f, 0.5f};
    EXPECT_EQ(resgen::to_pcm(track, 0.5), (std::vector<std::int16_t>{0, -16384, 8192, 4096}));
    resgen::Track silent = make_track(3, TrackEnd::cut);
    EXPECT_EQ(resgen::to_pcm(silent, 0.5), (std::vector<std::int16_t>{0, 0, 0}));
}

}  // namespace
