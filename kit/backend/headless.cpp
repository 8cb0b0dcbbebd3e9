// The headless backend: the instrument of kit/api/headless.h.
#include "kit/api/headless.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "kit/api/backend.h"
#include "kit/api/kit.h"
#include "kit/backend/interface.h"
#include "kit/core.h"
#include "kit/draw/png_codec.h"
#include "kit/instance_lock.h"
#include "kit/random.h"

namespace kit::headless {
namespace {

// The one state that the backend operations below and the test-facing functions share; use()
// resets all of it.
struct Instrument {
    Options options;
    int64_t clock = Options{}.start_clock_ms;
    int presents = 0;
    bool close_requested = false;
    bool cap_reached = false;
    bool closed = false;
    std::vector<KeyStep> keys;
    std::vector<SoundEvent> sounds;
    std::vector<TextRecord> texts;
    std::vector<uint32_t> frame;
};

constexpr size_t initial_text_room = 8192;

Instrument& instrument() {
    static Instrument state;
    return state;
}

// Sound records carry the clock cut to 31 bits, so a clock of 0x80000005 is stamped as 5.
int clock_count() { return static_cast<int>(instrument().clock & 0x7FFFFFFF); }

// Only the per-run flags and the present count go back to zero: the clock, options, scripted keys
// and records stay as use() or earlier runs left them.
bool start(const backend::StartOptions&, std::string&) {
    Instrument& h = instrument();
    h.presents = 0;
    h.close_requested = false;
    h.cap_reached = false;
    h.closed = false;
    return true;
}

bool present(const uint32_t* pixels) {
    Instrument& h = instrument();
    // With max_presents 3, presents one to three are shown and counted, and the fourth and every
    // later one returns false, so presents never exceeds the cap.
    if (h.presents >= h.options.max_presents) {
        h.cap_reached = true;
        h.closed = true;
        std::fprintf(stderr, "kelmora headless: %d presents reached, window closed\n", h.options.max_presents);
        return false;
    }
    ++h.presents;
    // pixels must hold a full screen_width by screen_height frame, and back_screen() and dump_png
    // read this copy.
    h.frame.assign(pixels, pixels + screen_width * screen_height);
    h.clock += h.options.present_cost_ms;
    // With close_after_present 5, the fifth present sets the request, and the next handle_messages
    // reports a user close.
    if (h.options.close_after_present && h.presents >= *h.options.close_after_present) {
        h.close_requested = true;
    }
    if (h.options.on_present) h.options.on_present(h.presents);
    return true;
}

backend::Message handle_messages() {
    Instrument& h = instrument();
    // The clock is only checked here, so the close comes at the first call made at or after that
    // time.
    if (h.options.close_at_clock_ms && h.clock >= *h.options.close_at_clock_ms) {
        h.close_requested = true;
    }
    if (!h.close_requested) return backend::Message::none;
    // A window close: the core notes it unless the close command is disabled.
    h.closed = core::state().user_close_enabled;
    return backend::Message::user_close;
}

void read_keys(uint8_t keys[256]) {
    const Instrument& h = instrument();
    // Steps are applied in order of pass; among steps of one pass, in the
    // order given.
    std::vector<KeyStep> due;
    // Each due step is applied again on every call, and later steps overwrite earlier ones:
    // hold(30, 2, 3) gives a press at pass 2 and a release at pass 5, so key 30 reads 1 at pass 4
    // and 0 from pass 5 on. Codes no due step names keep whatever the caller put in keys.
    for (const KeyStep& step : h.keys) {
        if (step.pass <= h.presents && step.code >= 0 && step.code < 256) due.push_back(step);
    }
    std::stable_sort(due.begin(), due.end(), [](const KeyStep& a, const KeyStep& b) { return a.pass < b.pass; });
    for (const KeyStep& step : due) keys[step.code] = step.action == KeyAction::press ? 1 : 0;
}

int64_t now_ms() { return instrument().clock; }

void sleep_ms(int ms) {
    if (ms > 0) instrument().clock += ms;
}

std::optional<LockPath> instance_lock_path(std::string& why) {
    const Options& options = instrument().options;
    // An empty LockPath means no lock is taken; an empty configured path falls back to the default
    // place.
    if (!options.instance_lock) return LockPath{};
    return options.instance_lock_path.empty() ? default_lock_path(why) : LockPath{options.instance_lock_path};
}

// No window and no device: what the headless backend need not do is done
// in place, as nothing.
constexpr backend::Operations operations = {
    .name = "headless",
    .start = start,
    .stop = [] {},
    .set_title = [](const char*) {},
    .present = present,
    .handle_messages = handle_messages,
    .read_keys = read_keys,
    .now_ms = now_ms,
    .sleep_ms = sleep_ms,
    .audio_format = [] { return backend::AudioFormat{}; },
    // Nothing pulls the mixer: the record of plays is what a test reads.
    .set_mixer = [](backend::Mixer) {},
    .lock_audio = [] {},
    .unlock_audio = [] {},
    .instance_lock_path = instance_lock_path,
};

void record_sound(int handle, int buffer, int type, SoundAction action) {
    Instrument& h = instrument();
    // Each play is stamped with the present count at the time of the call, so records of one pass
    // share a pass number.
    h.sounds.push_back({h.presents, clock_count(), handle, buffer, type, action});
}

void record_text(int target, int x, int y, uint32_t colour, int size, int type, std::string_view text) {
    Instrument& h = instrument();
    h.texts.push_back({h.presents, target, x, y, colour, size, type, std::string(text)});
}

std::optional<uint32_t> wanted_seed() { return instrument().options.rand_seed; }

constexpr Observer recorder = {
    .sound = record_sound,
    .text = record_text,
    .seed = wanted_seed,
};

}  // namespace

std::vector<KeyStep> hold(int code, int from, int count) {
    // A count below 1 counts as 1, so hold(c, 2, 0) presses at pass 2 and releases at pass 3.
    return {{from, code, KeyAction::press}, {from + std::max(count, 1), code, KeyAction::release}};
}

void use(const Options& options) {
    // While the kit runs, selection fails and the instrument is left untouched.
    if (select_backend("headless") != 0) {
        std::fprintf(stderr, "kelmora headless: use() while the kit runs is ignored\n");
        return;
    }
    Instrument& h = instrument();
    h = Instrument{};
    h.options = options;
    // The clock is set after the reset, because the reset puts back the default start time.
    h.clock = options.start_clock_ms;
    h.keys = options.keys;
    // Heavy screens draw tens of texts a pass: room for a few hundred passes
    // up front spares the early regrowths.
    h.texts.reserve(initial_text_room);
}

void script_key(const KeyStep& step) { instrument().keys.push_back(step); }
void request_close() { instrument().close_requested = true; }
int64_t now() { return instrument().clock; }
int pass() { return instrument().presents; }
int presents() { return instrument().presents; }
bool cap_reached() { return instrument().cap_reached; }
bool closed() { return instrument().closed; }
std::vector<SoundEvent> sounds() { return instrument().sounds; }
std::vector<TextRecord> texts() { return instrument().texts; }
size_t sound_count() { return instrument().sounds.size(); }
size_t text_count() { return instrument().texts.size(); }
// Records are made only while the core runs the headless table; under sdl this returns null and
// nothing is recorded.
const Observer* observer() { return core::state().backend == &operations ? &recorder : nullptr; }
void seed_rand(uint32_t seed) { seed_random(seed); }
void queue_rand(std::vector<int> values) { queue_random(values); }

namespace {

template <typename Record>
std::vector<Record> tail_of(const std::vector<Record>& records, size_t first) {
    // A start at or past the end gives an empty vector, so a count taken with sound_count() or
    // text_count() can be passed back later to get only the newer records.
    if (first >= records.size()) return {};
    return std::vector<Record>(records.begin() + static_cast<std::ptrdiff_t>(first), records.end());
}

}  // namespace

std::vector<SoundEvent> sounds_since(size_t first) { return tail_of(instrument().sounds, first); }
std::vector<TextRecord> texts_since(size_t first) { return tail_of(instrument().texts, first); }
std::vector<uint32_t> back_screen() { return instrument().frame; }

std::vector<uint32_t> graph_pixels(int handle, int* width, int* height) {
    const raster::Image* image = core::image_of(handle);
    // An unknown handle gives 0 by 0 and no pixels; either size pointer may be null.
    if (width) *width = image ? image->width : 0;
    if (height) *height = image ? image->height : 0;
    return image ? std::vector<uint32_t>(image->pixels.begin(), image->pixels.end()) : std::vector<uint32_t>{};
}

int dump_png(const std::string& path) {
    const Instrument& h = instrument();
    // Returns -1 before the first accepted present, since no frame has been copied yet; otherwise
    // it returns what write_png_file returns.
    if (h.frame.empty()) return -1;
    raster::Image image;
    image.width = screen_width;
    image.height = screen_height;
    image.pixels.assign(h.frame.begin(), h.frame.end());
    return write_png_file(path, image);
}

}  // namespace kit::headless

namespace kit::backend {

const Operations& headless_backend() { return headless::operations; }

}  // namespace kit::backend
