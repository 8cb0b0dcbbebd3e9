// The kit's sound extras beyond the drill's operations.
//
// Loop area: a sound played with KIT_PLAYTYPE_LOOP runs from its top to the
// loop end, then goes back to the loop start, again and again. Without an
// area it repeats whole. KIT_PLAYTYPE_BACK ignores the area.
//
// Threads: the main thread (the mixer thread is locked out while it runs).
#pragma once

#include <cstdint>

namespace kit {

// Sets the loop area of a loaded sound, in samples of the file as loaded
// (before conversion to the device rate): the points are scaled to the
// device rate, the end is clamped to the sound's length, and an area whose
// start is not below its end after that is refused. Takes effect for plays
// started afterwards and for those running. Returns 0, or -1 for a handle
// that names no sound, a negative start, or a refused area (the sound then
// keeps the area it had).
int set_sound_loop_area(int handle, int64_t start, int64_t end);

}  // namespace kit
