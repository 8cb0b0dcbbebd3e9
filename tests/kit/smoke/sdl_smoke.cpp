// The sdl backend on a real (virtual) display: the window opens and covers
// the whole display although no window manager runs, it draws with SDL's
// software renderer (the virtual display has no GPU), a frame is shown, a
// second copy is refused, text input stays off (the drill reads keys, which
// an input method would take), the missing sound device is told in one line
// and nothing else (the smoke's ALSA has no device, and its own error lines
// stay off the output), and each kind of close (the window's quit, Alt+F4,
// SIGTERM) ends the per-frame calls so that Kit_End runs. When the
// X server resizes the window behind SDL's back (as a late configure from a
// window manager does), the next frames follow the window's new size.
// Run under xvfb-run by ctest; exits 0 on success, else the failed step.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/api/backend.h"
#include "kit/api/kit.h"
#include "kit/instance_lock.h"
#include "platform/instruments.h"

// Last: Xlib's macros would break the kit's headers.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int failed(const char* step) {
    std::fprintf(stderr, "sdl smoke: %s\n", step);
    return 1;
}

void push_quit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void push_alt_f4() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_F4;
    event.key.keysym.sym = SDLK_F4;
    event.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&event);
}

void send_sigterm() { std::raise(SIGTERM); }

// The kit's window: the newest window SDL has.
SDL_Window* kit_window() {
    for (Uint32 id = 256; id > 0; --id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
}

// The X display and window behind an SDL window; false off X11.
bool x11_of(SDL_Window* window, Display*& display, Window& x_window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    x_window = info.info.x11.window;
    return true;
}

// What the X server, not SDL, says: the window's inside covers the screen.
bool covers_display(SDL_Window* window) {
    Display* display = nullptr;
    Window x_window = 0;
    if (!x11_of(window, display, x_window)) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, x_window, &attributes)) return false;
    int x = -1, y = -1;
    Window child = 0;
    XTranslateCoordinates(display, x_window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int screen = DefaultScreen(display);
    std::printf("sdl smoke: window %dx%d at (%d,%d) on a %dx%d screen\n", attributes.width, attributes.height, x, y,
                DisplayWidth(display, screen), DisplayHeight(display, screen));
    return x == 0 && y == 0 && attributes.width == DisplayWidth(display, screen) &&
           attributes.height == DisplayHeight(display, screen);
}

// One frame as the drill draws it: a blue box at (100,100)-(300,200) on
// black.
bool draw_frame() {
    if (ScreenFlip() != 0 || ClearDrawScreen(nullptr) != 0 || ProcessMessage() != 0) return false;
    SetFontSize(30);
    DrawBox(100, 100, 300, 200, 0x3366CC, TRUE);
    return true;
}

// Resizes the window to 1024x384 through Xlib, so that SDL hears of it only
// as a configure event, and reads back what the window then shows: the
// frame fills 512x384 at x 256 (scaled by 0.64), so (250,180) inside the
// box lies at (416,115), and the bars are black.
bool follows_a_late_configure(SDL_Window* window) {
    Display* display = nullptr;
    Window x_window = 0;
    if (!x11_of(window, display, x_window)) return false;
    XResizeWindow(display, x_window, 1024, 384);
    XSync(display, False);
    for (int frame = 0; frame < 10; ++frame) {
        if (!draw_frame()) return false;
    }
    XSync(display, False);
    XImage* image = XGetImage(display, x_window, 0, 0, 1024, 384, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long box = XGetPixel(image, 416, 115) & 0xFFFFFF;
    const unsigned long left_bar = XGetPixel(image, 100, 96) & 0xFFFFFF;
    const unsigned long right_bar = XGetPixel(image, 900, 300) & 0xFFFFFF;
    XDestroyImage(image);
    std::printf("sdl smoke: after the resize, box %06lx, bars %06lx %06lx\n", box, left_bar, right_bar);
    return box == 0x3366CC && left_bar == 0 && right_bar == 0;
}

bool draws_in_software(SDL_Window* window) {
    SDL_RendererInfo info{};
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
}

// The one problem line (also on stderr) of a start without a sound device.
bool told_no_sound(const std::vector<std::string>& lines) {
    return lines.size() == 1 && lines[0].find("no sound device (") == 0 &&
           lines[0].find("): the sound is off") != std::string::npos;
}

int run_until_closed(void (*close)(), const char* name, bool resize) {
    platform::test::ProblemRecorder problems;
    if (Kit_Init() != 0) return failed("Kit_Init");
    if (!told_no_sound(problems.lines())) return failed("not one line that says there is no sound device");
    SetMainWindowText("Kelmora");
    std::string message;
    kit::InstanceLock second_copy;
    if (second_copy.acquire(kit::default_lock_path(message).value_or(kit::LockPath{}).path, message) !=
        kit::LockOutcome::refused) {
        return failed("a second copy could take the lock");
    }
    for (int frame = 0; frame < 3; ++frame) {
        if (ScreenFlip() != 0 || ClearDrawScreen(nullptr) != 0 || ProcessMessage() != 0) {
            return failed("a frame before the close");
        }
        SetFontSize(30);
        DrawBox(100, 100, 300, 200, 0x3366CC, TRUE);
        DrawFormatString(120, 120, 0xFFFFFF, "frame %d", frame);
        char keys[256];
        if (GetHitKeyStateAll(keys) != 0) return failed("GetHitKeyStateAll");
    }
    // Text input on, an input method would take the drill's keys into its
    // composition; whatever turns it on again, the next frame turns it off.
    if (SDL_IsTextInputActive()) return failed("text input is on");
    SDL_StartTextInput();
    if (ProcessMessage() != 0 || SDL_IsTextInputActive()) return failed("text input stays on");
    SDL_Window* window = kit_window();
    if (!window || !covers_display(window)) return failed("the window does not cover the display");
    if (!draws_in_software(window)) return failed("a renderer other than the software one without a GPU");
    if (resize && !follows_a_late_configure(window)) return failed("the frame does not follow the window's size");
    close();
    if (ProcessMessage() != -1) return failed(name);
    if (ScreenFlip() != -1 || ClearDrawScreen(nullptr) != -1) return failed("calls after the close");
    if (Kit_End() != 0) return failed("Kit_End");
    return 0;
}

}  // namespace

int main() {
    if (kit::select_backend("sdl") != 0) return failed("select_backend");
    if (run_until_closed(push_quit, "the window's quit", true) != 0) return 1;
    if (run_until_closed(push_alt_f4, "Alt+F4", false) != 0) return 1;
    if (run_until_closed(send_sigterm, "SIGTERM", false) != 0) return 1;
    std::puts("sdl smoke: ok");
    return 0;
}
