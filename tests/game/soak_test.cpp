// The soak: 200 rounds of the drill through WinMain headless, with random
// keys on every screen and random settings (a random settings file, then
// random cursor keys on the settings screen of every round). Every round
// must end in the results screen or in a close, WinMain must return 0, and
// (in the sanitizer build) nothing may leak or trip a sanitizer.
//
// The rounds are split into runs of one WinMain call each, one test case a
// run, so that ctest spreads them over the cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

constexpr int runs = 8;
constexpr int rounds_per_run = 25;

// Every key that the drill reads, and a few it ignores.
const int answer_keys[] = {
    KEY_INPUT_0,       KEY_INPUT_1,         KEY_INPUT_2,       KEY_INPUT_3,     KEY_INPUT_4,
    KEY_INPUT_5,       KEY_INPUT_6,         KEY_INPUT_7,       KEY_INPUT_8,     KEY_INPUT_9,
    KEY_INPUT_NUMPAD0, KEY_INPUT_NUMPAD5,   KEY_INPUT_NUMPAD9, KEY_INPUT_MINUS, KEY_INPUT_SUBTRACT,
    KEY_INPUT_ADD,     KEY_INPUT_SEMICOLON, KEY_INPUT_LSHIFT,  KEY_INPUT_BACK,  KEY_INPUT_DELETE,
    KEY_INPUT_C,       KEY_INPUT_SPACE,     KEY_INPUT_UP,      KEY_INPUT_LEFT,  KEY_INPUT_NUMPADENTER,
};
const int settings_keys[] = {KEY_INPUT_UP,    KEY_INPUT_DOWN, KEY_INPUT_LEFT, KEY_INPUT_RIGHT,
                             KEY_INPUT_RIGHT, KEY_INPUT_LEFT, KEY_INPUT_1,    KEY_INPUT_C};
const int confirm_keys[] = {KEY_INPUT_SPACE, KEY_INPUT_RETURN, KEY_INPUT_NUMPADENTER};

enum class Screen { title, settings, before_problem, answering, results };

struct Figures {
    int rounds_started = 0;
    int results = 0;
    int problems = 0;
    int submits = 0;
    int keys = 0;
    bool closed_mid_round = false;
};

// A learner that presses random keys, driven by the sounds the drill plays.
class RandomLearner {
public:
    RandomLearner(unsigned seed, bool close_mid_round) : random_(seed), close_mid_round_(close_mid_round) {}

    void step(int pass) {
        const auto events = hl::sounds_since(seen_);
        seen_ += events.size();
        for (const hl::SoundEvent& e : events) {
            if (e.action == hl::SoundAction::play) {
                react(e.handle, e.pass, pass);
            } else if (e.handle == bgm[1] && screen_ == Screen::title) {
                on_settings(pass);
            }
        }
        if (pass == close_at_) hl::request_close();
        // A key that falls in the pass after another key of its guard is
        // ignored by the edge guard; the learner presses again.
        if (screen_ == Screen::answering && pass >= again_at_) {
            tap(KEY_INPUT_RETURN, pass);
            again_at_ = pass + 30;
        }
        if (screen_ == Screen::settings && pass >= again_at_) {
            tap(KEY_INPUT_SPACE, pass);
            again_at_ = pass + 30;
        }
        if (screen_ == Screen::results && pass >= results_enter_from_ && (pass - results_enter_from_) % 4 == 0) {
            tap(KEY_INPUT_RETURN, pass);
        }
    }

