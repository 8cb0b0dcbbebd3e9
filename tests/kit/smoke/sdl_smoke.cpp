// The sdl backend on a real (virtual) display: the window opens and covers
// the whole display although no window manager runs, it draws with SDL's
// software renderer (the virtual display has no GPU), a frame is shown, a
// second copy is refused, and each kind of close (the window's quit,
// Alt+F4, SIGTERM) ends the per-frame calls so that Kit_End runs.
// Run under xvfb-run by ctest; exits 0 on success, else the failed step.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/backend.h"
#include "kit/instance_lock.h"
#include "kit/kit.h"

// Last: Xlib's macros would break the kit's headers.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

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

// What the X server, not SDL, says: the window's inside covers the screen.
bool covers_display(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return false;
    int x = -1, y = -1;
    Window child = 0;
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int screen = DefaultScreen(display);
    std::printf("sdl smoke: window %dx%d at (%d,%d) on a %dx%d screen\n", attributes.width, attributes.height, x, y,
                DisplayWidth(display, screen), DisplayHeight(display, screen));
    return x == 0 && y == 0 && attributes.width == DisplayWidth(display, screen) &&
           attributes.height == DisplayHeight(display, screen);
}

bool draws_in_software(SDL_Window* window) {
    SDL_RendererInfo info{};
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    return renderer && SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
}

int run_until_closed(void (*close)(), const char* name) {
    if (Kit_Init() != 0) return failed("Kit_Init");
    SetMainWindowText("Kelmora");
    std::string message;
    kit::InstanceLock second_copy;
    if (second_copy.acquire(kit::default_lock_path(), message) == 0) {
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
    SDL_Window* window = kit_window();
    if (!window || !covers_display(window)) return failed("the window does not cover the display");
    if (!draws_in_software(window)) return failed("a renderer other than the software one without a GPU");
    close();
    if (ProcessMessage() != -1) return failed(name);
    if (ScreenFlip() != -1 || ClearDrawScreen(nullptr) != -1) return failed("calls after the close");
    if (Kit_End() != 0) return failed("Kit_End");
    return 0;
}

}  // namespace

int main() {
    if (kit::select_backend("sdl") != 0) return failed("select_backend");
    if (run_until_closed(push_quit, "the window's quit") != 0) return 1;
    if (run_until_closed(push_alt_f4, "Alt+F4") != 0) return 1;
    if (run_until_closed(send_sigterm, "SIGTERM") != 0) return 1;
    std::puts("sdl smoke: ok");
    return 0;
}
