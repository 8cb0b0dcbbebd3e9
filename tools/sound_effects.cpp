// The ten short effects. Peaks are set per effect: the effects that answer a
// key are kept below the verdicts, and the refusal buzz, which may sound
// from three buffers at once, is the softest of all.
#include <cstddef>

#include "tools/sounds.h"
#include "tools/synth.h"

namespace resgen {
namespace {

SoundResource finish(const char* name, const Track& track, double peak) {
    return SoundResource{name, to_pcm(track, peak), std::nullopt};
}

Track effect_track(double seconds) { return make_track(seconds_to_samples(seconds), TrackEnd::cut); }

// se0: a bright pip when a problem appears (and on the sign key).
SoundResource start_pip() {
    Track t = effect_track(0.10);
    add_note(t, {.start = 0, .length = 0.10, .frequency = 1760, .wave = Wave::pluck, .decay = 22, .release = 0.02});
    return finish("se0.wav", t, 0.55);
}

// se1: two rising notes, the answer handed in.
SoundResource enter_chime() {
    Track t = effect_track(0.20);
    add_note(t, {.start = 0,
                 .length = 0.08,
                 .frequency = midi_frequency(81),
                 .wave = Wave::pluck,
                 .decay = 12,
                 .release = 0.01});
    add_note(t, {.start = 0.07,
                 .length = 0.13,
                 .frequency = midi_frequency(88),
                 .wave = Wave::pluck,
                 .decay = 14,
                 .release = 0.03});
    return finish("se1.wav", t, 0.55);
}

// se2: a dry key click for each digit.
SoundResource digit_click() {
    Track t = effect_track(0.035);
    add_note(t, {.start = 0,
                 .length = 0.035,
                 .frequency = 2400,
                 .wave = Wave::sine,
                 .attack = 0.001,
                 .decay = 110,
                 .release = 0.008});
    add_noise(t, {.start = 0,
                  .length = 0.02,
                  .amplitude = 0.35,
                  .attack = 0.0005,
                  .decay = 200,
                  .release = 0.005,
                  .smoothing = 0.3,
                  .seed = 0x2F6E2B1u});
    return finish("se2.wav", t, 0.45);
}

// se3: a falling sweep, the answer wiped.
SoundResource clear_sweep() {
    Track t = effect_track(0.22);
    add_note(t, {.start = 0,
                 .length = 0.22,
                 .frequency = 1400,
                 .frequency_end = 350,
                 .wave = Wave::soft_square,
                 .amplitude = 0.8,
                 .decay = 6,
                 .release = 0.04});
    add_noise(t, {.start = 0,
                  .length = 0.15,
                  .amplitude = 0.2,
                  .attack = 0.01,
                  .decay = 12,
                  .release = 0.04,
                  .smoothing = 0.85,
                  .seed = 0x51A3C0u});
    return finish("se3.wav", t, 0.45);
}

// se4: a soft low buzz. While a refused key is held it restarts every frame,
// at least 16 ms apart, each time in the next of three buffers; at 40 ms a
// buffer has always finished before its turn comes round again, so the
// repeats join into a hum without cut-off clicks.
SoundResource refusal_buzz() {
    Track t = effect_track(0.040);
    add_note(
        t,
        {.start = 0, .length = 0.040, .frequency = 180, .wave = Wave::soft_square, .attack = 0.006, .release = 0.015});
    return finish("se4.wav", t, 0.22);
}

// se5: "wrong", two low notes falling.
SoundResource wrong_buzz() {
    Track t = effect_track(0.56);
    add_note(t, {.start = 0,
                 .length = 0.16,
                 .frequency = midi_frequency(58),
                 .wave = Wave::soft_square,
                 .attack = 0.005,
                 .decay = 1.5,
                 .release = 0.03});
    add_note(t, {.start = 0.20,
                 .length = 0.36,
                 .frequency = midi_frequency(53),
                 .wave = Wave::soft_square,
                 .attack = 0.005,
                 .decay = 2.5,
                 .release = 0.08});
    return finish("se5.wav", t, 0.6);
}

// se6: "right", a two-note door chime, high then lower.
SoundResource right_chime() {
    Track t = effect_track(0.85);
    add_note(t, {.start = 0,
                 .length = 0.30,
                 .frequency = midi_frequency(88),
                 .wave = Wave::bell,
                 .attack = 0.002,
                 .decay = 4,
                 .release = 0.05});
    add_note(t, {.start = 0.22,
                 .length = 0.63,
                 .frequency = midi_frequency(84),
                 .wave = Wave::bell,
                 .attack = 0.002,
                 .decay = 3.5,
                 .release = 0.12});
    return finish("se6.wav", t, 0.65);
}

// se7: one struck bell for "ここまで"; it dies away within the 97 frames
// (1.94 s) the words stand.
SoundResource end_bell() {
    Track t = effect_track(1.8);
    add_note(t, {.start = 0,
                 .length = 1.8,
                 .frequency = midi_frequency(69),
                 .wave = Wave::bell,
                 .attack = 0.002,
                 .decay = 2.2,
                 .release = 0.3});
    add_note(t, {.start = 0,
                 .length = 1.8,
                 .frequency = midi_frequency(57),
                 .wave = Wave::sine,
                 .amplitude = 0.35,
                 .attack = 0.004,
                 .decay = 1.8,
                 .release = 0.3});
    return finish("se7.wav", t, 0.6);
}

// se8: a low drum for each result row; rows come at least 18 frames
// (0.36 s) apart and the drum is over by then.
SoundResource row_drum() {
    Track t = effect_track(0.30);
    add_note(t, {.start = 0,
                 .length = 0.30,
                 .frequency = 160,
                 .frequency_end = 55,
                 .wave = Wave::sine,
                 .attack = 0.001,
                 .decay = 9,
                 .release = 0.05});
    add_noise(t, {.start = 0,
                  .length = 0.06,
                  .amplitude = 0.35,
                  .attack = 0.0005,
                  .decay = 60,
                  .release = 0.01,
                  .smoothing = 0.6,
                  .seed = 0x7D3A91u});
    return finish("se8.wav", t, 0.7);
}

// se9: a rising arpeggio C E G C; it rings out before the one-second pause
// that follows the settings' confirmation ends.
SoundResource prompt_arpeggio() {
    constexpr double ends_at = 0.90;
    Track t = effect_track(ends_at);
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        const double start = 0.09 * i;
        add_note(t, {.start = start,
                     .length = ends_at - start,
                     .frequency = midi_frequency(notes[i]),
                     .wave = Wave::pluck,
                     .amplitude = 0.6,
                     .decay = 3.5,
                     .release = 0.15});
    }
    return finish("se9.wav", t, 0.55);
}

}  // namespace

std::vector<SoundResource> make_sound_effects() {
    std::vector<SoundResource> effects;
    effects.push_back(start_pip());
    effects.push_back(enter_chime());
    effects.push_back(digit_click());
    effects.push_back(clear_sweep());
    effects.push_back(refusal_buzz());
    effects.push_back(wrong_buzz());
    effects.push_back(right_chime());
    effects.push_back(end_bell());
    effects.push_back(row_drum());
    effects.push_back(prompt_arpeggio());
    return effects;
}

}  // namespace resgen