    const Figures& figures() const { return figures_; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <std::size_t N>
    int pick_of(const int (&keys)[N]) {
        return keys[pick(0, static_cast<int>(N) - 1)];
    }

    // A key down for `held` passes from `pass`.
    void tap(int code, int pass, int held = 1) {
        hl::script_key({pass, code, hl::KeyAction::press});
        hl::script_key({pass + held, code, hl::KeyAction::release});
        ++figures_.keys;
    }

    void react(int handle, int at, int pass) {
        if (handle == bgm[1]) {
            on_title(pass);
        } else if (handle == se[9] && screen_ == Screen::settings) {
            // Confirmed: the explanation follows, Enter (a level) skips it.
            screen_ = Screen::before_problem;
            ++figures_.rounds_started;
            tap(KEY_INPUT_RETURN, pass + pick(0, 2), pick(1, 3));
            if (close_mid_round_ && figures_.rounds_started == rounds_per_run) {
                close_at_ = pass + pick(1, 900);
                figures_.closed_mid_round = true;
            }
        } else if (handle == se[0] && screen_ == Screen::before_problem) {
            screen_ = Screen::answering;
            ++figures_.problems;
            answer(std::max(pass, at + 1));
        } else if (handle == se[1] && screen_ == Screen::answering) {
            ++figures_.submits;
            screen_ = Screen::before_problem;
        } else if (handle == se[7]) {
            // "ここまで" lasts 97 frames; Enter counts from the results'
            // frame 110 and is pressed every fourth pass from about then.
            screen_ = Screen::results;
            ++figures_.results;
            results_enter_from_ = pass + 97 + pick(100, 115);
        }
    }

    void on_title(int pass) {
        screen_ = Screen::title;
        if (figures_.rounds_started == rounds_per_run) {
            hl::request_close();
            return;
        }
        tap(KEY_INPUT_RETURN, pass + pick(1, 25), pick(1, 2));
    }

    // The title music stops as the settings screen begins. Its cursor keys
    // act from frame 27 and confirm from frame 26; some keys fall earlier,
    // where the drill must ignore them.
    void on_settings(int pass) {
        screen_ = Screen::settings;
        int p = pass + pick(18, 30);
        for (int n = pick(0, 14); n > 0; --n) {
            tap(pick_of(settings_keys), p, pick(1, 4));
            p += pick(1, 5);
        }
        p = std::max(p, pass + 28);
        tap(pick_of(confirm_keys), p, pick(1, 3));
        again_at_ = p + 30;
    }

    // Random answer keys, some pressed together or held, then Enter; now and
    // then more digits than the answer field takes.
    void answer(int p) {
        const int digits = pick(0, 19) == 0 ? pick(26, 32) : 0;
        for (int n = 0; n < digits; ++n) {
            tap(KEY_INPUT_1 + pick(0, 8), p);  // KEY_INPUT_1 to _9 are consecutive
            p += 2;
        }
        for (int n = pick(0, 10); n > 0; --n) {
            tap(pick_of(answer_keys), p, pick(1, 3));
            if (pick(0, 4) == 0) tap(pick_of(answer_keys), p);
            p += pick(1, 3);
        }
        tap(pick(0, 3) == 0 ? KEY_INPUT_NUMPADENTER : KEY_INPUT_RETURN, p, pick(1, 4));
        again_at_ = p + 30;
    }

    std::mt19937 random_;
    bool close_mid_round_;
    std::size_t seen_ = 0;
    Screen screen_ = Screen::title;
    int results_enter_from_ = 0;
    int close_at_ = -1;
    int again_at_ = 0;
    Figures figures_;
};

// Five lines of random values, in and out of range, sometimes not numbers.
std::vector<std::string> random_settings(std::mt19937& random) {
    std::uniform_int_distribution<int> value(-3, 40);
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) {
        lines.push_back(random() % 8 == 0 ? "x" : std::to_string(value(random)));
    }
    return lines;
}

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, RandomRoundsEndInResultsOrClose) {
    const int run = GetParam();
    std::mt19937 settings_random(1000u + static_cast<unsigned>(run));
    RunDir dir(Resources::present, random_settings(settings_random));
    auto learner = std::make_shared<RandomLearner>(static_cast<unsigned>(run) * 7919u + 1u, run % 2 == 1);

    hl::Options options;
    options.rand_seed = static_cast<std::uint32_t>(run) + 1u;
    // 25 rounds take about 30,000 passes; a stuck round fails fast.
    options.max_presents = 80'000;
    options.on_present = [learner](int pass) { learner->step(pass); };
    ASSERT_EQ(drill_test::run(options), 0);
    EXPECT_FALSE(hl::cap_reached());

    const Figures& f = learner->figures();
    EXPECT_EQ(f.rounds_started, rounds_per_run);
    // Every round reached its results, but the last of a run closed in the
    // middle, which may have been closed before them.
    if (f.closed_mid_round) {
        EXPECT_GE(f.results, rounds_per_run - 1);
    } else {
        EXPECT_EQ(f.results, rounds_per_run);
    }
    EXPECT_GE(f.submits, 5 * f.results);
    EXPECT_LE(f.submits, 5 * f.rounds_started);
    std::printf("soak run %d: %d rounds, %d results, %d problems, %d keys, %d passes, %s\n", run, f.rounds_started,
                f.results, f.problems, f.keys, hl::presents(),
                f.closed_mid_round ? "closed in the last round" : "closed on the next title");
}

INSTANTIATE_TEST_SUITE_P(Runs, Soak, ::testing::Range(0, runs));

}  // namespace
}  // namespace drill_test
