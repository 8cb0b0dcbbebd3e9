// Choosing the kit's backend.
//
// The kit runs its operations over one of two backends, both linked into the
// kit library:
// - "sdl": a real desktop window (full screen, scaled, aspect kept), the
//   keyboard and an audio device. The program's default.
// - "headless": no window, a virtual clock, scripted keys and a record of
//   what was drawn and played; for tests (configure it with kit/api/headless.h).
//
// The choice is made before Kit_Init and holds until it is changed. A named
// backend that cannot start makes Kit_Init fail (-1) with a message on
// stderr; the kit never falls back to the other backend.
//
// Threads: call from the program's main thread, never while the kit runs
// (between Kit_Init and Kit_End).
#pragma once

namespace kit {

// name: "sdl" or "headless". Returns 0, or -1 for an unknown name or while
// the kit runs (the choice then stays as it was).
int select_backend(const char* name);

// The name of the backend that Kit_Init will start (or has started).
const char* selected_backend();

}  // namespace kit
