/*
 * Renders notes and noise bursts sample by sample into a float track, then scales the mix to
 * 16-bit. For each sample, add_note multiplies an envelope gain by a wave value at the current
 * phase and frequency. add_noise does the same with filtered xorshift noise. Both hand the product
 * to mix_into, which folds or drops indexes past the track's end. to_pcm must come after all parts
 * are mixed, since it scales by the loudest sample of the whole track.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resgen {
namespace {

constexpr double two_pi = 2 * std::numbers::pi;
// Partials above this would alias at sample_rate.
constexpr double highest_partial = 10000;

struct Partial {
    double ratio;
    double weight;
    double extra_decay;  // added to the note's decay, per second
};

// Each entry is a ratio to the note's frequency, a weight and an extra decay; at 1000 Hz all four
// stay under highest_partial, while at 2000 Hz the 5.40 and 8.93 partials are skipped.
constexpr Partial bell_partials[] = {{1.0, 1.0, 0.0}, {2.76, 0.45, 2.0}, {5.40, 0.25, 4.5}, {8.93, 0.12, 8.0}};

double harmonic_sum(double phase, double frequency, const int* harmonics, const double* weights, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        // The break relies on harmonics ascending: soft_square at 1760 Hz keeps harmonics 1, 3 and
        // 5 (8800 Hz) and stops at 7 (12320 Hz).
        if (harmonics[i] * frequency > highest_partial) break;
        sum += weights[i] * std::sin(harmonics[i] * phase);
    }
    return sum;
}

double wave_value(Wave wave, double phase, double frequency, double elapsed) {
    switch (wave) {
        case Wave::sine:
            return std::sin(phase);
        case Wave::pluck: {
            static constexpr int h[] = {1, 2, 3};
            static constexpr double w[] = {1.0, 0.3, 0.1};
            return harmonic_sum(phase, frequency, h, w, 3);
        }
        case Wave::soft_square: {
            static constexpr int h[] = {1, 3, 5, 7};
            static constexpr double w[] = {1.0, 1.0 / 3, 1.0 / 5, 1.0 / 7};
            return harmonic_sum(phase, frequency, h, w, 4);
        }
        case Wave::triangle: {
            static constexpr int h[] = {1, 3, 5};
            // The negative 3rd harmonic gives the alternating signs of the triangle's sine series.
            static constexpr double w[] = {1.0, -1.0 / 9, 1.0 / 25};
            return harmonic_sum(phase, frequency, h, w, 3);
        }
        case Wave::bell: {
            double sum = 0;
            for (const Partial& p : bell_partials) {
                if (p.ratio * frequency > highest_partial) continue;
                sum += p.weight * std::exp(-p.extra_decay * elapsed) * std::sin(p.ratio * phase);
            }
            return sum;
        }
    }
    return 0;
}

// Attack, exponential decay and the final release, as one gain.
double envelope(double elapsed, double length, double attack, double decay, double release) {
    double gain = std::exp(-decay * elapsed);
    // The three factors multiply, so the exponential decay already runs during the attack ramp.
    if (attack > 0 && elapsed < attack) gain *= elapsed / attack;
    const double left = length - elapsed;
    if (release > 0 && left < release) gain *= std::max(0.0, left / release);
    return gain;
}

void mix_into(Track& track, std::size_t index, double value) {
    const std::size_t size = track.samples.size();
    if (size == 0) return;
    // A wrap track folds ring-over onto its head, so index 22100 of 22050 samples lands on 50; a
    // cut track drops it.
    if (track.end == TrackEnd::wrap) index %= size;
    if (index < size) track.samples[index] += static_cast<float>(value);
}

// A zero state never leaves zero, which is why add_noise turns a seed of 0 into 1.
std::uint32_t xorshift32(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

Track make_track(std::size_t sample_count, TrackEnd end) { return Track{std::vector<float>(sample_count, 0.0f), end}; }

std::size_t seconds_to_samples(double seconds) { return static_cast<std::size_t>(std::lround(seconds * sample_rate)); }

double midi_frequency(int midi_note) { return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0); }

void add_note(Track& track, const Note& note) {
    const std::size_t first = seconds_to_samples(note.start);
    const std::size_t count = seconds_to_samples(note.length);
    const double end_frequency = note.frequency_end > 0 ? note.frequency_end : note.frequency;
    // Uses a log ratio so that frequency = start × (end/start)^(elapsed/length); the 0.22 s sweep
    // from 1400 to 350 Hz is at 700 Hz after 0.11 s.
    const double glide = std::log(end_frequency / note.frequency);
    // Taken from the rounded sample count, so the glide and the release run over exactly the
    // samples drawn.
    const double length = static_cast<double>(count) / sample_rate;
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double elapsed = static_cast<double>(i) / sample_rate;
        const double frequency = note.frequency * std::exp(glide * elapsed / length);
        const double gain = envelope(elapsed, length, note.attack, note.decay, note.release);
        mix_into(track, first + i, note.amplitude * gain * wave_value(note.wave, phase, frequency, elapsed));
        // Kept unwrapped: the bell's partials need one continuous phase.
        phase += two_pi * frequency / sample_rate;
    }
}

void add_noise(Track& track, const Noise& noise) {
    const std::size_t first = seconds_to_samples(noise.start);
    const std::size_t count = seconds_to_samples(noise.length);
    const double length = static_cast<double>(count) / sample_rate;
    std::uint32_t state = noise.seed == 0 ? 1 : noise.seed;
    double filtered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double elapsed = static_cast<double>(i) / sample_rate;
        // Maps 0 to 2^32−1 onto the range from −1 up to just below 1.
        const double white = static_cast<double>(xorshift32(state)) / 2147483648.0 - 1.0;
        filtered = noise.smoothing * filtered + (1 - noise.smoothing) * white;
        const double gain = envelope(elapsed, length, noise.attack, noise.decay, noise.release);
        mix_into(track, first + i, noise.amplitude * gain * filtered);
    }
}

void fade_out_tail(Track& track, double seconds) {
    const std::size_t size = track.samples.size();
    // A fade longer than the track covers the whole track.
    const std::size_t fade = std::min(size, seconds_to_samples(seconds));
    for (std::size_t i = 0; i < fade; ++i) {
        // Falls linearly to 0 on the last sample: with a fade of 4 the factors are 0.75, 0.5, 0.25
        // and 0.
        const double left = static_cast<double>(fade - 1 - i) / static_cast<double>(fade);
        track.samples[size - fade + i] *= static_cast<float>(left);
    }
}

std::vector<std::int16_t> to_pcm(const Track& track, double peak) {
    float loudest = 0;
    for (float s : track.samples) loudest = std::max(loudest, std::fabs(s));
    // For example, a peak of 0.5 and a loudest sample of 2.0 give a scale of 8191.75, so a sample
    // of 1.0 becomes 8192.
    const double scale = loudest > 0 ? peak * 32767.0 / loudest : 0.0;
    std::vector<std::int16_t> pcm;
    pcm.reserve(track.samples.size());
    for (float s : track.samples) {
        const long value = std::lround(s * scale);
        // The clamp is symmetric, so −32768 never appears.
        pcm.push_back(static_cast<std::int16_t>(std::clamp(value, -32767L, 32767L)));
    }
    return pcm;
}

}  // namespace resgen
