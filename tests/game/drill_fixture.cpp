/*
 * Supports the drill tests by building a temporary run folder with generated WAV and PNG resources
 * and an optional settings file. It also turns the harness's recorded sound events and text draws
 * into queries by name, pass and position. run installs hl::Options and then calls WinMain.
 * play_round adds a Learner to the per-present callback, which reads only the sound events new
 * since the last pass and schedules key taps through hl::script_key. expect_golden hashes a full
 * frame and compares the hash with a stored hex line, rewriting it when KELMORA_UPDATE_GOLDEN is
 * set.
 */
#include "tests/game/drill_fixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "game/drill.h"
#include "game/head_dress.h"

namespace drill_test {

namespace fs = std::filesystem;

namespace {

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends value low byte first. For example, put_le(w, 0x1234, 2) pushes 0x34 and then 0x12, as
// the little-endian RIFF fields need.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A short 16-bit mono square wave: enough for the kit to load a sound.
std::vector<std::uint8_t> small_wav() {
    // 160 samples at 8000 per second give 20 ms of sound. The data is 320 bytes, and the RIFF size
    // field is 36 + 320 = 356.
    constexpr std::uint32_t samples = 160;
    std::vector<std::uint8_t> w;
    const std::uint32_t data_bytes = samples * 2;
    for (char c : std::string("RIFF")) w.push_back(static_cast<std::uint8_t>(c));
    put_le(w, 36 + data_bytes, 4);
    for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<std::uint8_t>(c));
    put_le(w, 16, 4);
    put_le(w, 1, 2);      // PCM
    put_le(w, 1, 2);      // mono
    put_le(w, 8000, 4);   // samples a second
    put_le(w, 16000, 4);  // bytes a second
    put_le(w, 2, 2);      // block align
    put_le(w, 16, 2);     // bits a sample
    for (char c : std::string("data")) w.push_back(static_cast<std::uint8_t>(c));
    put_le(w, data_bytes, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The level flips every 10 samples, so one period is 20 samples, which is 400 Hz at 8000
        // samples per second.
        put_le(w, (i / 10) % 2 != 0 ? 0x2000 : 0xE000, 2);
    }
    return w;
}

// Repacks ARGB words, with alpha in the top byte, into RGBA bytes for libpng's simplified API. It
// returns false if the file could not be written.
bool write_png(const fs::path& path, int width, int height, const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> rgba(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i + 0] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(argb[i]);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(argb[i] >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A picture of one colour whose outer `clear` pixels are fully transparent,
// so that a test can tell transparent drawing from opaque drawing.
void picture(const fs::path& path, int width, int height, std::uint32_t colour, int clear) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Edge pixels keep their RGB but get alpha 0. With clear 0, every pixel stays opaque.
            const bool edge = x < clear || y < clear || x >= width - clear || y >= height - clear;
            px[static_cast<std::size_t>(y) * width + x] = edge ? (colour & 0x00FFFFFF) : colour;
        }
    }
    ASSERT_TRUE(write_png(path, width, height, px)) << path;
}

// The title: grey with a dark band, so a frame of it is not one flat colour.
void title_picture(const fs::path& path) {
    // The band covers rows 250 to 349 and columns 100 to 699 of the 800×600 picture.
    std::vector<std::uint32_t> px(800 * 600, title_colour);
    for (int y = 250; y < 350; ++y) {
        for (int x = 100; x < 700; ++x) {
            px[static_cast<std::size_t>(y) * 800 + x] = 0xFF203040;
        }
    }
    ASSERT_TRUE(write_png(path, 800, 600, px)) << path;
}

// Order matters: entries 0 to 9 name se[0..9] and entries 10 to 12 name bgm[0..2], matching
// name_of_handle.
const char* const sound_names[13] = {"se0", "se1", "se2", "se3",      "se4",  "se5", "se6",
                                     "se7", "se8", "se9", "velbrook", "bgm1", "bgm0"};

// Looks a handle up in the current se and bgm globals. The first match wins, so a shared handle
// resolves to the lowest index, and "?" means no global holds it.
std::string name_of_handle(int handle) {
    for (int i = 0; i < 10; ++i) {
        if (se[i] == handle) return sound_names[i];
    }
    for (int i = 0; i < 3; ++i) {
        if (bgm[i] == handle) return sound_names[10 + i];
    }
    return "?";
}

}  // namespace

