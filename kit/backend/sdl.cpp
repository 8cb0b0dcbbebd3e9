// The sdl backend: a full-screen window (kit/backend/sdl_window.h) showing
// the 800x600 back screen scaled with its aspect kept, the keyboard by
// scancode, an audio device fed by the kit's mixer, and SIGINT/SIGTERM as a
// close.
//
// Keys, not text: the drill reads the level of each key, never typed text,
// so text input stays off for as long as the window is open. While it is
// on, an input method (IBus, Fcitx) takes the digits, minus and Space of a
// learner who left it in hiragana mode into its own composition, and those
// keys never reach the keyboard state.
//
// Losing the X server (a logout, a display server restart) ends the program
// with one line and status 1: the sound stops first, and no destructor runs
// under the audio thread.
//
// No sound device at the start (no sound server yet) and one that goes away
// while the program runs (a sound server restarts) are each told in one
// line; the program goes on silently and looks for a device again at most
// once every audio_retry_ms until one opens, which is told in one line too.
// A device missing from the start is looked for as at the start, through
// the first audio driver that works; a lost one through its own driver.
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kit/backend/interface.h"
#include "kit/backend/keymap.h"
#include "kit/backend/sdl_window.h"
#include "kit/core.h"
#include "kit/instance_lock.h"
#include "platform/log.h"

