// The cost script's instrument: a library preloaded into the real program
// (LD_PRELOAD) that watches four of its calls into SDL without changing
// them, and writes what it saw to the file named by KELMORA_PROBE_OUT (the
// program itself reads no environment of its own).
//
//   SDL_OpenAudioDevice   "audio <driver> <frames> <rate> <channels>": the
//                         device buffer granted. The callback is wrapped to
//                         time every call.
//   SDL_CloseAudioDevice  "callbacks <count> <late> <longest-us> <period-us>":
//                         late ones took longer than a buffer lasts, and
//                         would underrun a real device.
//   SDL_ShowWindow        "first_window <ns> <cpu-ns>": the same when the
//                         window is first shown (mapped).
//   SDL_RenderPresent     "first_present <ns> <cpu-ns>": CLOCK_REALTIME of the
//                         end of the first present, the first frame shown,
//                         and the processor time the program had spent by
//                         then (which a loaded machine does not inflate).
//   SDL_GetRendererOutputSize
//                         "passes <count> <ns>" every tenth call: the sdl
//                         backend asks once a frame, shown or not (a still
//                         frame is not presented again), so the lines give
//                         the drill's frame rate.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<long> callbacks{0}, late{0}, longest_us{0};
long period_us = 0;
SDL_AudioCallback program_callback = nullptr;
bool presented = false;
bool shown = false;
long long passes = 0;

long long now_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Appends one line to the probe's file.
template <typename... Args>
void record(const char* format, Args... args) {
    const char* path = std::getenv("KELMORA_PROBE_OUT");
    if (!path) return;
    if (FILE* out = std::fopen(path, "a")) {
        std::fprintf(out, format, args...);
        std::fclose(out);
    }
}

void timed_callback(void* userdata, Uint8* stream, int length) {
    const long long start = now_ns(CLOCK_MONOTONIC);
    program_callback(userdata, stream, length);
    const long took = static_cast<long>((now_ns(CLOCK_MONOTONIC) - start) / 1000);
    ++callbacks;
    if (took > period_us) ++late;
    long seen = longest_us.load();
    while (took > seen && !longest_us.compare_exchange_weak(seen, took)) {
    }
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    SDL_AudioSpec wrapped = *desired;
    program_callback = desired->callback;
    if (program_callback) wrapped.callback = timed_callback;
    SDL_AudioSpec granted{};
    const SDL_AudioDeviceID id =
        real<Open>("SDL_OpenAudioDevice")(device, iscapture, &wrapped, &granted, allowed_changes);
    if (obtained) *obtained = granted;
    if (id != 0) {
        period_us = granted.freq > 0 ? 1'000'000L * granted.samples / granted.freq : 0;
        const char* driver = SDL_GetCurrentAudioDriver();
        record("audio %s %d %d %d\n", driver ? driver : "?", granted.samples, granted.freq, granted.channels);
    }
    return id;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID id) {
    using Close = void (*)(SDL_AudioDeviceID);
    real<Close>("SDL_CloseAudioDevice")(id);
    record("callbacks %ld %ld %ld %ld\n", callbacks.load(), late.load(), longest_us.load(), period_us);
}

void SDL_ShowWindow(SDL_Window* window) {
    using Show = void (*)(SDL_Window*);
    real<Show>("SDL_ShowWindow")(window);
    if (!shown) {
        shown = true;
        record("first_window %lld %lld\n", now_ns(CLOCK_REALTIME), now_ns(CLOCK_PROCESS_CPUTIME_ID));
    }
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    real<Present>("SDL_RenderPresent")(renderer);
    if (!presented) {
        presented = true;
        record("first_present %lld %lld\n", now_ns(CLOCK_REALTIME), now_ns(CLOCK_PROCESS_CPUTIME_ID));
    }
}

int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* width, int* height) {
    using Size = int (*)(SDL_Renderer*, int*, int*);
    const int result = real<Size>("SDL_GetRendererOutputSize")(renderer, width, height);
    if (++passes % 10 == 0) record("passes %lld %lld\n", passes, now_ns(CLOCK_MONOTONIC));
    return result;
}

}  // extern "C"
