#include "kit/mixer.h"

#include <algorithm>

namespace kit::mixer {

void mix_voice(const SoundData& sound, Voice& voice, int32_t* acc, int frames) {
  if (!voice.active) return;
  const bool has_area = sound.loop_start < sound.loop_end;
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
    const int run = static_cast<int>(std::min<int64_t>(frames - done, end - voice.position));
    const int16_t* src = sound.samples.data() + voice.position * channels;
    int32_t* dst = acc + static_cast<int64_t>(done) * channels;
    for (int i = 0; i < run * channels; ++i) dst[i] += src[i];
    voice.position += run;
    done += run;
  }
}

void clamp_to_s16(const int32_t* acc, int16_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}

}  // namespace kit::mixer
