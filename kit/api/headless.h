// The headless backend: an instrument for tests.
//
// No window, no device, no real time. A test selects and configures it with
// use() before Kit_Init (or before calling WinMain), drives the program
// through the kit as usual, and reads back what happened.
//
// Passes. The pass counter is the number of ScreenFlip calls made so far
// (ScreenFlip calls that return -1 after a close do not count). It is 0 from
// Kit_Init until the first ScreenFlip; the N-th ScreenFlip starts pass N. A
// pass is one run of a loop's per-frame routine, the one that flips the
// screen, so pass N is the pass that draws what the (N+1)-th ScreenFlip
// shows.
//
// Clock. A virtual millisecond clock starting at Options::start_clock_ms. It
// moves only when the program waits (WaitTimer(ms) adds ms) and, when
// Options::present_cost_ms is set, by that much at every ScreenFlip.
// GetNowCount returns now() AND 0x7FFFFFFF.
//
// Keys. A script of steps, each pressing or releasing one KEY_INPUT_* code
// from a given pass on: GetHitKeyStateAll reports a key down when the latest
// step for its code whose pass is <= the current pass is a press.
//
// Closing. A close request (by present count, by clock, or request_close())
// arrives as a window message and is noted at the next message handling:
// ProcessMessage, a WaitTimer of over 4 ms, or GetHitKeyStateAll. From then
// on ProcessMessage, ScreenFlip and ClearDrawScreen return -1. A request by
// present count N arrives after the N-th ScreenFlip has shown its frame.
// Options::max_presents caps the presents: the ScreenFlip that would exceed
// it closes the window at once and returns -1, and cap_reached() says so.
//
// Records. Every PlaySoundMem and StopSoundMem on a loaded sound, every text
// drawn, and the frame shown by the last ScreenFlip stay readable after
// Kit_End, until the next use().
//
// Threads: the main thread only, like the kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::headless {

enum class KeyAction { press, release };

struct KeyStep {
    int pass;
    int code;  // a KEY_INPUT_* code, 0..255
    KeyAction action;
};

// One key held down during passes from .. from + count - 1.
std::vector<KeyStep> hold(int code, int from, int count = 1);

struct Options {
    int64_t start_clock_ms = 1'000'000;
    // Milliseconds that every ScreenFlip adds to the clock (0: presents are
    // free).
    int present_cost_ms = 0;
    // Hard cap on ScreenFlip calls, so that a bad script cannot hang a test.
    int max_presents = 200'000;
    // Close request after this many presents (1-based), or when the clock
    // reaches this value.
    std::optional<int> close_after_present;
    std::optional<int64_t> close_at_clock_ms;
    std::vector<KeyStep> keys;
    // Take the single-instance lock in Kit_Init (off: parallel tests do not
    // collide), on instance_lock_path (empty: the program's own lock file).
    bool instance_lock = false;
    std::string instance_lock_path;
    // Seed for GetRand in place of the GetNowCount seed of Kit_Init.
    std::optional<uint32_t> rand_seed;
    // Called after every ScreenFlip has shown its frame, with the new pass
    // number; back_screen() then holds that frame.
    std::function<void(int pass)> on_present;
};

// Selects the headless backend (as select_backend("headless")) and
// configures it; clears every record. Not while the kit runs.
void use(const Options& options);

// Adds a key step to the running script (from an on_present callback).
void script_key(const KeyStep& step);
// Asks for a close now; noted at the next message handling.
void request_close();

int64_t now();
int pass();
int presents();
bool cap_reached();
// True once a close has been noted.
bool closed();

enum class SoundAction { play, stop };

struct SoundEvent {
    int pass;
    int clock;  // GetNowCount at the call
    int handle;
    int buffer;  // play buffer taken; -1 for a stop (it stops them all)
    int type;    // KIT_PLAYTYPE_*; 0 for a stop
    SoundAction action;
};
std::vector<SoundEvent> sounds();
// The number of sound events so far, and the events from index first on
// (empty when first >= sound_count()): a caller that polls every pass takes
// only what is new instead of copying the whole record each time.
size_t sound_count();
std::vector<SoundEvent> sounds_since(size_t first);

struct TextRecord {
    int pass;
    int target;  // KIT_SCREEN_BACK or a screen's graph handle
    int x;
    int y;
    uint32_t colour;  // 0x00RRGGBB
    int size;
    int type;  // KIT_FONTTYPE_*
    std::string text;
};
std::vector<TextRecord> texts();
// As sound_count and sounds_since, for the texts.
size_t text_count();
std::vector<TextRecord> texts_since(size_t first);

constexpr int screen_width = 800;
constexpr int screen_height = 600;

// The frame shown by the last ScreenFlip: 800 x 600 ARGB pixels, row by row;
// empty before the first present.
std::vector<uint32_t> back_screen();
// The pixels of a graph now (KIT_SCREEN_BACK: the back screen as drawn so
// far); empty for a handle that names nothing. width and height may be null.
std::vector<uint32_t> graph_pixels(int handle, int* width, int* height);
// Writes the last shown frame as a PNG file, for debugging. 0 or -1.
int dump_png(const std::string& path);

// GetRand's generator. seed_rand seeds it; queue_rand appends values that
// GetRand returns first, in order, as they are (not range-checked), before
// the generator is used again. Both work without Kit_Init, so pure functions
// that call GetRand can be tested bare.
void seed_rand(uint32_t seed);
void queue_rand(std::vector<int> values);

// The kit's side of the instrument, kept beside the backend's table of
// operations rather than in it: while the kit runs on the headless backend
// it tells this observer every sound it plays or stops and every text it
// draws, and asks it for GetRand's seed. Tests read the records above, not
// this.
struct Observer {
    // buffer and type as in SoundEvent.
    void (*sound)(int handle, int buffer, int type, SoundAction action);
    // colour is 0x00RRGGBB; the rest as in TextRecord.
    void (*text)(int target, int x, int y, uint32_t colour, int size, int type, std::string_view text);
    // The seed Kit_Init gives GetRand in place of the GetNowCount seed, if
    // any (Options::rand_seed).
    std::optional<uint32_t> (*seed)();
};

// The observer when Kit_Init last started the headless backend; null when
// it started another one, or before the first Kit_Init.
const Observer* observer();

}  // namespace kit::headless
