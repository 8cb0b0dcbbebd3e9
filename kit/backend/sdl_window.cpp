#include "kit/backend/sdl_window.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "kit/core.h"

// Last: Xlib's macros (None, Status, ...) would break the kit's headers.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kit::backend {
namespace {

// How often the window's map is asked again while the start waits for it.
constexpr int map_ask_ms = 200;

// ---- X11 ------------------------------------------------------------------

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

bool x11_of(SDL_Window* window, X11Window& out) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    out.display = info.info.x11.display;
    out.window = info.info.x11.window;
    return true;
}

// Xlib's default error handler ends the process; a window named by a stale
// property may be gone, which is no fault here.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The values of a 32-bit property (XA_WINDOW or XA_ATOM) of window, at most
// capacity of them; 0 when it is missing or of another type.
unsigned long property_values(Display* display, Window window, const char* name, Atom type, unsigned long* values,
                              unsigned long capacity) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(capacity), False, type, &actual_type,
                           &actual_format, &count, &remaining, &data) != Success) {
        return 0;
    }
    if (actual_type != type || actual_format != 32 || !data) count = 0;
    // 32-bit properties come as longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values[i] = longs[i];
    if (data) XFree(data);
    return count;
}

// Whether a window manager runs that takes full-screen requests: the root
// names a check window that names itself (a manager that died leaves the
// root's word stale), and the root lists the full-screen state.
bool manager_takes_full_screen(Display* display) {
    const Window root = DefaultRootWindow(display);
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    unsigned long check = 0, check_again = 0;
    bool takes = property_values(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) == 1 &&
                 property_values(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check_again, 1) == 1 &&
                 check_again == check;
    if (takes) {
        unsigned long supported[512];
        const unsigned long count = property_values(display, root, "_NET_SUPPORTED", XA_ATOM, supported, 512);
        const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        takes = std::find(supported, supported + count, full_screen) != supported + count;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return takes;
}

// The bounds of the display that holds the window.
bool display_bounds(SDL_Window* window, SDL_Rect& bounds) {
    return SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds) == 0;
}

// Whether the window's inside covers bounds, by the server's word.
bool covers(const X11Window& x11, const SDL_Rect& bounds) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x11.display, x11.window, &attributes)) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x11.display, x11.window, DefaultRootWindow(x11.display), 0, 0, &x, &y, &child);
    return x <= bounds.x && y <= bounds.y && x + attributes.width >= bounds.x + bounds.w &&
           y + attributes.height >= bounds.y + bounds.h;
}

// SDL hears of the final size through the events it reads later.
bool wait_until_covered(const X11Window& x11, const SDL_Rect& bounds) {
    const Uint64 deadline = SDL_GetTicks64() + full_screen_wait_ms;
    while (!covers(x11, bounds)) {
        if (SDL_GetTicks64() >= deadline) return false;
        SDL_Delay(5);
        SDL_PumpEvents();
    }
    return true;
}

// Whether the server shows the window: it is mapped, and so is every
// window above it (a manager's frame too).
bool viewable(const X11Window& x11) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x11.display, x11.window, &attributes) && attributes.map_state == IsViewable;
}

// SDL's own show maps the window and then waits for the map's event with no
// time limit; a window manager that is starting at that moment may read
// the map request and then sleep on its connection without handling it
// until some later event reaches it, and the start would hang with it. So
// the window is mapped here, the map asked again every map_ask_ms (which
// wakes such a manager; a mapped window takes no more requests), and the
// server asked at most map_wait_ms until it shows the window; SDL's show of
// a mapped window has nothing to wait for. false when the time ran out:
// SDL then learns of the map from its event, whenever that comes, and
// carries out what was asked of the window meanwhile (full screen) then.
bool map_in_time(const X11Window& x11) {
    const Uint64 start = SDL_GetTicks64();
    Uint64 next_ask = start;
    while (!viewable(x11)) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= start + map_wait_ms) return false;
        if (now >= next_ask) {
            XMapRaised(x11.display, x11.window);
            next_ask = now + map_ask_ms;
        }
        SDL_Delay(5);
    }
    return true;
}

// With nobody to honour a full-screen request, the window takes the
// display's bounds itself. Before the window is shown, so that nothing
// shows at a passing size.
void place_at(SDL_Window* window, const SDL_Rect& bounds) {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
}

// A shown window on top, with the keyboard focus that no manager gives it.
void take_focus(SDL_Window* window) {
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

void show_windowed(SDL_Window* window) {
    X11Window x11;
    if (x11_of(window, x11) && !map_in_time(x11)) return;
    SDL_ShowWindow(window);
}

void show_full_screen(SDL_Window* window) {
    SDL_Rect bounds{};
    X11Window x11;
    if (!display_bounds(window, bounds) || !x11_of(window, x11)) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowWindow(window);
        return;
    }
    // Asked before the map, so that the window shows at its final size where
    // it can.
    const bool manager_before = manager_takes_full_screen(x11.display);
    if (manager_before) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        place_at(window, bounds);
    }
    if (!map_in_time(x11)) return;
    SDL_ShowWindow(window);
    // Asked again: a manager may have come up while the window was mapped
    // (a session that starts the program with its desktop), or gone.
    const bool manager_now = manager_takes_full_screen(x11.display);
    if (!manager_before && !manager_now) {
        take_focus(window);
        return;
    }
    if (manager_now) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (wait_until_covered(x11, bounds)) return;
    }
    place_at(window, bounds);
    take_focus(window);
}

