// Playing the drill headless: a run folder with small made-up resources, a
// learner that answers the way a test plans it, and readers of what the
// program drew and played, by pass.
//
// Each test case runs in its own process, so the drill's globals start fresh
// for the one WinMain call a test makes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "tests/support/temp_folder.h"

namespace drill_test {

namespace hl = kit::headless;

enum class Resources { present, missing };

// A fresh folder that the test runs in, the current directory while it
// lives: the thirteen sounds and seven pictures (unless missing) and, when
// lines are given, a "設定.ini" holding them.
class RunDir {
public:
    explicit RunDir(Resources resources = Resources::present, const std::vector<std::string>& settings_lines = {});

private:
    const support::InTempFolder folder_;
};

// Pixel colours of the made-up pictures (opaque ARGB).
constexpr std::uint32_t title_colour = 0xFFC0C0C0;
constexpr std::uint32_t right_colour = 0xFF20C020;
constexpr std::uint32_t wrong_colour = 0xFFE02020;

// Timing of a run whose title times out: the title's frame f is drawn in
// pass 2 + f (frame 481 ends it in pass 483), and the settings screen's
// frame f in pass settings_pass + f.
constexpr int settings_pass = 484;
// The pixel at (x, y) of an 800x600 frame.
std::uint32_t pixel(const std::vector<std::uint32_t>& frame, int x, int y);

// A play or stop of one of the drill's sounds, named by its file ("se0" to
// "se9", "velbrook", "bgm1", "bgm0").
struct SoundCall {
    int pass;
    int clock;
    std::string name;
    bool play;
};
// The sound calls of the run from the first-th on, read after WinMain has
// returned (or from a callback: the handles are the drill's globals).
std::vector<SoundCall> sound_calls(std::size_t first = 0);
// The passes in which `name` was played.
std::vector<int> plays_of(const std::string& name);

// Texts drawn on the back screen (target -2) or elsewhere, filtered.
std::vector<hl::TextRecord> texts_where(const std::function<bool(const hl::TextRecord&)>& keep);
// The texts drawn in `pass` on `target` (the back screen by default) at
// line y, as "x:text" joined by spaces, in drawing order.
std::string line_at(int pass, int y, int target = -2);
// How the number renderer lays out `number` ("123", "-0"): "x:c" for each
// character, the sign 20 px left of the first digit, the units at x 745.
std::string rendered(const std::string& number);

// One problem as the learner answers it.
struct Answer {
    // Type the correct answer read from kotae_hyouji (sign key first when
    // negative) in place of `keys`.
    bool right = true;
    // Keys typed one at a time, each down for one pass, two passes apart.
    std::vector<int> keys;
    // Passes to wait after the problem is up before the first key.
    int think_passes = 1;
    // Milliseconds spent inside the pass that presses Enter, before the
    // press is read: makes answer times that are not multiples of 20.
    int extra_ms = 0;
    // Keys pressed in the same pass as Enter.
    std::vector<int> with_enter;
    // false: the learner types and never presses Enter.
    bool submit = true;
};

// An answer that types nothing of its own and is never submitted: the test
// drives the keys itself.
inline Answer unsubmitted_answer() {
    Answer answer;
    answer.right = false;
    answer.submit = false;
    return answer;
}

// What the learner does in one round, and how the run ends.
struct Plan {
    // Enter held on the title from this pass (-1: let the title time out).
    int title_enter_pass = -1;
    // Keys pressed one at a time on the settings screen from its frame 27,
    // three frames apart (Right and Left repeat no faster), then the confirm
    // key; the same in every round.
    std::vector<int> settings_keys;
    int confirm_key = KEY_INPUT_SPACE;
    // Enter in the explanation's first pass (else it times out).
    bool skip_explanation = true;
    // Problem n of the run (counted over all rounds) is answered by
    // answers[n % size].
    std::vector<Answer> answers = std::vector<Answer>(5);
    // The results frame in which Enter is pressed (-1: let it time out).
    int results_enter_frame = 110;
    // Values GetRand returns first, queued in the first pass.
    std::vector<int> rand_queue;
    // Rounds played before the window is closed as the next title begins.
    int rounds = 1;
    // Extra per-pass hook (called after the learner's own step).
    std::function<void(int pass)> on_pass;
};

// What a run observed besides the kit's own records.
struct Observed {
    std::vector<std::int64_t> clock_at_pass;  // index = pass
    std::vector<int> problem_up_pass;         // pass of each start sound
    std::vector<int> enter_pass;              // pass of each accepted Enter
    std::vector<std::string> correct;         // kotae_hyouji of each problem, as text
    std::vector<int> results_pass;            // pass of each "ここまで" frame 0
    std::vector<int> title_pass;              // first pass of each title
};

// Plays the plan's rounds and closes the window as the next title begins. Returns WinMain's result; fills observed.
int play_round(const Plan& plan, Observed& observed, hl::Options options = {});

// Runs WinMain with the options as they are.
int run(const hl::Options& options);

// The digits of a digit array as text, with "-" for a negative sign slot.
std::string digits_text(const std::int8_t* a);

// The main-row key code of a digit 0 to 9.
int digit_key(int d);

// A short hash of an ARGB frame (FNV-1a over the pixels).
std::uint64_t frame_hash(const std::vector<std::uint32_t>& pixels);

// Compares a frame with tests/game/golden/<name>.txt; on a mismatch writes
// the frame as <name>.png into the current build folder for review. With
// KELMORA_UPDATE_GOLDEN set, rewrites the golden file instead.
void expect_golden(const std::string& name, const std::vector<std::uint32_t>& pixels);

}  // namespace drill_test
