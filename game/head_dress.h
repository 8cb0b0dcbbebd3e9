// Start-up and frame rhythm of the drill: the kit settings made once at
// start, the routine that opens every pass of every screen loop, and the
// pacing that closes every paced pass.
//
// Contract
// - Plain globals, main thread only.
// - Every screen loop has one shape: `while (oyakusoku() == 0) { draw; read
//   keys; if (done) break; fps(); }`. The pass that breaks is not paced, so
//   the next per-frame call, of whatever loop comes next, follows at once.
// - Once the window is closed (or presenting fails) every later oyakusoku
//   returns -1: each loop still due ends at its first per-frame call and the
//   code behind it runs as after a normal end.
// - The millisecond clock is 31 bits wide and wraps from 2147483647 to 0;
//   clock differences are taken modulo 2^31 (`kizami_sa`), so pacing and
//   answer times run straight across the wrap.
#pragma once

#include <cstdint>

// Frame counter: fps adds 1 at the end of every paced pass. The screens set
// it back to 0 where a new stretch of timing begins.
extern int flame;
// GetNowCount at the end of the last fps call; 0 at start, so the first
// paced pass does not wait.
extern int timebase;
// The frame period in milliseconds.
constexpr int FPS = 20;

// Starts the kit (no log file) and applies the drill's settings: the title
// "Kelmora", the archive extension "dat", an 800x600 full-screen mode, the
// close command, drawing to the back screen, always-run, no system menu
// keys. 0, or -1 when Kit_Init fails (nothing else is then done).
std::int8_t initialize();

// First step of every pass: presents the frame drawn in the previous pass,
// clears the back screen to black and handles window messages. 0 to go on,
// -1 once the window has been closed or presenting or clearing failed.
std::int8_t oyakusoku();

// Last step of every paced pass: waits in 1 ms steps until 20 ms have passed
// since the previous stamp (no wait when they already have; nothing caught
// up later), stamps timebase anew and adds 1 to flame.
void fps();

// later - earlier on the 31-bit millisecond clock, modulo 2^31: the elapsed
// milliseconds when fewer than 2^31 have passed, also across the wrap.
int kizami_sa(int later, int earlier);