namespace kit::backend {
namespace {

// Presents never come closer than this, so that no loop spins where the
// display's vertical sync does not hold the present back.
constexpr int64_t min_present_interval_ms = 16;
// How often a missing or lost sound device is looked for again. A try costs
// the main thread about a tenth of a millisecond where no sound server
// answers, and about 3 ms where ALSA looks for a sound card that is not
// there (a device missing at the start is asked of every driver); with no
// device at all the real program still holds 49.4-50 frames a second on
// each screen, as with one.
constexpr int64_t audio_retry_ms = 1000;

struct SdlState {
    bool video_started = false;
    SdlWindow window;
    SDL_Texture* texture = nullptr;
    // The audio subsystem runs (from the first device's open to stop).
    bool audio_started = false;
    SDL_AudioDeviceID audio = 0;
    AudioFormat format;
    // Read by the audio thread under the audio lock.
    Mixer mixer = nullptr;
    // The driver of the first device; a lost device is opened again through
    // it alone. Empty until a device has opened.
    std::string audio_driver;
    // No device is open, and one is looked for from next_audio_try_ms on.
    bool audio_wanted = false;
    int64_t next_audio_try_ms = 0;
    int64_t last_present_ms = -min_present_interval_ms;
    // What the window shows: the frame and the output size it was drawn
    // for. Stale after anything happened to the window (shown, exposed,
    // resized).
    std::vector<uint32_t> shown;
    int shown_width = 0;
    int shown_height = 0;
    bool shown_stale = true;
    struct sigaction old_int {};
    struct sigaction old_term {};
    bool signals_installed = false;
};

SdlState& sdl() {
    static SdlState state;
    return state;
}

volatile std::sig_atomic_t signal_close = 0;

void on_signal(int) { signal_close = 1; }

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void sleep_for(int ms) {
    if (ms <= 0) return;
    timespec span{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

void audio_callback(void*, Uint8* stream, int length) {
    const SdlState& s = sdl();
    const int frames = length / static_cast<int>(sizeof(int16_t)) / s.format.channels;
    if (s.mixer) {
        s.mixer(reinterpret_cast<int16_t*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(length));
    }
}

// ALSA writes its own lines on stderr (nine of them where a machine has no
// sound card) before SDL can tell that there is no device, which the kit
// says in one line of its own. Quiet while a device is looked for; ALSA's
// own handler again afterwards.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
public:
    QuietAlsa() { snd_lib_error_set_handler(quiet_alsa); }
    ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;
};

// Says, in one line, that the program goes on without sound and why.
void report_no_sound(const std::string& why) {
    platform::report_problem("no sound device (" + why + "): the sound is off until one can be opened");
}

// Opens the default device for format, letting it differ in the ways
// allowed (SDL_AUDIO_ALLOW_*); s.audio and s.format as granted. 0 when no
// device opens.
SDL_AudioDeviceID open_device(const AudioFormat& format, int allowed) {
    SdlState& s = sdl();
    SDL_AudioSpec want{};
    want.freq = format.frequency;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    // 512 frames, 11.6 ms at 44.1 kHz: a sound starts within about a frame
    // of the drill's. The device's own size is taken as it is: SDL would
    // otherwise queue between the two, and the queue adds to the delay.
    want.samples = 512;
    want.callback = audio_callback;
    SDL_AudioSpec have{};
    s.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (s.audio == 0) return 0;
    s.format.frequency = have.freq;
    s.format.channels = have.channels;
    SDL_PauseAudioDevice(s.audio, 0);
    return s.audio;
}

// Starts SDL's audio with the first driver that works, in SDL's order (or
// the one SDL_AUDIODRIVER names), and opens its default device, letting it
// differ from s.format as allowed; the driver is kept for later opens.
// false, with why and the audio stopped again, when no device opens.
bool open_first_device(int allowed, std::string& why) {
    SdlState& s = sdl();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (open_device(s.format, allowed) == 0) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s.audio_started = true;
    s.audio_driver = SDL_GetCurrentAudioDriver();
    return true;
}

// No audio device (a server, CI, a sound server not up yet) is no failure:
// the program runs silently, says so once, and looks for one again.
void open_audio() {
    SdlState& s = sdl();
    s.format = AudioFormat{};
    s.audio_driver.clear();
    s.audio_wanted = false;
    const QuietAlsa quiet;
    std::string why;
    if (open_first_device(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE, why)) return;
    report_no_sound(why);
    s.audio_wanted = true;
    s.next_audio_try_ms = monotonic_ms() + audio_retry_ms;
}

// The device went away under the program (its server ended): closed, said
// once, looked for again from the next try on.
void lose_audio() {
    SdlState& s = sdl();
    SDL_CloseAudioDevice(s.audio);
    s.audio = 0;
    s.audio_wanted = true;
    s.next_audio_try_ms = monotonic_ms() + audio_retry_ms;
    platform::report_problem("the sound device is gone: the sound is off until it can be opened again");
}

// The driver's connection died with the device (PulseAudio's context does),
// so the driver starts anew. Only the first device's driver is tried:
// another (ALSA's hardware device) could take the sound card from a server
// on its way back.
bool reopen_lost_device() {
    SdlState& s = sdl();
    SDL_AudioQuit();
    if (SDL_AudioInit(s.audio_driver.c_str()) != 0) return false;
    if (open_device(s.format, SDL_AUDIO_ALLOW_SAMPLES_CHANGE) == 0) {
        SDL_AudioQuit();
        return false;
    }
    return true;
}

// One more try for a device. The sounds are held in the format of the
// first device, or the kit's own when none opened at the start; SDL
// converts it to whatever the device takes.
void look_for_audio() {
    SdlState& s = sdl();
    s.next_audio_try_ms = monotonic_ms() + audio_retry_ms;
    const QuietAlsa quiet;
    std::string why;
    const bool opened =
        s.audio_driver.empty() ? open_first_device(SDL_AUDIO_ALLOW_SAMPLES_CHANGE, why) : reopen_lost_device();
    if (!opened) return;
    s.audio_wanted = false;
    platform::report_problem("the sound is back");
}

// Xlib's own handler calls exit(), whose static destructors free what the
// audio thread may be mixing at that moment. The audio lock keeps that
// thread out of the mixer, and _Exit runs no destructor.
[[noreturn]] void leave_without_display() {
    const SdlState& s = sdl();
    if (s.audio != 0) SDL_LockAudioDevice(s.audio);
    platform::report_problem("the connection to the display is lost: the program ends");
    std::_Exit(1);
}

void install_signals() {
    SdlState& s = sdl();
    signal_close = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &s.old_int);
    sigaction(SIGTERM, &action, &s.old_term);
    s.signals_installed = true;
}

// Black bars where the frame leaves the window uncovered. Only the bars:
// the frame covers the rest, and what a renderer kept from the last present
// is not to be relied on.
void fill_bars(SDL_Renderer* renderer, int width, int height, const SDL_Rect& frame) {
    SDL_Rect bars[4];
    int count = 0;
    auto add = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0) bars[count++] = SDL_Rect{x, y, w, h};
    };
    add(0, 0, frame.x, height);
    add(frame.x + frame.w, 0, width - frame.x - frame.w, height);
    add(frame.x, 0, frame.w, frame.y);
    add(frame.x, frame.y + frame.h, frame.w, height - frame.y - frame.h);
    if (count == 0) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderFillRects(renderer, bars, count);
}