// Files are generated only for Resources::present. The settings file is written only when lines
// are given, one per line.
RunDir::RunDir(Resources resources, const std::vector<std::string>& settings_lines) {
    const fs::path& root = folder_.path();
    if (resources == Resources::present) {
        fs::create_directories(root / "se");
        fs::create_directories(root / "image");
        const auto wav = small_wav();
        for (int i = 0; i < 10; ++i) {
            write_bytes(root / "se" / ("se" + std::to_string(i) + ".wav"), wav);
        }
        for (const char* music : {"velbrook", "bgm1", "bgm0"}) {
            write_bytes(root / "se" / (std::string(music) + ".wav"), wav);
        }
        picture(root / "image" / "x.png", 100, 60, 0xFFE02020, 4);
        picture(root / "image" / "o.png", 100, 60, 0xFF20C020, 4);
        picture(root / "image" / "arror.png", 60, 40, 0xFFFF9900, 4);
        picture(root / "image" / "kaasoru.png", 120, 80, 0xFF3050E0, 4);
        picture(root / "image" / "setumei.png", 600, 450, 0xFFF0F0E0, 0);
        picture(root / "image" / "alt_f4.png", 200, 100, 0xFF9030A0, 4);
        title_picture(root / "image" / "kelmora.png");
    }
    if (!settings_lines.empty()) {
        std::ofstream ini(root / "設定.ini");
        for (const auto& line : settings_lines) {
            ini << line << "\n";
        }
    }
}

// Starts at event index first, so a caller that keeps a running count, as Learner does with
// seen_calls, gets only the events new since its last call.
std::vector<SoundCall> sound_calls(std::size_t first) {
    std::vector<SoundCall> calls;
    for (const auto& e : hl::sounds_since(first)) {
        calls.push_back({e.pass, e.clock, name_of_handle(e.handle), e.action == hl::SoundAction::play});
    }
    return calls;
}

std::vector<int> plays_of(const std::string& name) {
    std::vector<int> passes;
    for (const auto& c : sound_calls()) {
        if (c.play && c.name == name) passes.push_back(c.pass);
    }
    return passes;
}

std::vector<hl::TextRecord> texts_where(const std::function<bool(const hl::TextRecord&)>& keep) {
    std::vector<hl::TextRecord> out;
    for (const auto& t : hl::texts()) {
        if (keep(t)) out.push_back(t);
    }
    return out;
}

// Joins every text drawn at this pass, target and y as "x:text", separated by spaces in draw
// order. For example, a single "0" at x 745 gives "745:0", and no match gives an empty string.
std::string line_at(int pass, int y, int target) {
    std::string line;
    for (const auto& t : hl::texts()) {
        if (t.pass == pass && t.target == target && t.y == y) {
            if (!line.empty()) line += ' ';
            line += std::to_string(t.x) + ":" + t.text;
        }
    }
    return line;
}

// Builds the expected line for a right-aligned number whose last digit sits at x 745, with digits
// 25 px apart and the minus sign 20 px left of the first digit. For "-12" the result is "700:-
// 720:1 745:2".
std::string rendered(const std::string& number) {
    const bool negative = !number.empty() && number[0] == '-';
    const std::string digits = negative ? number.substr(1) : number;
    std::string line;
    int x = 745 - 25 * static_cast<int>(digits.size() - 1);
    if (negative) line = std::to_string(x - 20) + ":-";
    for (char c : digits) {
        if (!line.empty()) line += ' ';
        line += std::to_string(x) + ":" + c;
        x += 25;
    }
    return line;
}

// Indexes row-major by hl::screen_width, and at() throws when (x, y) falls outside the frame.
std::uint32_t pixel(const std::vector<std::uint32_t>& frame, int x, int y) {
    return frame.at(static_cast<std::size_t>(y) * hl::screen_width + x);
}

