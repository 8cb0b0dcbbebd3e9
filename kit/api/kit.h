// The kit: the window, frame, 2-D drawing, text, sound, keyboard, time and
// random-number operations that the drill calls, under the names it calls
// them by.
//
// Contract
// - One thread: every operation is called from the program's main thread.
//   The kit's own audio thread never calls back into the caller.
// - Failures are return values: -1 (or a -1 handle) for failure, 0 for
//   success. Nothing throws.
// - Handles: graph handles (pictures, offscreen screens) and sound handles are
//   ints issued by the kit and owned by it until Kit_End; -1 names nothing and
//   every operation given -1 does nothing. KIT_SCREEN_BACK names the back
//   screen.
// - Colours are 0x00RRGGBB. Coordinates are pixels of the 800x600 drawing
//   surface, x to the right and y downwards from the top-left corner.
// - Texts are UTF-8 (the kit's char code format on this platform).
// - Resources are read whole through the installed stream-function table
//   (an archive on the path, else the loose file); the program's own small
//   files (its settings) are read from disk by read_file_start.
// - The backend (a real window, or the headless instrument for tests) is
//   chosen before Kit_Init; see kit/api/backend.h.
#pragma once

#include <cstdint>

using HINSTANCE = void*;
using LPSTR = char*;

constexpr int TRUE = 1;
constexpr int FALSE = 0;

// Screens, modes and types.
constexpr int KIT_SCREEN_BACK = -2;
constexpr int KIT_BLENDMODE_NOBLEND = 0;
constexpr int KIT_BLENDMODE_ALPHA = 1;
constexpr int KIT_FONTTYPE_NORMAL = 0;
constexpr int KIT_FONTTYPE_ANTIALIASING_EDGE = 3;
constexpr int KIT_PLAYTYPE_BACK = 1;
constexpr int KIT_PLAYTYPE_LOOP = 3;

// Key codes: indices into the 256-byte key state array.
constexpr int KEY_INPUT_RETURN = 0x1C;
constexpr int KEY_INPUT_NUMPADENTER = 0x9C;
constexpr int KEY_INPUT_SPACE = 0x39;
constexpr int KEY_INPUT_UP = 0xC8;
constexpr int KEY_INPUT_DOWN = 0xD0;
constexpr int KEY_INPUT_LEFT = 0xCB;
constexpr int KEY_INPUT_RIGHT = 0xCD;
constexpr int KEY_INPUT_C = 0x2E;
constexpr int KEY_INPUT_SUBTRACT = 0x4A;
constexpr int KEY_INPUT_MINUS = 0x0C;
constexpr int KEY_INPUT_ADD = 0x4E;
constexpr int KEY_INPUT_LSHIFT = 0x2A;
constexpr int KEY_INPUT_RSHIFT = 0x36;
constexpr int KEY_INPUT_SEMICOLON = 0x27;
constexpr int KEY_INPUT_BACK = 0x0E;
constexpr int KEY_INPUT_DELETE = 0xD3;
constexpr int KEY_INPUT_1 = 0x02;
constexpr int KEY_INPUT_2 = 0x03;
constexpr int KEY_INPUT_3 = 0x04;
constexpr int KEY_INPUT_4 = 0x05;
constexpr int KEY_INPUT_5 = 0x06;
constexpr int KEY_INPUT_6 = 0x07;
constexpr int KEY_INPUT_7 = 0x08;
constexpr int KEY_INPUT_8 = 0x09;
constexpr int KEY_INPUT_9 = 0x0A;
constexpr int KEY_INPUT_0 = 0x0B;
constexpr int KEY_INPUT_NUMPAD7 = 0x47;
constexpr int KEY_INPUT_NUMPAD8 = 0x48;
constexpr int KEY_INPUT_NUMPAD9 = 0x49;
constexpr int KEY_INPUT_NUMPAD4 = 0x4B;
constexpr int KEY_INPUT_NUMPAD5 = 0x4C;
constexpr int KEY_INPUT_NUMPAD6 = 0x4D;
constexpr int KEY_INPUT_NUMPAD1 = 0x4F;
constexpr int KEY_INPUT_NUMPAD2 = 0x50;
constexpr int KEY_INPUT_NUMPAD3 = 0x51;
constexpr int KEY_INPUT_NUMPAD0 = 0x52;

// The program's entry point, defined by the drill; main() only calls it.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);

// ---- Start and end -------------------------------------------------------

// flag FALSE: the kit writes no log file. May be called before Kit_Init.
int SetOutApplicationLogValidFlag(int flag);
// Starts the kit with the selected backend: window, drawing, sound, keyboard,
// clock; seeds GetRand from GetNowCount. -1 when the backend cannot start,
// the font is missing, or another copy of the program runs.
int Kit_Init();
// Stops every sound, frees every handle, closes the window. 0.
int Kit_End();
// The extension, without the dot, of the archives the loaders look for: a
// folder "x" may stand packed as "x.<extension>" beside it ("dat"; null or
// empty: the archives are named "ARC"). Lasts until the process ends; call
// it before the first load. 0. The archive layer implements it; this is the
// same function as archive/stream_table.h declares.
int SetArchiveExtension(const char* extension);