bool start(const StartOptions& options, std::string& error) {
    SdlState& s = sdl();
    // The kit turns signals into a close itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    s.video_started = true;
    on_display_lost(leave_without_display);
    // Without a display SDL falls back to a driver that shows nothing; the
    // kit takes that only when it was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strstr(asked, driver))) {
        error =
            std::string("cannot open the display (only SDL's invisible '") + driver + "' video driver is available)";
        return false;
    }
    if (!open_window(options.title, options.windowed, s.window, error)) return false;
    SDL_StopTextInput();
    // XRGB: the back screen is opaque, so its alpha byte is ignored; and it
    // is what an X server's usual 24-bit visual stores, so the software
    // renderer scales without converting each pixel (several times faster).
    s.texture = SDL_CreateTexture(s.window.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  core::screen_width, core::screen_height);
    if (!s.texture) {
        error = std::string("cannot make the screen texture: ") + SDL_GetError();
        return false;
    }
    // The back screen replaces what the window showed.
    SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_NONE);
    SDL_ShowCursor(SDL_DISABLE);
    s.last_present_ms = monotonic_ms() - min_present_interval_ms;
    s.shown.assign(static_cast<size_t>(core::screen_width) * core::screen_height, 0);
    s.shown_stale = true;
    open_audio();
    install_signals();
    return true;
}