// a[0] is the least significant of 28 digit cells and a[28] carries the sign. Leading zeros are
// dropped, but cell 0 is always written, so all zeros gives "0". For a[0]=3 and a[1]=2 the result
// is "23".
std::string digits_text(const std::int8_t* a) {
    std::string s;
    for (int i = 27; i >= 0; --i) {
        if (a[i] != 0 || !s.empty() || i == 0) s += static_cast<char>('0' + a[i]);
    }
    return a[28] < 0 ? "-" + s : s;
}

// d must be 0 to 9.
int digit_key(int d) {
    static const int keys[10] = {KEY_INPUT_0, KEY_INPUT_1, KEY_INPUT_2, KEY_INPUT_3, KEY_INPUT_4,
                                 KEY_INPUT_5, KEY_INPUT_6, KEY_INPUT_7, KEY_INPUT_8, KEY_INPUT_9};
    return keys[d];
}

int run(const hl::Options& options) {
    hl::use(options);
    return WinMain(nullptr, nullptr, nullptr, 0);
}

namespace {

// Presses on pass and releases on the next pass, so two taps of one key need at least two passes
// between them.
void tap(int code, int pass) {
    hl::script_key({pass, code, hl::KeyAction::press});
    hl::script_key({pass + 1, code, hl::KeyAction::release});
}

// The learner: watches the sounds of the previous pass and the drill's
// globals at the start of every pass, and schedules its keys.
struct Learner {
    Plan plan;
    Observed* observed;
    // Number of recorded sound events already passed to react.
    std::size_t seen_calls = 0;
    bool in_settings = false;
    // Set once the settings keys are scheduled, so they are scheduled only once per settings
    // visit; it is reset when bgm1 stops again.
    bool settings_done = false;
    // Passes where a sign key was tapped. An se0 played on one of them is not taken as a new
    // problem.
    std::set<int> sign_passes;
    int extra_ms_pass = -1;
    int extra_ms = 0;

    // Runs in order: it records the clock, queues plan.rand_queue on pass 1, and reacts to the
    // previous pass's sounds. Once the settings screen reaches flame 27, it taps the settings keys
    // 3 passes apart and then the confirm key. Finally it applies a pending extra wait and calls
    // plan.on_pass.
    void step(int pass) {
        if (static_cast<int>(observed->clock_at_pass.size()) <= pass) {
            observed->clock_at_pass.resize(pass + 1);
        }
        observed->clock_at_pass[pass] = hl::now();
        if (pass == 1 && !plan.rand_queue.empty()) {
            hl::queue_rand(plan.rand_queue);
        }
        const auto calls = sound_calls(seen_calls);
        seen_calls += calls.size();
        for (const SoundCall& call : calls) react(call, pass);
        if (in_settings && !settings_done && flame == 27) {
            settings_done = true;
            int p = pass;
            for (int code : plan.settings_keys) {
                tap(code, p);
                p += 3;
            }
            tap(plan.confirm_key, p);
        }
        if (pass == extra_ms_pass) {
            WaitTimer(extra_ms);
        }
        if (plan.on_pass) plan.on_pass(pass);
    }

    // Each bgm1 play records a title visit, and one more than plan.rounds requests close; with
    // rounds 1, the second title play closes. A bgm1 stop marks entry to the settings screen.
    void react(const SoundCall& c, int pass) {
        if (c.name == "bgm1" && c.play) {
            observed->title_pass.push_back(c.pass);
            if (static_cast<int>(observed->title_pass.size()) > plan.rounds) {
                hl::request_close();
            }
        } else if (c.name == "bgm1" && !c.play) {
            in_settings = true;
            settings_done = false;
        } else if (c.name == "se9" && c.play && in_settings) {
            in_settings = false;
            if (plan.skip_explanation) tap(KEY_INPUT_RETURN, pass);
        } else if (c.name == "se0" && c.play && sign_passes.count(c.pass) == 0) {
            problem_up(c.pass, pass);
        } else if (c.name == "se1" && c.play) {
            observed->enter_pass.push_back(c.pass);
        } else if (c.name == "se7" && c.play) {
            observed->results_pass.push_back(c.pass);
            // The Enter tap lands at the se7 pass + 97 + results_enter_frame.
            if (plan.results_enter_frame >= 0) tap(KEY_INPUT_RETURN, c.pass + 97 + plan.results_enter_frame);
        }
    }

