// A round played through WinMain as a learner plays it: problems, answers,
// verdicts, results, and back to the title.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

std::string time_text(int ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%7.2f 秒", ms / 1000.0);
    return buffer;
}

int count_texts(const std::string& text, int from, int to) {
    return static_cast<int>(
        texts_where([&](const hl::TextRecord& t) { return t.text == text && t.pass >= from && t.pass <= to; }).size());
}

// Passes of a right round: every problem answered by reading kotae_hyouji.
TEST(Round, RightRoundFromTitleToResultsAndBack) {
    RunDir dir;
    Plan plan;
    Observed seen;
    std::vector<int> black_frame_checked;
    plan.on_pass = [&](int pass) {
        // The frame shown as each later problem goes up is all black.
        for (std::size_t n = 0; n < seen.enter_pass.size() && n < 4; ++n) {
            if (pass == seen.enter_pass[n] + 99) {
                const auto frame = hl::back_screen();
                bool black = true;
                for (auto p : frame) black = black && (p & 0xFFFFFF) == 0;
                if (black) black_frame_checked.push_back(pass);
            }
        }
    };
    ASSERT_EQ(play_round(plan, seen), 0);

    ASSERT_EQ(seen.problem_up_pass.size(), 5u);
    ASSERT_EQ(seen.enter_pass.size(), 5u);
    // One start sound a problem; the close on the next title still makes a
    // problem, with its start sound, and starts the practice music.
    ASSERT_EQ(seen.title_pass.size(), 2u);
    const int closing_pass = seen.title_pass[1] + 1;
    auto ups = seen.problem_up_pass;
    ups.push_back(closing_pass);
    EXPECT_EQ(plays_of("se0"), ups);
    EXPECT_EQ(plays_of("velbrook"), (std::vector<int>{seen.problem_up_pass[0] - 146, closing_pass}));
    EXPECT_EQ(plays_of("se6").size(), 5u);
    EXPECT_TRUE(plays_of("se5").empty());

    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE("problem " + std::to_string(n + 1));
        const int e = seen.enter_pass[n];
        // Verdict frame k is drawn in pass e + 1 + k.
        for (int k : {0, 47}) {
            EXPECT_EQ(line_at(e + 1 + k, 502), rendered(seen.correct[n])) << "frame " << k;
        }
        EXPECT_EQ(line_at(e + 1 + 48, 502), "");
        EXPECT_EQ(count_texts("ご明算", e + 1, e + 97), 24);
        EXPECT_EQ(line_at(e + 1 + 49, 502), "700:ご明算");
        EXPECT_EQ(line_at(e + 1 + 95, 502), "700:ご明算");
        EXPECT_EQ(line_at(e + 1 + 50, 502), "");
        EXPECT_EQ(line_at(e + 1 + 96, 502), "");
        // The typed answer stays in its box through the verdict.
        EXPECT_EQ(line_at(e + 1 + 96, 552), rendered(seen.correct[n]));
        const auto right_sound = plays_of("se6");
        EXPECT_EQ(right_sound[n], e + 1 + 48);
        if (n < 4) {
            EXPECT_EQ(seen.problem_up_pass[n + 1], e + 99);
        }
    }
    EXPECT_EQ(black_frame_checked.size(), 4u);

    // Results: "ここまで" 97 frames, then the rows, Enter at frame 110, fade.
    ASSERT_EQ(seen.results_pass.size(), 1u);
    const int r = seen.results_pass[0];
    EXPECT_EQ(r, seen.enter_pass[4] + 99);
    EXPECT_EQ(line_at(r, 280), "320:ここまで");
    EXPECT_EQ(line_at(r + 96, 280), "320:ここまで");
    const int stage2 = r + 97;
    std::vector<int> row_passes;
    for (int f : {0, 24, 48, 66, 84}) row_passes.push_back(stage2 + f);
    EXPECT_EQ(plays_of("se8"), row_passes);
    EXPECT_EQ(plays_of("se9").back(), stage2 + 96);
    const auto stops = sound_calls();
    int velbrook_stop = -1;
    for (const auto& c : stops) {
        if (!c.play && c.name == "velbrook") velbrook_stop = c.pass;
    }
    EXPECT_EQ(velbrook_stop, stage2);
    for (int row = 0; row < 5; ++row) {
        const int ms = (seen.enter_pass[row] - seen.problem_up_pass[row]) * 20;
        const int y = 150 + 75 * row;
        EXPECT_EQ(line_at(row_passes[row], y, mondai), "100:" +
                                                           std::string(row == 0   ? "１"
                                                                       : row == 1 ? "２"
                                                                       : row == 2 ? "３"
                                                                       : row == 3 ? "４"
                                                                                  : "５") +
                                                           "回目 425:" + time_text(ms));
    }
    EXPECT_EQ(line_at(stage2 + 96, 540, mondai), "292:Enterキーを押す");
    // Enter at frame 110 ends the results; the fade takes 48 frames and its
    // 49th pass, unpaced, hands over to the reset and the title.
    ASSERT_EQ(seen.title_pass.size(), 2u);
    EXPECT_EQ(seen.title_pass[1], stage2 + 110 + 1 + 48 + 2);
}

