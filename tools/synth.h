// The synthesiser behind the generated sounds: notes and noise bursts mixed
// into a float track, then scaled to 16-bit PCM.
//
// Every function is a pure function of its arguments: no clock, no outside
// seed (noise comes from a fixed xorshift seed given by the caller), so the
// same toolchain always produces the same samples. Any thread.
//
// Clicks: every note and burst has a linear attack and ends in a linear
// release that reaches exactly zero at its last sample. A track made with
// TrackEnd::wrap is a loop: what rings past its end is added to its head, so
// the last sample flows into the first when the player jumps back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resgen {

constexpr int sample_rate = 22050;

enum class Wave {
    sine,
    pluck,        // sine with a little of the 2nd and 3rd harmonics
    soft_square,  // odd harmonics 1 to 7, each at 1/n: a mellow square
    triangle,     // odd harmonics 1 to 5 at 1/n^2: a round bass
    bell,         // inharmonic partials whose upper ones die away faster
};

struct Note {
    double start = 0;          // seconds from the track's start
    double length = 0;         // seconds; the note is silent from then on
    double frequency = 440;    // Hz at the start
    double frequency_end = 0;  // Hz at the end (exponential glide); 0: steady
    Wave wave = Wave::sine;
    double amplitude = 1;
    double attack = 0.004;  // seconds of linear rise
    double decay = 0;       // exponential decay rate (1/s) after the attack
    double release = 0.01;  // seconds of linear fall to zero at the end
};

struct Noise {
    double start = 0;
    double length = 0;
    double amplitude = 1;
    double attack = 0.002;
    double decay = 0;
    double release = 0.01;
    double smoothing = 0;    // one-pole low-pass: 0 white, towards 1 duller
    std::uint32_t seed = 1;  // xorshift32 state; must not be 0
};

enum class TrackEnd { cut, wrap };

struct Track {
    std::vector<float> samples;
    TrackEnd end = TrackEnd::cut;
};

// A silent track of sample_count samples.
Track make_track(std::size_t sample_count, TrackEnd end);
// The sample index nearest to seconds.
std::size_t seconds_to_samples(double seconds);
// Equal temperament, A4 (note 69) = 440 Hz.
double midi_frequency(int midi_note);

void add_note(Track& track, const Note& note);
void add_noise(Track& track, const Noise& noise);
// Fades the whole track to silence over its last seconds (for a piece that
// is played once and must not stop on a loud sample).
void fade_out_tail(Track& track, double seconds);

// The track scaled so that its loudest sample has the magnitude peak (0 to 1
// of full scale), rounded to 16-bit. A silent track stays silent.
std::vector<std::int16_t> to_pcm(const Track& track, double peak);

}  // namespace resgen
