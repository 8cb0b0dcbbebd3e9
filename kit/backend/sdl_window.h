// The sdl backend's window: full screen on a display of any size, with a
// window manager or without one; the renderer fit for the machine; and the
// place of the 800x600 frame in whatever size the window really has.
//
// Full screen. Where the video system is not X11, or a window manager that
// takes full-screen requests runs, the window asks for desktop full screen;
// on X11 the start then waits (at most full_screen_wait_ms) until the server
// says that the window covers the display. Where nobody honours the request
// (a bare X server started by xinit, a kiosk, a manager that lets the wait
// pass), SDL would report the display's size for a window that stays
// 800x600, and the learner would see a cut piece of a magnified frame; so
// the window places itself there: borderless, at the display's bounds,
// raised, with the keyboard focus. Whatever happens to the window later
// (a resize, a late configure from the server), SDL follows the server's
// word, and the frame is placed anew at every present (frame_rect).
//
// No wait of the start is without a bound. A window manager started at the
// same moment as the program may read the window's map request and then
// sleep without handling it, and SDL's own show waits for the map without a
// limit. So on X11 the kit maps the window itself, asks again now and then
// (which wakes such a manager), and waits at most map_wait_ms for the
// server to show it. A window not shown by then comes when the manager lets
// it; SDL hears of it through its events and asks for full screen then.
// Such a manager may also take in a window that placed itself, with its
// own frame around it; the window then asks it for full screen
// (follow_manager).
//
// Renderer. SDL's accelerated renderer on a real GPU. Where its GL is a
// software rasterizer (Mesa's llvmpipe, softpipe or swrast: Xvfb, most
// virtual machines, remote desktops) SDL's software renderer does the one
// scaled copy a frame at a fraction of the cost in processor time, threads
// and memory. An X server that offers neither DRI3, DRI2 nor NVIDIA's GLX
// can give GL nothing else, and is known so without loading GL at all
// (which alone costs about 70 MB and a third of a second there); elsewhere
// the accelerated renderer is made and its GL_RENDERER string decides.
//
// Threads: the main thread only; leave (on_display_lost) runs on the thread
// whose X call found the connection broken, which is the main thread.
#pragma once

#include <SDL.h>

#include <string>

namespace kit::backend {

// How long a start waits for a window manager to honour the full-screen
// request before the window places itself.
constexpr int full_screen_wait_ms = 500;
// How long a start waits for the server to show its window.
constexpr int map_wait_ms = 2000;

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool full_screen = false;  // asked for: not windowed
};

// Opens the window titled title and its renderer: 800x600 in the middle of
// the display when windowed, else full screen as above. The window is shown
// (on X11: asked to be, and shown once the server maps it; see above).
// false, with a message in error, when either cannot be made; what was made
// is then left in out for close_window.
bool open_window(const char* title, bool windowed, SdlWindow& out, std::string& error);

// Called after anything happened to the window (shown, moved, resized): a
// full-screen window that a window manager took in as it was, having come
// up after the start, asks that manager for full screen, unless the window
// covers the display already. Costs a few round trips to the X server.
void follow_manager(const SdlWindow& window);

// Destroys what open_window made. Safe on an empty SdlWindow.
void close_window(SdlWindow& window);

// From now until restore_display_loss, a connection to the X server that
// breaks (the server ended, the user logged out) calls leave, which must not
// return, in place of Xlib's handler, which prints its own line and calls
// exit() whatever other threads still run.
void on_display_lost(void (*leave)());
void restore_display_loss();

// Where the 800x600 frame goes in an output of output_width x
// output_height pixels: the largest rectangle of the frame's aspect that
// fits, centred; the frame's own size on an 800x600 output. Empty (0x0)
// for an empty output.
SDL_Rect frame_rect(int output_width, int output_height);

// true when gl_renderer, a GL_RENDERER string, names a software
// rasterizer (llvmpipe, softpipe, swrast, any case); false for null.
bool is_software_rasterizer(const char* gl_renderer);

}  // namespace kit::backend