// ---- Renderer ---------------------------------------------------------------

// Whether the X server offers no way for GL to reach a GPU: Mesa renders
// directly only through DRI3 or DRI2, NVIDIA's driver through its own
// extension; without any of them GL can only rasterize in software. Asked
// before GL is loaded at all, which on such a server costs a third of a
// second and tens of megabytes.
bool x_server_without_gpu(SDL_Window* window) {
    X11Window x11;
    if (!x11_of(window, x11)) return false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(x11.display, extension, &opcode, &event, &error)) return false;
    }
    return true;
}

using GetString = const unsigned char* (*)(unsigned int name);
constexpr unsigned int gl_renderer_name = 0x1F01;  // GL_RENDERER

// The GL_RENDERER string of the current context of an OpenGL renderer;
// null for another kind of renderer or when GL cannot be asked.
const char* gl_renderer_of(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return nullptr;
    if (!SDL_GL_GetCurrentContext()) return nullptr;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return nullptr;
    return reinterpret_cast<const char*>(get_string(gl_renderer_name));
}

// The accelerated renderer unless its GL rasterizes in software; then, or
// when there is none, the software renderer.
SDL_Renderer* create_renderer(SDL_Window* window) {
    SDL_Renderer* renderer = nullptr;
    if (!x_server_without_gpu(window)) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer && is_software_rasterizer(gl_renderer_of(renderer))) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    if (renderer) return renderer;
    // Else SDL would back the software renderer's window surface with an
    // accelerated renderer again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// ---- Loss of the X server ------------------------------------------------------

void (*display_lost)() = nullptr;
XIOErrorHandler previous_io_handler = nullptr;

int on_io_error(Display*) {
    if (display_lost) display_lost();
    return 0;
}

}  // namespace

void on_display_lost(void (*leave)()) {
    display_lost = leave;
    XIOErrorHandler previous = XSetIOErrorHandler(on_io_error);
    if (previous != on_io_error) previous_io_handler = previous;
}

void restore_display_loss() {
    XSetIOErrorHandler(previous_io_handler);
    previous_io_handler = nullptr;
    display_lost = nullptr;
}

bool open_window(const char* title, bool windowed, SdlWindow& out, std::string& error) {
    // Hidden until the renderer is chosen and the window placed, so that
    // nothing shows at a passing size.
    // No GL yet either: the accelerated renderer makes the window anew for
    // GL where it is chosen.
    out.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, core::screen_width,
                                  core::screen_height, SDL_WINDOW_HIDDEN);
    if (!out.window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    out.renderer = create_renderer(out.window);
    if (!out.renderer) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    out.full_screen = !windowed;
    if (windowed) {
        show_windowed(out.window);
    } else {
        show_full_screen(out.window);
    }
    return true;
}

void follow_manager(const SdlWindow& window) {
    if (!window.full_screen || (SDL_GetWindowFlags(window.window) & SDL_WINDOW_FULLSCREEN) != 0) return;
    SDL_Rect bounds{};
    X11Window x11;
    if (!display_bounds(window.window, bounds) || !x11_of(window.window, x11)) return;
    if (viewable(x11) && !covers(x11, bounds) && manager_takes_full_screen(x11.display)) {
        SDL_SetWindowFullscreen(window.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
}

void close_window(SdlWindow& window) {
    if (window.renderer) SDL_DestroyRenderer(window.renderer);
    if (window.window) SDL_DestroyWindow(window.window);
    window = SdlWindow{};
}

SDL_Rect frame_rect(int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0) return SDL_Rect{0, 0, 0, 0};
    const long width = output_width, height = output_height;
    long frame_width = width, frame_height = height;
    // Cross-multiplied: the side that limits the scale is used whole, the
    // other rounded to the nearest pixel.
    if (width * core::screen_height <= height * core::screen_width) {
        frame_height = (width * core::screen_height + core::screen_width / 2) / core::screen_width;
    } else {
        frame_width = (height * core::screen_width + core::screen_height / 2) / core::screen_height;
    }
    return SDL_Rect{static_cast<int>((width - frame_width) / 2), static_cast<int>((height - frame_height) / 2),
                    static_cast<int>(frame_width), static_cast<int>(frame_height)};
}

bool is_software_rasterizer(const char* gl_renderer) {
    if (!gl_renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        for (const char* at = gl_renderer; *at; ++at) {
            if (strncasecmp(at, name, std::strlen(name)) == 0) return true;
        }
    }
    return false;
}

}  // namespace kit::backend
