// The verdict and the results screen called on their own, with the answers
// and times set up by the test.
#include <gtest/gtest.h>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

// The kit started headless with the drill's resources loaded.
class Screen : public ::testing::Test {
protected:
    // Options go to hl::use before Kit_Init, so each test's keys, hooks and close limit are in
    // place for the kit's first pass. If Kit_Init fails, the ASSERT returns from start only, and
    // load_resources is skipped.
    void start(hl::Options options = {}) {
        hl::use(options);
        ASSERT_EQ(Kit_Init(), 0);
        load_resources();
    }
    // Kit_End after every test, so the next start begins from a fresh kit rather than one left
    // over from this test.
    void TearDown() override { Kit_End(); }
    RunDir dir_;
};

// Clears the array with shokika29, then stores the digits least significant first from a[0] and
// the sign in a[28]. For example, "-10" gives a[0]=0, a[1]=1, a[28]=-1, and "-0" gives a[0]=0 with
// a[28]=-1. The string must not be empty, because number[0] is read first.
void set_number(DigitArray& a, const std::string& number) {
    shokika29(a);
    const bool negative = number[0] == '-';
    const std::string digits = negative ? number.substr(1) : number;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        a[i] = static_cast<std::int8_t>(digits[digits.size() - 1 - i] - '0');
    }
    a[28] = negative ? -1 : 0;
}

