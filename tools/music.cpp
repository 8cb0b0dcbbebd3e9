// The three pieces of music, written as scores in beats and rendered with
// the synthesiser. Each tempo gives a whole number of samples a beat at
// sample_rate, so bars and the loop length fall on exact samples.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/sounds.h"
#include "tools/synth.h"

namespace resgen {
namespace {

struct ScoreNote {
    double beat;
    double beats;
    int midi;
};

using Score = std::vector<ScoreNote>;

// Plays a score with one voice: voice gives the timbre and envelope; start,
// length and pitch come from each score note, the length shortened to gate
// of the written value (legato near 1, staccato lower).
void play(Track& track, const Score& score, double seconds_per_beat, Note voice, double gate) {
    for (const ScoreNote& n : score) {
        voice.start = n.beat * seconds_per_beat;
        voice.length = n.beats * seconds_per_beat * gate;
        voice.frequency = midi_frequency(n.midi);
        add_note(track, voice);
    }
}

// Broken chords: each bar's chord (four notes, low to high) played in
// eighths after pattern.
Score arpeggio(const std::vector<std::vector<int>>& chords, const std::vector<int>& pattern, int beats_per_bar) {
    Score score;
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        for (int step = 0; step < beats_per_bar * 2; ++step) {
            const int tone = pattern[static_cast<std::size_t>(step) % pattern.size()];
            score.push_back({static_cast<double>(bar) * beats_per_bar + step * 0.5, 0.5,
                             chords[bar][static_cast<std::size_t>(tone)]});
        }
    }
    return score;
}

LoopPoints whole_track(const Track& track) { return LoopPoints{0, track.samples.size()}; }

// bgm1: the title music. 100 beats a minute, four bars of four: 16 beats
// are 9.6 s, the 481 frames of 20 ms the title stands. It is played once, so
// it closes on a held chord that fades to silence at its last sample.
SoundResource title_music() {
    constexpr double beat_seconds = 0.6;
    Track t = make_track(seconds_to_samples(16 * beat_seconds), TrackEnd::cut);
    const Score melody = {{0, 1, 76},    {1, 1, 79},      {2, 1.5, 84},  {3.5, 0.5, 83},  {4, 1, 81},
                          {5, 1, 79},    {6, 1, 76},      {7, 1, 79},    {8, 1, 77},      {9, 1, 81},
                          {10, 1.5, 86}, {11.5, 0.5, 84}, {12, 0.5, 83}, {12.5, 0.5, 86}, {13, 3, 84}};
    const Score bass = {{0, 2, 48}, {2, 2, 43},  {4, 2, 45},  {6, 2, 40},
                        {8, 2, 41}, {10, 2, 43}, {12, 1, 43}, {13, 3, 36}};
    const Score chords =
        arpeggio({{60, 64, 67, 72}, {57, 60, 64, 69}, {57, 60, 65, 69}, {55, 59, 62, 67}}, {0, 1, 2, 3, 2, 1, 2, 1}, 4);
    play(t, melody, beat_seconds,
         {.wave = Wave::soft_square, .amplitude = 0.34, .attack = 0.01, .decay = 1.2, .release = 0.06}, 0.92);
    play(t, bass, beat_seconds,
         {.wave = Wave::triangle, .amplitude = 0.5, .attack = 0.01, .decay = 0.8, .release = 0.08}, 0.95);
    Score chords_until_close;
    for (const ScoreNote& n : chords) {
        if (n.beat < 13) chords_until_close.push_back(n);
    }
    play(t, chords_until_close, beat_seconds, {.wave = Wave::pluck, .amplitude = 0.14, .decay = 5, .release = 0.03},
         0.95);
    play(t, {{13, 3, 60}, {13, 3, 64}, {13, 3, 67}}, beat_seconds,
         {.wave = Wave::pluck, .amplitude = 0.16, .attack = 0.01, .decay = 0.9, .release = 0.1}, 1.0);
    fade_out_tail(t, 1.2);
    return SoundResource{"bgm1.wav", to_pcm(t, 0.55), std::nullopt};
}

// velbrook: the practice music under the problems. Calm and sparse, so
// that it does not count along with the learner: 84 beats a minute, eight
// bars in F major, looping over the whole piece.
SoundResource practice_music() {
    constexpr double beat_seconds = 60.0 / 84;
    Track t = make_track(seconds_to_samples(32 * beat_seconds), TrackEnd::wrap);
    const Score melody = {{0, 2, 81},  {2, 1, 84},  {3, 1, 81},  {4, 2, 86},  {6, 1, 84},  {7, 1, 81},
                          {8, 1, 77},  {9, 1, 82},  {10, 2, 86}, {12, 3, 84}, {15, 1, 82}, {16, 2, 81},
                          {18, 1, 77}, {19, 1, 81}, {20, 2, 84}, {22, 2, 88}, {24, 1, 86}, {25, 1, 84},
                          {26, 1, 82}, {27, 1, 79}, {28, 2, 79}, {30, 1, 76}, {31, 1, 79}};
    const Score bass = {{0, 2, 41},  {2, 2, 48},  {4, 2, 38},  {6, 2, 45},  {8, 2, 46},  {10, 2, 41},
                        {12, 2, 48}, {14, 2, 43}, {16, 2, 41}, {18, 2, 48}, {20, 2, 45}, {22, 2, 40},
                        {24, 2, 43}, {26, 2, 50}, {28, 2, 48}, {30, 2, 43}};
    const Score chords = arpeggio({{53, 57, 60, 65},
                                   {50, 57, 62, 65},
                                   {53, 58, 62, 65},
                                   {52, 55, 60, 64},
                                   {53, 57, 60, 65},
                                   {52, 57, 60, 64},
                                   {50, 55, 58, 62},
                                   {52, 55, 60, 64}},
                                  {0, 1, 2, 3, 2, 1, 2, 1}, 4);
    play(t, melody, beat_seconds,
         {.wave = Wave::pluck, .amplitude = 0.26, .attack = 0.02, .decay = 1.1, .release = 0.08}, 0.95);
    play(t, bass, beat_seconds,
         {.wave = Wave::triangle, .amplitude = 0.4, .attack = 0.02, .decay = 0.7, .release = 0.1}, 0.97);
    play(t, chords, beat_seconds,
         {.wave = Wave::pluck, .amplitude = 0.13, .attack = 0.005, .decay = 3.5, .release = 0.05}, 1.6);
    const LoopPoints loop = whole_track(t);
    return SoundResource{"velbrook.wav", to_pcm(t, 0.38), loop};
}

// bgm0: the settings music. Light and bouncy: 120 beats a minute, eight
// bars in G major, staccato bass on the beats and chord stabs off them.
SoundResource settings_music() {
    constexpr double beat_seconds = 0.5;
    Track t = make_track(seconds_to_samples(32 * beat_seconds), TrackEnd::wrap);
    const Score melody = {
        {0, 0.5, 74},   {0.5, 0.5, 79},  {1, 1, 83},  {2, 0.5, 81}, {2.5, 0.5, 79}, {3, 1, 74},      {4, 0.5, 76},
        {4.5, 0.5, 79}, {5, 1, 83},      {6, 1, 81},  {7, 1, 79},   {8, 0.5, 76},   {8.5, 0.5, 79},  {9, 1, 84},
        {10, 0.5, 83},  {10.5, 0.5, 81}, {11, 1, 79}, {12, 1, 78},  {13, 1, 81},    {14, 1.5, 86},   {15.5, 0.5, 84},
        {16, 0.5, 83},  {16.5, 0.5, 81}, {17, 1, 79}, {18, 1, 74},  {19, 1, 79},    {20, 0.5, 79},   {20.5, 0.5, 81},
        {21, 1, 83},    {22, 1, 88},     {23, 1, 86}, {24, 1, 84},  {25, 0.5, 83},  {25.5, 0.5, 81}, {26, 1, 76},
        {27, 1, 81},    {28, 1, 78},     {29, 1, 81}, {30, 2, 74}};
    const int roots[] = {43, 40, 36, 38, 43, 40, 45, 38};
    Score bass;
    for (int bar = 0; bar < 8; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            bass.push_back({bar * 4.0 + beat, 1, roots[bar] + (beat % 2 == 1 ? 7 : 0)});
        }
    }
    const std::vector<std::vector<int>> chord_tones = {{59, 62, 67}, {59, 64, 67}, {60, 64, 67}, {57, 62, 66},
                                                       {59, 62, 67}, {59, 64, 67}, {57, 60, 64}, {57, 62, 66}};
    Score stabs;
    for (int bar = 0; bar < 8; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            for (int tone : chord_tones[static_cast<std::size_t>(bar)]) {
                stabs.push_back({bar * 4.0 + beat + 0.5, 0.5, tone});
            }
        }
    }
    play(t, melody, beat_seconds,
         {.wave = Wave::soft_square, .amplitude = 0.26, .attack = 0.008, .decay = 2.0, .release = 0.04}, 0.85);
    play(t, bass, beat_seconds,
         {.wave = Wave::triangle, .amplitude = 0.45, .attack = 0.005, .decay = 3, .release = 0.04}, 0.55);
    play(t, stabs, beat_seconds, {.wave = Wave::pluck, .amplitude = 0.07, .attack = 0.003, .decay = 9, .release = 0.03},
         0.6);
    const LoopPoints loop = whole_track(t);
    return SoundResource{"bgm0.wav", to_pcm(t, 0.45), loop};
}

}  // namespace

std::vector<SoundResource> make_music() {
    std::vector<SoundResource> music;
    music.push_back(practice_music());
    music.push_back(title_music());
    music.push_back(settings_music());
    return music;
}

std::string loop_side_file_text(const LoopPoints& loop) {
    return "LOOPSTART=" + std::to_string(loop.start) + "\r\nLOOPEND=" + std::to_string(loop.end);
}

}  // namespace resgen
