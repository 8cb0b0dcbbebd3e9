// The kit's software mixer: decoded sounds and the voices that play them.
//
// Every sound is held converted to the output format (16-bit signed,
// interleaved, `channels` channels at the output rate), so mixing is a sum
// and a clamp. Pure functions over the data given; the caller (kit/sound/sound.cpp)
// owns the data and serialises the mixer thread against changes.
#pragma once

#include <cstdint>
#include <vector>

namespace kit::mixer {

struct SoundData {
    std::vector<int16_t> samples;  // frames * channels
    int channels = 2;
    int64_t frames = 0;
    // The loop area in frames, used when loop_start < loop_end.
    int64_t loop_start = 0;
    int64_t loop_end = 0;
};

enum class PlayType { once, loop };

struct Voice {
    bool active = false;
    PlayType type = PlayType::once;
    int64_t position = 0;  // the next frame to play
};

// Adds frames frames of the voice into acc (frames * sound.channels
// values) and moves it on. once: stops at the sound's end. loop: at the loop
// end (the sound's end when it has no area) goes back to the loop start (the
// top when it has no area).
void mix_voice(const SoundData& sound, Voice& voice, int32_t* acc, int frames);

// Converts frames frames of interleaved little-endian 16-bit samples
// (in_channels at in_rate, as a WAV file holds them; in is bytes, so it
// needs no alignment) to out_channels at out_rate, into sound.samples /
// sound.frames (sound.channels set, the loop area untouched). Output frame j
// is read at source position j * in_rate / out_rate, interpolated linearly
// between its two neighbouring source frames (the last frame is held);
// there are frames * out_rate / in_rate output frames, so a frame position
// scales between the rates as a loop area does. A mono source is copied to
// every output channel, a stereo source averaged for a mono output. Returns
// false (sound untouched) unless both channel counts are 1 or 2, both rates
// are positive and frames is not negative.
bool convert_s16(const uint8_t* in, int64_t frames, int in_channels, int in_rate, int out_channels, int out_rate,
                 SoundData& sound);

// Clamps count mixed values into 16 bits.
void clamp_to_s16(const int32_t* acc, int16_t* out, int count);

}  // namespace kit::mixer