// ---- Window and frame ----------------------------------------------------

int SetMainWindowText(const char* title);
// Records the requested mode; the drawing surface is always 800x600. 0.
int SetGraphMode(int width, int height, int color_bits, int refresh_rate);
// FALSE: full screen (the default).
int ChangeWindowMode(int windowed);
// TRUE: the window's close command (Alt+F4) closes the window.
int SetWindowUserCloseEnableFlag(int flag);
int SetAlwaysRunFlag(int flag);
// TRUE: Alt and F10 do not open a system menu. hook_path is ignored.
int SetSysCommandOffFlag(int flag, const char* hook_path);
// Shows the back screen (vertical sync, at least 16 ms between presents).
// -1 once the window is closed.
int ScreenFlip();
// Fills the current draw target with black (area must be null: the whole
// target). -1 once the window is closed.
int ClearDrawScreen(const void* area);
// Handles pending window messages. -1 once the window has been closed.
int ProcessMessage();

// ---- Drawing -------------------------------------------------------------

// Later drawing goes to handle (KIT_SCREEN_BACK or a screen made by
// MakeScreen). -1 for a handle that names no screen.
int SetDrawScreen(int handle);
// A drawable width x height picture, fully transparent at first; its handle
// or -1.
int MakeScreen(int width, int height, int use_alpha);
// The PNG picture at path, read whole; its handle or -1.
int LoadGraph(const char* path, int not_use_3d);
// Frees a picture; a handle that names nothing (0, -1, unknown) is ignored.
int DeleteGraph(int handle, int log_out = FALSE);
// Draws the picture at its own size with its top-left corner at (x, y) under
// the current blend mode and brightness; trans TRUE honours its alpha.
int DrawGraph(int x, int y, int handle, int trans);
// Fills x1 <= x < x2, y1 <= y < y2 (clipped) with color.
int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill);
// KIT_BLENDMODE_ALPHA with opacity param/255, or KIT_BLENDMODE_NOBLEND.
// param is clamped to 0..255.
int SetDrawBlendMode(int mode, int param);
// Multiplies each channel of later drawing by value/255 (clamped 0..255).
int SetDrawBright(int red, int green, int blue);

// ---- Text ----------------------------------------------------------------

// Pixel em of later text; lasts until the next call.
int SetFontSize(int size);
// KIT_FONTTYPE_NORMAL (unsmoothed) or KIT_FONTTYPE_ANTIALIASING_EDGE
// (smoothed, one-pixel black edge). Type 0 at start.
int ChangeFontType(int type);
// printf-formats into 2048 bytes and draws the text with the top-left of its
// cell at (x, y).
int DrawFormatString(int x, int y, unsigned int color, const char* format, ...) __attribute__((format(printf, 4, 5)));

// ---- Sound ---------------------------------------------------------------

// The WAV file at path read whole into a sound with buffer_num play buffers
// (and its loop side file, when one exists); its handle or -1.
int LoadSoundMem(const char* path, int buffer_num = 3, int union_handle = -1);
// Takes the sound's next play buffer in turn and (re)starts it from the top:
// KIT_PLAYTYPE_BACK once, KIT_PLAYTYPE_LOOP until stopped. Returns at once.
int PlaySoundMem(int handle, int play_type, int top_position = TRUE);
// Stops every play buffer of the sound.
int StopSoundMem(int handle);

// ---- Keyboard, time, random numbers --------------------------------------

// Fills 256 bytes: 1 at the code of each key down now, else 0.
int GetHitKeyStateAll(char* key_state);
// Monotonic milliseconds, kept to 31 bits (wraps from 2147483647 to 0).
int GetNowCount(int use_rdtsc = FALSE);
// Sleeps ms milliseconds; a wait over 4 ms keeps handling window messages.
int WaitTimer(int ms);
// A uniform integer from 0 to max inclusive (MT19937 seeded at Kit_Init).
int GetRand(int max);

// ---- The program's own files ---------------------------------------------

namespace kit {

// Reads the start of the regular file at path into buffer: at most capacity
// bytes. path is UTF-8, relative to the current directory, taken as written
// (no archive stands in for it, no a to z folding). Returns the count of
// bytes read (0 for an empty file), or -1 when path names no regular file
// (nothing, a folder, a FIFO, a device), it cannot be read, or another user
// could have put it there or changed it (platform/file_exposure.h; one
// stderr line then names it and why). The open never waits: a FIFO without a
// writer is refused at once.
int read_file_start(const char* path, char* buffer, int capacity);

}  // namespace kit
