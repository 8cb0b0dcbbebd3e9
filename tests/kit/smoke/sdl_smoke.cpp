// The sdl backend on a real (virtual) display: the window opens, a frame is
// shown, a second copy is refused, and each kind of close (the window's
// quit, Alt+F4, SIGTERM) ends the per-frame calls so that Kit_End runs.
// Run under xvfb-run by ctest; exits 0 on success, else the failed step.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "kit/backend.h"
#include "kit/instance_lock.h"
#include "kit/kit.h"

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
