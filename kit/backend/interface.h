// The one interface behind which the kit's backends sit.
//
// The kit's core (window and frame, drawing, sound, input and time) keeps
// all state that both backends share and calls a backend only for what
// differs: showing a frame, the window's messages, the keys, the clock,
// sleeping and the audio device. Each backend is a table of these
// operations, chosen by name (kit/api/backend.h) and started by Kit_Init.
// The table is the whole contract: what the headless backend records for
// tests it takes through an observer of its own (kit/api/headless.h), which
// no other backend needs to fill.
//
// Threads: every operation is called on the main thread; the mixer that the
// kit hands over with set_mixer runs on the sdl backend's audio thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/instance_lock.h"

namespace kit::backend {

// What the window's messages asked for since the last call.
enum class Message { none, user_close, forced_close };

struct AudioFormat {
    int frequency = 44100;
    int channels = 2;  // samples are 16-bit signed, interleaved
};

// Mixes frames frames of every playing voice into out (frames * channels
// values of the backend's AudioFormat). Called on the audio thread with the
// audio lock held.
using Mixer = void (*)(int16_t* out, int frames);

struct StartOptions {
    const char* title;
    bool windowed;  // false: desktop full screen
};

struct Operations {
    const char* name;
    // Opens the window, keyboard and audio device. false, with the reason
    // in error, when the backend cannot run. A missing audio device is not a
    // failure: the program then runs silently, and one line says so; so is
    // a device that goes away later. Either way the device is looked for
    // again, and the sound comes back, with one line, once it opens. The
    // device plays silence until set_mixer hands it a mixer.
    bool (*start)(const StartOptions& options, std::string& error);
    // Closes everything start opened. Safe after a failed start.
    void (*stop)();
    void (*set_title)(const char* title);
    // Shows an 800x600 ARGB frame. false when the backend has closed the
    // window by itself (the headless present cap).
    bool (*present)(const uint32_t* pixels);
    // Handles the pending window messages. user_close: the window's close
    // command (close button, Alt+F4); forced_close: a close that no setting
    // refuses (SIGINT, SIGTERM, the headless script).
    Message (*handle_messages)();
    // The level of every key now, by KEY_INPUT_* code: 1 down, 0 up.
    void (*read_keys)(uint8_t keys[256]);
    // Milliseconds of a monotonic clock (not yet cut to 31 bits).
    int64_t (*now_ms)();
    // Sleeps (or, headless, moves the clock) ms milliseconds.
    void (*sleep_ms)(int ms);
    AudioFormat (*audio_format)();
    // Hands the kit's mixer to the audio device (null: silence again). The
    // sounds are mixed in audio_format for as long as the backend runs,
    // also on a device opened anew.
    void (*set_mixer)(Mixer mixer);
    // Keeps the audio thread out while the sounds change.
    void (*lock_audio)();
    void (*unlock_audio)();
    // The file on which Kit_Init takes the single-instance lock (an empty
    // path: no lock), or nullopt and why no place could be made for it.
    std::optional<LockPath> (*instance_lock_path)(std::string& why);
};

const Operations& sdl_backend();
const Operations& headless_backend();
// The backend chosen by kit::select_backend (sdl by default).
const Operations& selected();

}  // namespace kit::backend