void stop() {
    SdlState& s = sdl();
    if (s.signals_installed) {
        sigaction(SIGINT, &s.old_int, nullptr);
        sigaction(SIGTERM, &s.old_term, nullptr);
        s.signals_installed = false;
    }
    if (s.audio != 0) SDL_CloseAudioDevice(s.audio);
    s.audio = 0;
    if (s.audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.audio_started = false;
    s.audio_wanted = false;
    s.mixer = nullptr;
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = nullptr;
    close_window(s.window);
    if (s.video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        restore_display_loss();
    }
    s.video_started = false;
    // The last subsystem gone: SDL's own helpers (D-Bus and the like) go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void set_title(const char* title) {
    if (sdl().window.window) SDL_SetWindowTitle(sdl().window.window, title);
}

// The rows [top, bottom) of frame that differ from shown; empty when the
// frame is what the window shows.
struct Rows {
    int top, bottom;
};

Rows changed_rows(const uint32_t* shown, const uint32_t* frame) {
    const auto row = [](const uint32_t* pixels, int y) { return pixels + static_cast<size_t>(y) * core::screen_width; };
    const auto same = [&](int y) { return std::equal(row(frame, y), row(frame, y + 1), row(shown, y)); };
    Rows rows{0, core::screen_height};
    while (rows.top < rows.bottom && same(rows.top)) ++rows.top;
    while (rows.bottom > rows.top && same(rows.bottom - 1)) --rows.bottom;
    return rows;
}

bool present(const uint32_t* pixels) {
    SdlState& s = sdl();
    const int64_t since = monotonic_ms() - s.last_present_ms;
    if (since < min_present_interval_ms) sleep_for(static_cast<int>(min_present_interval_ms - since));
    SDL_Renderer* renderer = s.window.renderer;
    // The window's size as the renderer has it now, not as it was asked
    // for: a resize or a late configure moves the frame.
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    // A still screen (the title, a problem waiting for its answer) is drawn
    // once: without a GPU each scaled copy costs a share of a core. Of a
    // changed frame only the rows that changed go to the texture.
    const bool same_output = !s.shown_stale && width == s.shown_width && height == s.shown_height;
    const Rows rows = same_output ? changed_rows(s.shown.data(), pixels) : Rows{0, core::screen_height};
    if (rows.top < rows.bottom) {
        const size_t first = static_cast<size_t>(rows.top) * core::screen_width;
        const size_t end = static_cast<size_t>(rows.bottom) * core::screen_width;
        std::copy(pixels + first, pixels + end, s.shown.begin() + static_cast<std::ptrdiff_t>(first));
        s.shown_width = width;
        s.shown_height = height;
        s.shown_stale = false;
        const SDL_Rect frame = frame_rect(width, height);
        const SDL_Rect band{0, rows.top, core::screen_width, rows.bottom - rows.top};
        SDL_UpdateTexture(s.texture, &band, pixels + first, core::screen_width * 4);
        fill_bars(renderer, width, height, frame);
        SDL_RenderCopy(renderer, s.texture, nullptr, &frame);
        SDL_RenderPresent(renderer);
    }
    s.last_present_ms = monotonic_ms();
    return true;
}

Message handle_messages() {
    Message message = Message::none;
    bool window_changed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const bool alt_f4 = event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F4 &&
                            (event.key.keysym.mod & KMOD_ALT) != 0;
        const bool window_close = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
        // Shown, exposed, moved or resized: what the window showed may be
        // gone or misplaced, so the next frame is drawn whatever it holds.
        if (event.type == SDL_WINDOWEVENT) window_changed = true;
        // Alt+F4 closes the window also when no window manager handles it.
        if (event.type == SDL_QUIT || window_close || alt_f4) {
            if (message == Message::none) message = Message::user_close;
        }
        if (event.type == SDL_AUDIODEVICEREMOVED && !event.adevice.iscapture && sdl().audio != 0 &&
            event.adevice.which == sdl().audio) {
            lose_audio();
        }
    }
    if (window_changed) {
        sdl().shown_stale = true;
        follow_manager(sdl().window);
    }
    // SDL turns text input on again where it sees fit (a window that gains
    // the focus, a new window for GL).
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    if (sdl().audio_wanted && monotonic_ms() >= sdl().next_audio_try_ms) look_for_audio();
    if (signal_close) message = Message::forced_close;
    return message;
}

void read_keys(uint8_t keys[256]) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
        if (!state[scancode]) continue;
        const int code = key_code_of(static_cast<SDL_Scancode>(scancode));
        if (code != 0) keys[code] = 1;
    }
}

int64_t now_ms() { return monotonic_ms(); }

AudioFormat audio_format() { return sdl().format; }

void set_mixer(Mixer mixer) {
    SdlState& s = sdl();
    if (s.audio != 0) SDL_LockAudioDevice(s.audio);
    s.mixer = mixer;
    if (s.audio != 0) SDL_UnlockAudioDevice(s.audio);
}

void lock_audio() {
    if (sdl().audio != 0) SDL_LockAudioDevice(sdl().audio);
}

void unlock_audio() {
    if (sdl().audio != 0) SDL_UnlockAudioDevice(sdl().audio);
}

std::optional<LockPath> instance_lock_path(std::string& why) { return default_lock_path(why); }

constexpr Operations operations = {
    .name = "sdl",
    .start = start,
    .stop = stop,
    .set_title = set_title,
    .present = present,
    .handle_messages = handle_messages,
    .read_keys = read_keys,
    .now_ms = now_ms,
    .sleep_ms = sleep_for,
    .audio_format = audio_format,
    .set_mixer = set_mixer,
    .lock_audio = lock_audio,
    .unlock_audio = unlock_audio,
    .instance_lock_path = instance_lock_path,
};

}  // namespace

const Operations& sdl_backend() { return operations; }

}  // namespace kit::backend