TEST(Round, ResultsShowRightPictureAndFadeOut) {
    RunDir dir;
    Plan plan;
    Observed seen;
    std::vector<std::uint32_t> results_frame;
    std::vector<std::uint32_t> fade_first;
    std::vector<std::uint32_t> fade_last;
    plan.on_pass = [&](int pass) {
        if (seen.results_pass.empty()) return;
        const int stage2 = seen.results_pass[0] + 97;
        // The frame shown at the start of pass p was drawn in pass p - 1.
        if (pass == stage2 + 100 + 1) results_frame = hl::back_screen();
        if (pass == stage2 + 111 + 1) fade_first = hl::back_screen();
        if (pass == stage2 + 111 + 47 + 1) fade_last = hl::back_screen();
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_FALSE(results_frame.empty());
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(pixel(results_frame, 350, 180 + 75 * row), right_colour) << "row " << row;
    }
    EXPECT_EQ(pixel(results_frame, 5, 590) & 0xFFFFFF, 0x00CCCCu);
    ASSERT_FALSE(fade_first.empty());
    ASSERT_FALSE(fade_last.empty());
    EXPECT_EQ(pixel(fade_first, 5, 590) & 0xFFFFFF, 0x00CCCCu);  // alpha 255
    const std::uint32_t dim = pixel(fade_last, 5, 590);          // alpha 67
    EXPECT_NEAR(static_cast<int>((dim >> 8) & 0xFF), 0xCC * 67 / 255, 1);
    EXPECT_EQ((dim >> 16) & 0xFF, 0u);
}