    // Picks the answer by problem count modulo the answer list. A right answer rebuilds its keys
    // from kotae_hyouji. Keys go 2 passes apart from max(pass, up_pass + think_passes). For
    // example, up_pass 100 with think_passes 5 seen at pass 101, answering 23, gives 2 at 105, 3
    // at 107 and Enter at 109.
    void problem_up(int up_pass, int pass) {
        const std::size_t n = observed->problem_up_pass.size();
        observed->problem_up_pass.push_back(up_pass);
        observed->correct.push_back(digits_text(kotae_hyouji));
        if (plan.answers.empty()) return;
        const Answer& a = plan.answers[n % plan.answers.size()];
        std::vector<int> keys = a.keys;
        if (a.right) {
            keys.clear();
            if (kotae_hyouji[28] < 0) keys.push_back(KEY_INPUT_MINUS);
            bool shown = false;
            for (int i = 27; i >= 0; --i) {
                if (kotae_hyouji[i] != 0) shown = true;
                if (shown) keys.push_back(digit_key(kotae_hyouji[i]));
            }
        }
        int p = std::max(pass, up_pass + a.think_passes);
        for (int code : keys) {
            if (code == KEY_INPUT_MINUS || code == KEY_INPUT_SUBTRACT || code == KEY_INPUT_ADD) {
                sign_passes.insert(p);
            }
            tap(code, p);
            p += 2;
        }
        if (!a.submit) return;
        tap(KEY_INPUT_RETURN, p);
        // These keys are tapped on the same pass as Enter, so they are held together with it.
        for (int code : a.with_enter) tap(code, p);
        if (a.extra_ms > 0) {
            extra_ms_pass = p;
            extra_ms = a.extra_ms;
        }
    }
};

}  // namespace

// The Learner sits in a shared_ptr so the copy of the callback stored in options keeps it alive
// for the whole run.
int play_round(const Plan& plan, Observed& observed, hl::Options options) {
    auto learner = std::make_shared<Learner>();
    learner->plan = plan;
    learner->observed = &observed;
    if (plan.title_enter_pass >= 0) {
        options.keys.push_back({plan.title_enter_pass, KEY_INPUT_RETURN, hl::KeyAction::press});
        options.keys.push_back({plan.title_enter_pass + 1, KEY_INPUT_RETURN, hl::KeyAction::release});
    }
    options.on_present = [learner](int pass) { learner->step(pass); };
    // A round takes about 1,400 passes; a stuck script fails fast.
    options.max_presents = std::min(options.max_presents, 20'000);
    return run(options);
}

// Folds each pixel's four bytes, low byte first, into a 64-bit hash by XOR and multiply, so any
// single changed byte changes the result.
std::uint64_t frame_hash(const std::vector<std::uint32_t>& pixels) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

void expect_golden(const std::string& name, const std::vector<std::uint32_t>& pixels) {
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(hl::screen_width * hl::screen_height));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(frame_hash(pixels)));
    const fs::path golden = fs::path(KELMORA_SOURCE_DIR) / "tests" / "game" / "golden" / (name + ".txt");
    // With KELMORA_UPDATE_GOLDEN set, the hash is written over the golden file and nothing is
    // compared.
    if (std::getenv("KELMORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden) << hex << "\n";
        return;
    }
    std::string expected;
    // If the golden file is missing, expected stays empty and the comparison fails.
    std::ifstream(golden) >> expected;
    if (expected != hex) {
        // On a mismatch the frame is saved as a PNG under golden_actual beside the stage folder,
        // and a non-fatal failure is added so the test continues.
        const fs::path actual = fs::path(KELMORA_STAGE_DIR).parent_path() / "golden_actual";
        fs::create_directories(actual);
        write_png(actual / (name + ".png"), hl::screen_width, hl::screen_height, pixels);
        ADD_FAILURE() << "frame '" << name << "' differs from its golden hash " << expected << ": got " << hex
                      << "; the frame is in " << (actual / (name + ".png"))
                      << " (KELMORA_UPDATE_GOLDEN=1 rewrites the golden after review)";
    }
}

}  // namespace drill_test
