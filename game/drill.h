// The drill's screens and main loop: the title and settings screens, the
// preparation of a problem with its explanation and start screens, answer
// entry, the verdict and the results, over the globals that hold the
// loaded resources, the key state and the screen state.
//
// Contract
// - Plain global state and free functions, main thread only. Every screen is
//   a frame loop of the shape stated in head_dress.h and returns when its own
//   end condition holds or the window has been closed; a closed window never
//   skips the state changes that follow a loop.
// - Handles are the kit's; a resource that failed to load holds -1 and is
//   then neither drawn nor played. Nothing here reports an error.
// - Keys are read as levels into `key` once per pass, after the pass has
//   drawn its frame.
#pragma once

#include <cstdint>

#include "game/parts.h"
#include "kit/api/kit.h"

// Screen state: 10 reset, 0 title, 2 settings, 5 a round, 80 round finished.
extern std::int8_t gamemode;
// Sound handles: se[0] start and sign, se[1] Enter, se[2] digit and delete,
// se[3] clear, se[4] refused digit, se[5] wrong, se[6] right, se[7] end of
// round, se[8] result row, se[9] results prompt and settings confirmed.
extern int se[10];
// Music handles: bgm[0] practice (looped), bgm[1] title (once), bgm[2]
// settings (looped).
extern int bgm[3];
// Picture handles: 0 wrong, 1 right, 2 cursor arrow, 3 and 5 the bouncing
// pictures of the settings screen, 4 explanation, 9 title; 6 to 8 unused.
extern int gazou[10];
// The 800x600 problem sheet, made once at start; the results draw over it.
extern int mondai;
// The settings screen's label layer; 0 until its first visit, made anew on
// every visit.
extern int amariga;
// The key state of the latest read, 1 at the code of each key down.
extern char key[256];

// WinMain (declared in kit/api/kit.h) is the program's entry: it starts the kit,
// loads the resources and the settings and runs the main loop until the
// window is closed; 0 after the close, -1 when the kit failed to start
// (nothing else is then done).

// Loads the thirteen sounds and seven pictures into se, bgm and gazou and
// makes the problem sheet mondai, in the order of the resource table.
void load_resources();

// The title screen: its picture and music until Enter is down or 481 paced
// frames have passed. Sets gamemode to 2.
void first();
// The settings screen: the rows of game/settings_rows.h edited with the
// cursor keys until Space or Enter confirms (then the confirm sound and a
// 1000 ms pause).
// Returns with gamemode 5, however its loop ended.
void second();

// Prepares problem *phase: its rows onto the sheet, the explanation screen
// (first problem of a round, while *ikkaiyatta is 0) and the start screen;
// then *joutai 1, the start sound, and *time stamped.
void mondai_no_youi(std::int8_t* joutai, std::int8_t* phase, std::int8_t* ikkaiyatta, int* time);

// Judges the typed answer against the correct one (a wrong one negates
// seikai[*phase]) and plays the 97 verdict frames; then *phase + 1,
// *joutai 0, and the problem's digit arrays cleared.
void kotaeta(std::int8_t* joutai, int* seikai, std::int8_t* phase);

// Ends a round: "ここまで", the five result rows, the wait for Enter and the
// fade. Returns with gamemode 80, *joutai 0 and flame 0.
void kekka(int* seikai, std::int8_t* phase, std::int8_t* joutai);

// The 28-column number renderer: the digits 0 to 27 of `a` right-aligned with
// leading zeros hidden (a lone "0" for zero), nine commas at y + 3 whatever
// the length, and `sign` (or nothing, when null) 20 px left of the first
// shown digit. Draws on the current target at the current font size.
void suuji_hyouji(const DigitArray& a, int y, unsigned int color, const char* sign);

// The answer box at the bottom of answering and verdict frames, with the
// typed answer in it.
void nyuuryoku_ran(unsigned int color);
