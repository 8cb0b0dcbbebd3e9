// Physical keys to the kit's key codes (KEY_INPUT_*, the DirectInput
// values), by SDL scancode, so that NumLock and the keyboard layout change
// nothing. Keys the drill has no code for map to nothing.
#pragma once

#include <SDL_scancode.h>

namespace kit {

// The key code (1..255) of a scancode, or 0 when it has none.
int key_code_of(SDL_Scancode scancode);

}  // namespace kit
