// GetRand's generator: one MT19937 for the process, and a queue of values
// that a test wants returned first.
//
// The mapping from the generator's 32-bit outputs to 0..max is our own fixed
// rule (rejection of the incomplete top range, then the remainder), so a
// seeded run replays exactly on every standard library.
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

// Seeds the generator (Kit_Init, and the headless seed).
void seed_random(uint32_t seed);

// Appends values that GetRand returns first, in order, as they are (the
// headless instrument's queue).
void queue_random(const std::vector<int>& values);

// A uniform value in 0..max from the generator alone (max <= 0 gives 0
// without drawing).
int draw_random(int max);

}  // namespace kit