// As the cases show, kotaeta keeps the time in seikai when the answer is right and negates it when
// wrong. A wrong answer at 0 ms is stored as -1, so the sign still marks it wrong.
struct VerdictCase {
    const char* name;
    std::string correct;
    std::string typed;
    int time_ms;
    int stored_ms;      // seikai after the check
    const char* sound;  // at verdict frame 48
    const char* word;   // on the odd frames 49 to 95
    std::string box;    // the correct answer as its box shows it
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public Screen, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, JudgesShowsAndClears) {
    const VerdictCase& c = GetParam();
    start();
    set_number(kotae_hyouji, c.correct);
    set_number(nyuuryoku, c.typed);
    // These values start nonzero (keisansita_kaisu 3, joutai 1, phase 0) so the test can show that
    // kotaeta clears keisansita_kaisu and joutai and moves phase up by one.
    keisansita_kaisu = 3;
    int seikai[6] = {c.time_ms, 0, 0, 0, 0, 0};
    std::int8_t joutai = 1;
    std::int8_t phase = 0;
    kotaeta(&joutai, seikai, &phase);

    EXPECT_EQ(seikai[0], c.stored_ms);
    EXPECT_EQ(hl::presents(), 97);
    // Frame k of the verdict is drawn in pass k + 1.
    EXPECT_EQ(line_at(1, 502), c.box);
    EXPECT_EQ(line_at(48, 502), c.box);
    EXPECT_EQ(line_at(49, 502), "");
    EXPECT_EQ(line_at(1, 552), rendered(c.typed));
    // Frame is pass - 1, so the check limits the word to odd frames. The odd frames from 49 to 95
    // number exactly 24.
    int words = 0;
    for (const auto& t : hl::texts()) {
        if (t.text == c.word) {
            ++words;
            EXPECT_EQ((t.pass - 1) % 2, 1) << "on an even frame";
        }
    }
    EXPECT_EQ(words, 24);
    EXPECT_EQ(plays_of(c.sound), std::vector<int>{49});
    // The verdict sound is the only sound the verdict plays; nothing else sounds in its 97 passes.
    EXPECT_EQ(hl::sounds().size(), 1u);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(joutai, 0);
    EXPECT_EQ(keisansita_kaisu, 0);
    EXPECT_EQ(digits_text(kotae_hyouji), "0");
    EXPECT_EQ(digits_text(nyuuryoku), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Drill, Verdict,
    ::testing::Values(VerdictCase{"Right", "123", "123", 1500, 1500, "se6", "ご明算", "695:1 720:2 745:3"},
                      VerdictCase{"Wrong", "123", "124", 1500, -1500, "se5", "間違い", "695:1 720:2 745:3"},
                      VerdictCase{"WrongAtZeroMsStaysWrong", "123", "9", 0, -1, "se5", "間違い", "695:1 720:2 745:3"},
                      VerdictCase{"ZeroAndEmptyAreRight", "0", "0", 700, 700, "se6", "ご明算", "745:0"},
                      VerdictCase{"ZeroAndMinusZeroAreRight", "0", "-0", 700, 700, "se6", "ご明算", "725:- 745:0"},
                      VerdictCase{"MinusTenAndTenAreWrong", "-10", "10", 700, -700, "se5", "間違い",
                                  "700:- 720:1 745:0"},
                      VerdictCase{"NegativeRight", "-10", "-10", 700, 700, "se6", "ご明算", "700:- 720:1 745:0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window closes after 10 presents, before frame 48, so no sound plays. Even so, the phase
// still advances from 2 to 3 and the numbers and count are cleared.
TEST_F(Screen, VerdictClosedMidwayStillAdvancesAndClears) {
    hl::Options o;
    o.close_after_present = 10;
    start(o);
    set_number(kotae_hyouji, "42");
    set_number(nyuuryoku, "42");
    keisansita_kaisu = 3;
    int seikai[6] = {900, 0, 0, 0, 0, 0};
    std::int8_t joutai = 1;
    std::int8_t phase = 2;
    kotaeta(&joutai, seikai, &phase);
    EXPECT_EQ(hl::presents(), 10);
    EXPECT_TRUE(hl::sounds().empty());  // frame 48 never came
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(joutai, 0);
    EXPECT_EQ(keisansita_kaisu, 0);
    EXPECT_EQ(digits_text(kotae_hyouji), "0");
    EXPECT_EQ(digits_text(nyuuryoku), "0");
}

struct ResultsCase {
    const char* name;
    bool enter_held;
    // The count is the 97 "ここまで" passes, then results frames 0 to 1000 (1001) or 0 to 110 (111),
    // then 49 fade passes.
    int presents;  // 97 + the results' frames + 49
};
void PrintTo(const ResultsCase& c, std::ostream* os) { *os << c.name; }

class Results : public Screen, public ::testing::WithParamInterface<ResultsCase> {};

TEST_P(Results, ShowsRowsAndEndsByEnterFromFrame110OrAfterFrame1000) {
    const ResultsCase& c = GetParam();
    hl::Options o;
    // Enter is down from pass 1, but the results take it only from frame 110 on.
    if (c.enter_held) o.keys = hl::hold(KEY_INPUT_RETURN, 1, 5000);
    std::vector<std::uint32_t> frame;
    o.on_present = [&](int pass) {
        // Pass 199 shows what pass 198 drew, which is results frame 100. By then all five rows are
        // up, the last at frame 84.
        if (pass == 97 + 101 + 1) frame = hl::back_screen();
    };
    start(o);
    // Row times come from the absolute value: -12 shows as 0.01 and 123456 as 123.46. The row
    // colour follows the sign, and 0 counts as right.
    int seikai[6] = {3456, -12, 0, -3456, 123456, 0};
    std::int8_t joutai = 1;
    std::int8_t phase = 5;
    // flame starts nonzero so the test can show that kekka resets it to 0.
    flame = 777;
    kekka(seikai, &phase, &joutai);

    EXPECT_EQ(hl::presents(), c.presents);
    EXPECT_EQ(gamemode, 80);
    EXPECT_EQ(joutai, 0);
    EXPECT_EQ(flame, 0);
    // Passes 1 to 97 hold "ここまで", so results frame 0 is drawn in pass 98.
    const int stage2 = 98;  // pass of the results' frame 0
    EXPECT_EQ(line_at(stage2, 150, mondai), "100:１回目 425:   3.46 秒");
    EXPECT_EQ(line_at(stage2 + 24, 225, mondai), "100:２回目 425:   0.01 秒");
    EXPECT_EQ(line_at(stage2 + 48, 300, mondai), "100:３回目 425:   0.00 秒");
    EXPECT_EQ(line_at(stage2 + 66, 375, mondai), "100:４回目 425:   3.46 秒");
    EXPECT_EQ(line_at(stage2 + 84, 450, mondai), "100:５回目 425: 123.46 秒");
    EXPECT_EQ(line_at(stage2, 20, mondai), "200:結果発表");
    for (const auto& t : hl::texts()) {
        if (t.target == mondai && t.y >= 150) {
            EXPECT_EQ(t.type, KIT_FONTTYPE_ANTIALIASING_EDGE) << t.text;
        }
    }
    // se7 plays once, in the first pass, as "ここまで" goes up.
    EXPECT_EQ(plays_of("se7"), std::vector<int>{1});
    ASSERT_FALSE(frame.empty());
    const std::uint32_t expected[5] = {right_colour, wrong_colour, right_colour, wrong_colour, right_colour};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(pixel(frame, 350, 180 + 75 * r), expected[r]) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Drill, Results,
                         ::testing::Values(ResultsCase{"NoKeyEndsAfterFrame1000", false, 97 + 1001 + 49},
                                           ResultsCase{"HeldEnterEndsAtFrame110", true, 97 + 111 + 49}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drill_test