TEST(Round, WrongAnswersShowWrongPictureWordAndTime) {
    RunDir dir;  // three added rows: the total is never 0, so "" is wrong
    Plan plan;
    Answer wrong;
    wrong.right = false;
    wrong.think_passes = 172;
    wrong.extra_ms = 16;  // 172 passes of 20 ms + 16 ms = 3456 ms
    plan.answers = {wrong, Answer{}, Answer{}, Answer{}, Answer{}};
    Observed seen;
    std::vector<std::uint32_t> results_frame;
    plan.on_pass = [&](int pass) {
        if (!seen.results_pass.empty() && pass == seen.results_pass[0] + 97 + 101) {
            results_frame = hl::back_screen();
        }
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_EQ(seen.enter_pass.size(), 5u);
    const int e = seen.enter_pass[0];
    EXPECT_EQ(plays_of("se5"), std::vector<int>{e + 1 + 48});
    EXPECT_EQ(plays_of("se6").size(), 4u);
    EXPECT_EQ(count_texts("間違い", e + 1, e + 97), 24);
    EXPECT_EQ(count_texts("ご明算", e + 1, e + 97), 0);
    EXPECT_EQ(line_at(e + 1, 552), "745:0");  // the empty answer stays shown
    const int stage2 = seen.results_pass.at(0) + 97;
    EXPECT_EQ(line_at(stage2, 150, mondai), "100:１回目 425:   3.46 秒");
    ASSERT_FALSE(results_frame.empty());
    EXPECT_EQ(pixel(results_frame, 350, 180), wrong_colour);
    EXPECT_EQ(pixel(results_frame, 350, 255), right_colour);
}

// Rows scripted through GetRand's queue, with settings 1 1 2 1 0 (or 2 2 2 1
// 0): each problem has two rows, the second subtracted.
struct ScriptedCase {
    const char* name;
    std::vector<std::string> settings;
    std::vector<int> rand_queue;
    std::string correct;
    std::vector<int> answer_keys;
    const char* verdict_sound;
    std::string box_line;  // the correct answer as the verdict box shows it
};
void PrintTo(const ScriptedCase& c, std::ostream* os) { *os << c.name; }

class ScriptedRows : public ::testing::TestWithParam<ScriptedCase> {};

TEST_P(ScriptedRows, VerdictFollowsTheSignRules) {
    const ScriptedCase& c = GetParam();
    RunDir dir(Resources::present, c.settings);
    Plan plan;
    Answer a;
    a.right = false;
    a.keys = c.answer_keys;
    plan.answers = {a, Answer{}};
    plan.rand_queue = c.rand_queue;
    Observed seen;
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_FALSE(seen.correct.empty());
    EXPECT_EQ(seen.correct[0], c.correct);
    const int e = seen.enter_pass.at(0);
    const auto verdicts = sound_calls();
    std::string first_verdict;
    for (const auto& s : verdicts) {
        if (s.play && s.pass == e + 1 + 48 && (s.name == "se5" || s.name == "se6")) first_verdict = s.name;
    }
    EXPECT_EQ(first_verdict, c.verdict_sound);
    EXPECT_EQ(line_at(e + 1, 502), c.box_line);
}

INSTANTIATE_TEST_SUITE_P(
    Drill, ScriptedRows,
    ::testing::Values(
        ScriptedCase{
            "SevenMinusSevenEmptyIsRight", {"1", "1", "2", "1", "0"}, {0, 0, 7, 1, 0, 7}, "0", {}, "se6", "745:0"},
        ScriptedCase{"SevenMinusSevenMinusZeroIsRight",
                     {"1", "1", "2", "1", "0"},
                     {0, 0, 7, 1, 0, 7},
                     "0",
                     {KEY_INPUT_MINUS},
                     "se6",
                     "725:- 745:0"},
        ScriptedCase{"ThirtyFiveMinusFortyFiveTenIsWrong",
                     {"2", "2", "2", "1", "0"},
                     {0, 0, 5, 3, 1, 0, 5, 4},
                     "-10",
                     {KEY_INPUT_1, KEY_INPUT_0},
                     "se5",
                     "700:- 720:1 745:0"},
        ScriptedCase{"ThirtyFiveMinusFortyFiveMinusTenIsRight",
                     {"2", "2", "2", "1", "0"},
                     {0, 0, 5, 3, 1, 0, 5, 4},
                     "-10",
                     {KEY_INPUT_MINUS, KEY_INPUT_1, KEY_INPUT_0},
                     "se6",
                     "700:- 720:1 745:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Round, ScriptedRowsAreDrawnOnTheSheetWithTheirSigns) {
    RunDir dir(Resources::present, {"2", "2", "2", "1", "0"});
    Plan plan;
    plan.rand_queue = {0, 0, 5, 3, 1, 0, 5, 4};
    Observed seen;
    ASSERT_EQ(play_round(plan, seen), 0);
    // The sheet is drawn in the pass that confirmed the settings.
    const int sheet_pass = seen.problem_up_pass.at(0) - 146;
    EXPECT_EQ(line_at(sheet_pass, 32, mondai), "720:3 745:5");
    EXPECT_EQ(line_at(sheet_pass, 62, mondai), "700:- 720:4 745:5");
    EXPECT_EQ(line_at(sheet_pass, 35, mondai), "83:, 158:, 233:, 308:, 383:, 458:, 533:, 608:, 683:,");
    std::string rule = "50:";
    for (int i = 0; i < 34; ++i) rule += "━";
    EXPECT_EQ(line_at(sheet_pass, 92, mondai), rule);
}

TEST(Round, KeyPressedWithEnterActsOnTheNextProblem) {
    RunDir dir;
    Plan plan;
    Answer first;
    first.with_enter = {KEY_INPUT_5};
    const Answer typing_only = unsubmitted_answer();
    plan.answers = {first, typing_only};
    plan.on_pass = [&](int pass) {
        if (pass == 3000) hl::request_close();
    };
    Observed seen;
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_EQ(seen.problem_up_pass.size(), 2u);
    const int e = seen.enter_pass.at(0);
    EXPECT_EQ(line_at(e + 1 + 96, 552), rendered(seen.correct[0]));
    EXPECT_EQ(line_at(seen.problem_up_pass[1], 552), "745:5");
}

TEST(Round, AnswerTimeRunsAcrossTheClockWrap) {
    RunDir dir;
    Plan plan;
    Answer slow;
    slow.think_passes = 150;
    plan.answers = {slow, Answer{}, Answer{}, Answer{}, Answer{}};
    Observed seen;
    hl::Options options;
    // The first problem goes up about 14 s after start and is answered 3 s
    // later, across the wrap of the 31-bit clock.
    options.start_clock_ms = 2147483647LL - 15000;
    ASSERT_EQ(play_round(plan, seen, options), 0);
    int up_clock = -1;
    int enter_clock = -1;
    for (const auto& c : sound_calls()) {
        if (c.play && c.name == "se0" && up_clock < 0) up_clock = c.clock;
        if (c.play && c.name == "se1" && enter_clock < 0) enter_clock = c.clock;
    }
    ASSERT_GT(up_clock, enter_clock) << "the answer did not straddle the wrap";
    const int e = seen.enter_pass.at(0);
    EXPECT_EQ(plays_of("se6").at(0), e + 1 + 48);
    const int stage2 = seen.results_pass.at(0) + 97;
    const int ms = (e - seen.problem_up_pass[0]) * 20;
    EXPECT_EQ(line_at(stage2, 150, mondai), "100:１回目 425:" + time_text(ms));
}

TEST(Round, ValuesSurviveIntoTheNextRoundAndTheCursorStartsAtRowOne) {
    RunDir dir;
    Plan plan;
    plan.rounds = 2;
    plan.settings_keys = {KEY_INPUT_RIGHT};
    Observed seen;
    std::vector<int> kara_at_problem;
    plan.on_pass = [&](int) {
        if (kara_at_problem.size() < seen.problem_up_pass.size()) kara_at_problem.push_back(kara);
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    EXPECT_EQ(seen.results_pass.size(), 2u);
    ASSERT_EQ(kara_at_problem.size(), 10u);
    EXPECT_EQ(kara_at_problem[0], 2);            // Right once on row 1
    EXPECT_EQ(kara_at_problem[5], 3);            // again on row 1, from the value kept
    EXPECT_EQ(plays_of("velbrook").size(), 3u);  // the third as the window closes
}

TEST(Round, EnterHeldAfterSubmittingDoesNotSubmitTheNextProblem) {
    RunDir dir;
    Plan plan;
    const Answer waiting = unsubmitted_answer();
    plan.answers = {Answer{}, waiting};
    Observed seen;
    plan.on_pass = [&](int pass) {
        if (seen.enter_pass.size() == 1 && pass == seen.enter_pass[0] + 1) {
            // Enter stays down from the pass after the submit on.
            for (const auto& step : hl::hold(KEY_INPUT_RETURN, pass, 300)) hl::script_key(step);
        }
        if (!seen.enter_pass.empty() && pass == seen.enter_pass[0] + 350) hl::request_close();
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_EQ(seen.problem_up_pass.size(), 2u);
    EXPECT_EQ(plays_of("se1").size(), 1u);
}

// Enter held from the explanation on skips it and the start screen and
// submits problem 1 empty in the pass that puts it up: 0 ms. The empty
// answer is wrong (three added rows never total 0), and stays wrong at 0 ms.
TEST(Round, EmptyAnswerSubmittedAtZeroMillisecondsIsWrong) {
    RunDir dir;
    Plan plan;
    plan.skip_explanation = false;
    plan.answers = {unsubmitted_answer(), Answer{}, Answer{}, Answer{}, Answer{}};
    Observed seen;
    bool held = false;
    std::vector<std::uint32_t> results_frame;
    plan.on_pass = [&](int pass) {
        if (!held && !plays_of("se9").empty()) {
            held = true;
            for (const auto& step : hl::hold(KEY_INPUT_RETURN, pass + 1, 200)) hl::script_key(step);
        }
        if (!seen.results_pass.empty() && pass == seen.results_pass[0] + 97 + 101) {
            results_frame = hl::back_screen();
        }
    };
    ASSERT_EQ(play_round(plan, seen), 0);
    ASSERT_EQ(seen.enter_pass.size(), 5u);
    const int e = seen.enter_pass[0];
    ASSERT_EQ(e, seen.problem_up_pass.at(0)) << "submitted in the pass that puts the problem up";
    EXPECT_EQ(plays_of("se5"), std::vector<int>{e + 1 + 48});
    EXPECT_EQ(count_texts("間違い", e + 1, e + 97), 24);
    EXPECT_EQ(count_texts("ご明算", e + 1, e + 97), 0);
    EXPECT_EQ(line_at(seen.results_pass.at(0) + 97, 150, mondai), "100:１回目 425:   0.00 秒");
    ASSERT_FALSE(results_frame.empty());
    EXPECT_EQ(pixel(results_frame, 350, 180), wrong_colour);
}

TEST(Round, ExplanationWithoutAKeyEndsAfterFrame1000) {
    RunDir dir;
    Plan plan;
    plan.skip_explanation = false;
    Observed seen;
    ASSERT_EQ(play_round(plan, seen), 0);
    const int confirm = plays_of("se9").at(0);
    // Explanation frames 0 to 1000 in the passes after the confirm, its
    // pass 1001 ends it; then the start screen's 145 passes, the last of
    // which puts the problem up.
    EXPECT_EQ(seen.problem_up_pass.at(0), confirm + 1002 + 145);
    const auto prompts =
        texts_where([](const hl::TextRecord& t) { return t.text == "Enterキーを押して説明をスキップ"; });
    ASSERT_EQ(prompts.size(), 1001u);
    // The prompt stands 2 px higher for the first 12 frames of every 36.
    EXPECT_EQ(prompts[0].y, 538);
    EXPECT_EQ(prompts[11].y, 538);
    EXPECT_EQ(prompts[12].y, 540);
    EXPECT_EQ(prompts[36].y, 538);
}

}  // namespace
}  // namespace drill_test
