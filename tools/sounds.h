// The drill's thirteen sounds, synthesised: ten short effects (se0 to se9)
// and three pieces of music (the title music, the practice music and the
// settings music; the last two loop).
//
// Each sound is fitted to the screen that plays it: the refusal buzz is
// short enough that its three play buffers, retriggered every frame, never
// cut one another; the results prompt ends within the one-second pause after
// the settings are confirmed; the result-row drum ends before the next row's;
// the title music lasts as long as the title stands. The looping pieces are
// mixed around their loop, so the jump back is seamless.
//
// Pure: the same samples on every call. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace resgen {

// Loop points in samples: start inclusive, end exclusive.
struct LoopPoints {
    std::size_t start;
    std::size_t end;
};

struct SoundResource {
    std::string name;                   // file name under se/, e.g. "se0.wav"
    std::vector<std::int16_t> samples;  // mono, at sample_rate
    std::optional<LoopPoints> loop;     // for the pieces that repeat
};

// The ten effects, se0.wav to se9.wav, in that order.
std::vector<SoundResource> make_sound_effects();
// velbrook.wav (practice, loops), bgm1.wav (title), bgm0.wav (settings, loops).
std::vector<SoundResource> make_music();
// The text of a loop side file: "LOOPSTART=<start>\r\nLOOPEND=<end>".
std::string loop_side_file_text(const LoopPoints& loop);

}  // namespace resgen
