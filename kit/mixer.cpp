/*
 * Mixes 16-bit voices into a 32-bit accumulator, resamples sound data, and narrows the sum to
 * 16-bit output. mix_voice adds a voice's frames into acc, which is laid out with the sound's
 * channel count, then wraps to the loop start or stops at the end. convert_s16 resamples by linear
 * interpolation into a SoundData, and clamp_to_s16 saturates the accumulated sum.
 */
#include "kit/mixer.h"

#include <algorithm>
#include <utility>

namespace kit::mixer {

void mix_voice(const SoundData& sound, Voice& voice, int32_t* acc, int frames) {
  if (!voice.active) return;
  const bool has_area = sound.loop_start < sound.loop_end;
  // A Loop voice ends at loop_end only when a loop area exists; otherwise it plays to the last
  // frame and wraps to frame 0.
  const int64_t end =
      voice.type == PlayType::Loop && has_area ? sound.loop_end : sound.frames;
  const int64_t restart = has_area ? sound.loop_start : 0;
  const int channels = sound.channels;
  int done = 0;
  while (done < frames) {
    if (voice.position >= end) {
      // An empty loop cannot make progress: stop instead of spinning.
      if (voice.type == PlayType::Once || restart >= end) {
        voice.active = false;
        return;
      }
      voice.position = restart;
    }
    // run is the frames until end or until the buffer is full, e.g. frames 512, done 500 and 100
    // frames left gives 12.
    const int run = static_cast<int>(std::min<int64_t>(frames - done, end - voice.position));
    const int16_t* src = sound.samples.data() + voice.position * channels;
    int32_t* dst = acc + static_cast<int64_t>(done) * channels;
    for (int i = 0; i < run * channels; ++i) dst[i] += src[i];
    voice.position += run;
    done += run;
  }
}

namespace {

// One output channel of a source frame.
int16_t channel_of(const int16_t* frame, int in_channels, int out_channels, int channel) {
  if (in_channels == out_channels) return frame[channel];
  if (in_channels == 1) return frame[0];
  // Stereo to mono averages both channels, summed as int so the addition cannot overflow before
  // the shift.
  return static_cast<int16_t>((frame[0] + frame[1]) >> 1);
}

}  // namespace

bool convert_s16(const int16_t* in, int64_t frames, int in_channels, int in_rate,
                 int out_channels, int out_rate, SoundData& sound) {
  const auto counts_ok = [](int channels) { return channels == 1 || channels == 2; };
  if (!counts_ok(in_channels) || !counts_ok(out_channels) || in_rate <= 0 || out_rate <= 0 ||
      frames < 0) {
    return false;
  }
  // Truncated: 1000 frames from 44100 to 48000 gives 1088.
  const int64_t out_frames = frames * out_rate / in_rate;
  std::vector<int16_t> samples(static_cast<size_t>(out_frames * out_channels));
  // The source position as index + remainder / out_rate, moved on by
  // in_rate / out_rate a frame without a division; the weight of the next
  // source frame in 1/65536.
  const int64_t step = in_rate / out_rate;
  const int64_t step_remainder = in_rate % out_rate;
  const double weight_scale = 65536.0 / out_rate;
  int64_t index = 0;
  int64_t remainder = 0;
  int16_t* out = samples.data();
  for (int64_t j = 0; j < out_frames; ++j) {
    const int16_t* here = in + index * in_channels;
    // At the last source frame next repeats here, so no read goes past the input.
    const int16_t* next = index + 1 < frames ? here + in_channels : here;
    // E.g. 22050 to 44100: step 0, remainder 22050, weight 32768, halfway between frames.
    const int64_t weight = static_cast<int64_t>(static_cast<double>(remainder) * weight_scale);
    for (int c = 0; c < out_channels; ++c) {
      const int64_t a = channel_of(here, in_channels, out_channels, c);
      const int64_t b = channel_of(next, in_channels, out_channels, c);
      *out++ = static_cast<int16_t>(a + (((b - a) * weight + 32768) >> 16));
    }
    index += step;
    remainder += step_remainder;
    if (remainder >= out_rate) {
      remainder -= out_rate;
      ++index;
    }
  }
  sound.samples = std::move(samples);
  sound.channels = out_channels;
  sound.frames = out_frames;
  return true;
}

void clamp_to_s16(const int32_t* acc, int16_t* out, int count) {
  // Sums of several voices saturate, e.g. 40000 becomes 32767.
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

}  // namespace kit::mixer
