/*
 * Turns decoded sounds into mixed output in three stages. convert_s16 runs once at load: it
 * resamples raw little-endian 16-bit frames and maps their channels into a SoundData. For each
 * output buffer, mix_voice adds every active voice of a sound into one 32-bit accumulator that the
 * caller has zeroed, so sums of several voices do not wrap. clamp_to_s16 then cuts that
 * accumulator back to 16-bit samples. The functions share no state; the caller owns the data.
 */
#include "kit/sound/mixer.h"

#include <algorithm>
#include <utility>

namespace kit::mixer {

// A once voice plays to sound.frames even when an area is set; only a loop voice stops at
// loop_end. Each pass copies up to the end or until the buffer is full. For example, with an area
// of 20..50, position 45 and 10 frames wanted, it copies 5 frames, jumps to 20, copies 5 more and
// leaves position at 25.
void mix_voice(const SoundData& sound, Voice& voice, int32_t* acc, int frames) {
    if (!voice.active) return;
    const bool has_area = sound.loop_start < sound.loop_end;
    const int64_t end = voice.type == PlayType::loop && has_area ? sound.loop_end : sound.frames;
    const int64_t restart = has_area ? sound.loop_start : 0;
    const int channels = sound.channels;
    int done = 0;
    while (done < frames) {
        if (voice.position >= end) {
            // An empty loop cannot make progress: stop instead of spinning.
            if (voice.type == PlayType::once || restart >= end) {
                voice.active = false;
                return;
            }
            voice.position = restart;
        }
        // The run fits an int because it never exceeds frames - done.
        const int run = static_cast<int>(std::min<int64_t>(frames - done, end - voice.position));
        const int16_t* src = sound.samples.data() + voice.position * channels;
        int32_t* dst = acc + static_cast<int64_t>(done) * channels;
        for (int i = 0; i < run * channels; ++i) dst[i] += src[i];
        voice.position += run;
        done += run;
    }
}

namespace {

// Reads the sample byte by byte, low byte first, so the frame needs no alignment. Bytes 00 80 give
// -32768.
int sample_at(const uint8_t* frame, int channel) {
    const uint8_t* bytes = frame + 2 * channel;
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

// One output channel of a source frame.
template <int in_channels, int out_channels>
int channel_of(const uint8_t* frame, int channel) {
    if constexpr (in_channels == out_channels) return sample_at(frame, channel);
    if constexpr (in_channels == 1) return sample_at(frame, 0);
    // Stereo to mono averages with an arithmetic shift, rounding down: 3 and 4 give 3, and -3 and
    // -4 give -4.
    return (sample_at(frame, 0) + sample_at(frame, 1)) >> 1;
}

// The conversion's loop, one instance a pair of channel counts so that the
// channel mapping costs no test a frame. The source position is kept as
// index + remainder / out_rate and moved on by in_rate / out_rate a frame
// without a division; weight is the next source frame's share in 1/65536.
template <int in_channels, int out_channels>
void resample(const uint8_t* in, int64_t frames, int in_rate, int out_rate, int16_t* out, int64_t out_frames) {
    constexpr int64_t frame_bytes = int64_t{2} * in_channels;
    const int64_t step = in_rate / out_rate;
    const int64_t step_remainder = in_rate % out_rate;
    const double weight_scale = 65536.0 / out_rate;
    int64_t index = 0;
    int64_t remainder = 0;
    for (int64_t j = 0; j < out_frames; ++j) {
        const uint8_t* here = in + index * frame_bytes;
        // The last source frame is paired with itself, so it is held rather than interpolated.
        const uint8_t* next = index + 1 < frames ? here + frame_bytes : here;
        const int weight = static_cast<int>(static_cast<double>(remainder) * weight_scale);
        for (int c = 0; c < out_channels; ++c) {
            const int64_t a = channel_of<in_channels, out_channels>(here, c);
            const int64_t b = channel_of<in_channels, out_channels>(next, c);
            *out++ = static_cast<int16_t>(a + (((b - a) * weight + 32768) >> 16));
        }
        index += step;
        remainder += step_remainder;
        // The fractional part carries into the index. From 48000 to 44100 Hz, step is 1 and
        // step_remainder 3900; after 12 frames the remainder reaches 46800, so the index moves one
        // frame further and the remainder becomes 2700.
        if (remainder >= out_rate) {
            remainder -= out_rate;
            ++index;
        }
    }
}

}  // namespace

bool convert_s16(const uint8_t* in, int64_t frames, int in_channels, int in_rate, int out_channels, int out_rate,
                 SoundData& sound) {
    const auto counts_ok = [](int channels) { return channels == 1 || channels == 2; };
    if (!counts_ok(in_channels) || !counts_ok(out_channels) || in_rate <= 0 || out_rate <= 0 || frames < 0) {
        return false;
    }
    // Rounded down: 1000 frames from 22050 to 44100 Hz give 2000 output frames.
    const int64_t out_frames = frames * out_rate / in_rate;
    std::vector<int16_t> samples(static_cast<size_t>(out_frames * out_channels));
    // Picks one of the four instantiations by the two channel counts, which have already been
    // checked to be 1 or 2.
    const auto run = in_channels == 1 ? (out_channels == 1 ? resample<1, 1> : resample<1, 2>)
                                      : (out_channels == 1 ? resample<2, 1> : resample<2, 2>);
    run(in, frames, in_rate, out_rate, samples.data(), out_frames);
    // The sound is written only after the whole conversion, and its loop area is left as it was.
    sound.samples = std::move(samples);
    sound.channels = out_channels;
    sound.frames = out_frames;
    return true;
}

void clamp_to_s16(const int32_t* acc, int16_t* out, int count) {
    // A sum beyond 16 bits saturates: 40000 becomes 32767 and -40000 becomes -32768.
    for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

}  // namespace kit::mixer
