// The kit's sound store, as the rest of the kit sees it.
#pragma once

#include <cstdint>

#include "kit/backend/interface.h"

namespace kit {

// Starts an empty store for sounds converted to format and hands its mixer,
// sound_mix, to the running backend (Kit_Init).
void sound_start(const backend::AudioFormat& format);
// Takes the mixer back from the backend, stops every sound and frees them
// all (Kit_End).
void sound_shutdown();
// The store's mixer (a backend::Mixer): mixes frames frames of every playing
// voice into out (frames * channels values). Called on the audio thread
// with the audio lock held.
void sound_mix(int16_t* out, int frames);

}  // namespace kit
