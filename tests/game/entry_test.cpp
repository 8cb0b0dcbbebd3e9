// Answer entry on the first problem: digits, sign, delete, clear, the edge
// guards, and the 28-digit limit.
#include <gtest/gtest.h>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

struct Stroke {
    int code;
    int pass;       // passes after the problem went up (1: the first after)
    int count = 1;  // passes held
};

struct EntryCase {
    const char* name;
    std::vector<Stroke> strokes;
    int read_pass;  // passes after the problem went up; its frame shows the answer
    std::string shown;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

// Plays to the first problem, then types the strokes; the answer drawn in
// `read_pass` (after the keys of the passes before it) is compared.
class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, ShowsTheTypedAnswer) {
    const EntryCase& c = GetParam();
    RunDir dir;
    Plan plan;
    const Answer none = unsubmitted_answer();
    plan.answers = {none};
    Observed seen;
    plan.on_pass = [&](int pass) {
        // The sign key plays the start sound too: only the first one counts.
        if (seen.problem_up_pass.empty()) return;
        const int up = seen.problem_up_pass[0];
        if (pass == up + 1) {
            for (const Stroke& s : c.strokes) {
                for (const auto& step : hl::hold(s.code, up + s.pass, s.count)) hl::script_key(step);
            }
        }
        if (pass == up + c.read_pass + 1) hl::request_close();
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_FALSE(seen.problem_up_pass.empty());
    EXPECT_EQ(line_at(seen.problem_up_pass[0] + c.read_pass, 552), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Drill, Entry,
    ::testing::Values(
        EntryCase{"EmptyShowsZero", {}, 1, "745:0"},
        EntryCase{
            "DigitsEnterFromTheRight", {{KEY_INPUT_1, 1}, {KEY_INPUT_2, 3}, {KEY_INPUT_3, 5}}, 7, "695:1 720:2 745:3"},
        EntryCase{"LeadingZeroIsHidden", {{KEY_INPUT_0, 1}, {KEY_INPUT_5, 3}}, 5, "745:5"},
        EntryCase{"NumpadDigits", {{KEY_INPUT_NUMPAD9, 1}, {KEY_INPUT_NUMPAD0, 3}}, 5, "720:9 745:0"},
        EntryCase{"SignOnEmptyAnswer", {{KEY_INPUT_MINUS, 1}}, 3, "725:- 745:0"},
        EntryCase{"SignTogglesBack", {{KEY_INPUT_MINUS, 1}, {KEY_INPUT_SUBTRACT, 3}}, 5, "745:0"},
        EntryCase{"PlusKeyTogglesLikeMinus", {{KEY_INPUT_ADD, 1}}, 3, "725:- 745:0"},
        EntryCase{"ShiftSemicolonToggles", {{KEY_INPUT_LSHIFT, 1}, {KEY_INPUT_SEMICOLON, 1}}, 3, "725:- 745:0"},
        EntryCase{"RightShiftSemicolonToggles", {{KEY_INPUT_RSHIFT, 1}, {KEY_INPUT_SEMICOLON, 1}}, 3, "725:- 745:0"},
        EntryCase{"SemicolonAloneDoesNothing", {{KEY_INPUT_SEMICOLON, 1}}, 3, "745:0"},
        EntryCase{"BackspaceOnMinusFiveLeavesMinusZero",
                  {{KEY_INPUT_5, 1}, {KEY_INPUT_MINUS, 3}, {KEY_INPUT_BACK, 5}},
                  7,
                  "725:- 745:0"},
        EntryCase{"DeleteRemovesTheLastDigit", {{KEY_INPUT_1, 1}, {KEY_INPUT_2, 3}, {KEY_INPUT_DELETE, 5}}, 7, "745:1"},
        EntryCase{"ClearKeyClearsTheSignToo", {{KEY_INPUT_5, 1}, {KEY_INPUT_MINUS, 3}, {KEY_INPUT_C, 5}}, 7, "745:0"},
        EntryCase{"HeldDigitTypesOnce", {{KEY_INPUT_4, 1, 10}}, 12, "745:4"},
        EntryCase{"DigitAgainAfterRelease", {{KEY_INPUT_4, 1}, {KEY_INPUT_4, 3}}, 5, "720:4 745:4"},
        EntryCase{"NumpadAndMainRowShareAGuard", {{KEY_INPUT_NUMPAD4, 1, 6}, {KEY_INPUT_4, 3, 2}}, 8, "745:4"},
        EntryCase{"ThreeAndSevenInOnePassGive37", {{KEY_INPUT_7, 1}, {KEY_INPUT_3, 1}}, 3, "720:3 745:7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Entry, A29thDigitIsRefusedEveryPassWithoutPacing) {
    RunDir dir;
    Plan plan;
    const Answer none = unsubmitted_answer();
    plan.answers = {none};
    Observed seen;
    std::vector<std::int64_t> clock_at;  // from the up pass on
    std::vector<int> flame_at;
    plan.on_pass = [&](int pass) {
        if (seen.problem_up_pass.size() != 1) return;
        const int up = seen.problem_up_pass[0];
        if (pass == up + 1) {
            // 28 digits 1, 2, 1, 2, ..., then 9 held for five passes.
            for (int i = 0; i < 28; ++i) {
                for (const auto& step : hl::hold(i % 2 == 0 ? KEY_INPUT_1 : KEY_INPUT_2, up + 1 + 2 * i)) {
                    hl::script_key(step);
                }
            }
            for (const auto& step : hl::hold(KEY_INPUT_9, up + 60, 5)) hl::script_key(step);
        }
        if (pass > up) {
            clock_at.push_back(hl::now());
            flame_at.push_back(flame);
        }
        if (pass == up + 70) hl::request_close();
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    const int up = seen.problem_up_pass.at(0);
    std::string expected;
    for (int i = 0; i < 28; ++i) {
        if (i > 0) expected += ' ';
        expected += std::to_string(70 + 25 * i) + ":" + (i % 2 == 0 ? "1" : "2");
    }
    EXPECT_EQ(line_at(up + 59, 552), expected);
    EXPECT_EQ(line_at(up + 66, 552), expected);
    // se4 in each of the five passes, each time in the next play buffer.
    std::vector<int> refused;
    std::vector<int> buffers;
    for (const auto& e : hl::sounds()) {
        if (e.handle == se[4]) {
            refused.push_back(e.pass);
            buffers.push_back(e.buffer);
        }
    }
    EXPECT_EQ(refused, (std::vector<int>{up + 60, up + 61, up + 62, up + 63, up + 64}));
    EXPECT_EQ(buffers, (std::vector<int>{0, 1, 2, 0, 1}));
    // Passes up+60 to up+65 start at one clock reading and one flame: the
    // refused passes skip the wait and the count.
    EXPECT_EQ(clock_at[60 - 1] - clock_at[59 - 1], 20);
    for (int k = 61; k <= 65; ++k) {
        EXPECT_EQ(clock_at[k - 1], clock_at[60 - 1]) << "pass up+" << k;
        EXPECT_EQ(flame_at[k - 1], flame_at[60 - 1]) << "pass up+" << k;
    }
    EXPECT_EQ(clock_at[66 - 1] - clock_at[65 - 1], 20);
}

}  // namespace
}  // namespace drill_test
