// The title and settings screens: the guards of the keys, the repeat of
// Right and Left, the clamps, the cursor, and the confirm.
#include <gtest/gtest.h>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

// A key of a case: hl::hold turns it into steps from pass settings_pass + frame, down for count
// passes.
struct Press {
    int code;
    int frame;      // settings frame of the first pass it is down
    int count = 1;  // passes held
};

// Keys to script, the five settings they must leave, and the settings frame where se9, the confirm
// sound, must play; with no key acting the settings stay {1, 1, 3, 0, 1}.
struct SettingsCase {
    const char* name;
    std::vector<Press> presses;
    std::vector<int> expected;  // kara, made, kaisu, hiku_flag, zero_ijou
    int confirm_frame;          // frame of the settings confirm, -1 for none
};
// gtest prints a failing parameter through PrintTo; only the name is printed.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsKeys : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsKeys, ActOnlyFromTheirFirstFrameAndByTheRowTable) {
    const SettingsCase& c = GetParam();
    RunDir dir;
    hl::Options o;
    for (const Press& p : c.presses) {
        const auto steps = hl::hold(p.code, settings_pass + p.frame, p.count);
        o.keys.insert(o.keys.end(), steps.begin(), steps.end());
    }
    // Frame 120 falls after the latest key of any case, the Right of RowCountStopsAt15 held
    // through frame 89.
    o.close_after_present = settings_pass + 120;
    ASSERT_EQ(run(o), 0);
    EXPECT_EQ((std::vector<int>{kara, made, kaisu, hiku_flag, zero_ijou}), c.expected);
    const auto confirms = plays_of("se9");
    // With -1 no se9 may play; otherwise exactly one, at that frame.
    if (c.confirm_frame < 0) {
        EXPECT_TRUE(confirms.empty());
    } else {
        EXPECT_EQ(confirms, std::vector<int>{settings_pass + c.confirm_frame});
    }
}

constexpr int up = KEY_INPUT_UP;
constexpr int down = KEY_INPUT_DOWN;
constexpr int right = KEY_INPUT_RIGHT;
constexpr int left = KEY_INPUT_LEFT;

// Rows 1 to 5 are kara, made, kaisu, hiku_flag and zero_ijou, and the cursor starts on row 1. In
// UpOnRow1GoesToRow5, Up at 26 wraps to row 5 and Right at 30 clears zero_ijou. In
// FromMayExceedTo, Right held 57 passes from 27 is last down at 83, so kara is 2 + (83 - 27) / 3 =
// 20 while made stays 1.
INSTANTIATE_TEST_SUITE_P(
    Drill, SettingsKeys,
    ::testing::Values(
        SettingsCase{"UpBeforeFrame26DoesNothing", {{up, 25}, {right, 30}}, {2, 1, 3, 0, 1}, -1},
        SettingsCase{"UpOnRow1GoesToRow5", {{up, 26}, {right, 30}}, {1, 1, 3, 0, 0}, -1},
        SettingsCase{"DownBeforeFrame26DoesNothing", {{down, 25}, {right, 30}}, {2, 1, 3, 0, 1}, -1},
        SettingsCase{"DownMovesToRow2", {{down, 26}, {right, 30}}, {1, 2, 3, 0, 1}, -1},
        SettingsCase{"DownOnRow5GoesToRow1", {{up, 26}, {down, 28}, {right, 30}}, {2, 1, 3, 0, 1}, -1},
        SettingsCase{"UpAndDownTogetherOnlyUpActs", {{up, 26}, {down, 26}, {right, 30}}, {1, 1, 3, 0, 0}, -1},
        SettingsCase{"UpInConsecutivePassesActsOnce", {{up, 26, 2}, {right, 30}}, {1, 1, 3, 0, 0}, -1},
        SettingsCase{"RightBeforeFrame27DoesNothing", {{right, 26}}, {1, 1, 3, 0, 1}, -1},
        SettingsCase{"RightAtFrame27Acts", {{right, 27}}, {2, 1, 3, 0, 1}, -1},
        SettingsCase{"LeftStopsAt1", {{left, 27, 10}}, {1, 1, 3, 0, 1}, -1},
        SettingsCase{"RightAndLeftTogetherOnlyRightActs", {{right, 27}, {left, 27}}, {2, 1, 3, 0, 1}, -1},
        SettingsCase{"RowCountStopsAt15", {{down, 26}, {down, 28}, {right, 30, 60}}, {1, 1, 15, 0, 1}, -1},
        SettingsCase{
            "LeftOnRow4SetsSubtraction", {{down, 26}, {down, 28}, {down, 30}, {left, 33}}, {1, 1, 3, 1, 1}, -1},
        SettingsCase{
            "RightOnRow5ClearsNonNegative", {{up, 26}, {right, 27}, {left, 40}, {right, 50}}, {1, 1, 3, 0, 0}, -1},
        SettingsCase{"FromMayExceedTo", {{right, 27, 57}}, {20, 1, 3, 0, 1}, -1},
        SettingsCase{"ConfirmBeforeFrame26DoesNothing", {{KEY_INPUT_SPACE, 25}}, {1, 1, 3, 0, 1}, -1},
        SettingsCase{"SpaceConfirmsAtFrame26", {{KEY_INPUT_SPACE, 26}}, {1, 1, 3, 0, 1}, 26},
        SettingsCase{"EnterConfirms", {{KEY_INPUT_RETURN, 30}}, {1, 1, 3, 0, 1}, 30},
        SettingsCase{"NumpadEnterConfirms", {{KEY_INPUT_NUMPADENTER, 30}}, {1, 1, 3, 0, 1}, 30},
        SettingsCase{"ConfirmRightAfterUpDoesNothing", {{up, 26}, {KEY_INPUT_SPACE, 27}}, {1, 1, 3, 0, 1}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Right is down from frame 20, yet kara first changes at 27, the first frame Right may act, then
// every third pass up to the clamp.
TEST(Settings, HeldRightRaisesTheDigitCountEveryThirdPassTo25) {
    RunDir dir;
    hl::Options o;
    o.keys = hl::hold(KEY_INPUT_RIGHT, settings_pass + 20, 200);
    std::vector<int> kara_after_frame;  // index = settings frame
    // One value of kara per present once the settings screen has begun.
    o.on_present = [&](int pass) {
        if (pass > settings_pass) kara_after_frame.push_back(kara);
    };
    o.close_after_present = settings_pass + 150;
    ASSERT_EQ(run(o), 0);
    ASSERT_GE(kara_after_frame.size(), 140u);
    for (int f = 0; f < 140; ++f) {
        // f = 26 gives 1, 27 gives 2, 30 gives 3, and 96 gives 2 + 69 / 3 = 25, which then holds.
        const int expected = f < 27 ? 1 : std::min(25, 2 + (f - 27) / 3);
        EXPECT_EQ(kara_after_frame[f], expected) << "frame " << f;
    }
}

TEST(Settings, EnterHeldFromTheTitleConfirmsOnlyAfterRelease) {
    RunDir dir;
    hl::Options o;
    // Enter ends the title in pass 50 and stays down until pass 130.
    o.keys = hl::hold(KEY_INPUT_RETURN, 50, 81);
    const auto again = hl::hold(KEY_INPUT_RETURN, 141);
    o.keys.insert(o.keys.end(), again.begin(), again.end());
    o.close_after_present = 200;
    ASSERT_EQ(run(o), 0);
    // The title music plays once, at pass 2: the held Enter never brings the title back.
    EXPECT_EQ(plays_of("bgm1"), std::vector<int>{2});
    // Enter still down from the title crosses into the settings without confirming; only the new
    // press at 141 plays se9.
    EXPECT_EQ(plays_of("se9"), std::vector<int>{141});
}

TEST(Settings, ConfirmPausesOneSecondAndStartsThePracticeMusic) {
    RunDir dir;
    hl::Options o;
    o.keys = hl::hold(KEY_INPUT_SPACE, settings_pass + 40);
    o.close_after_present = settings_pass + 60;
    ASSERT_EQ(run(o), 0);
    // Each kept call is the last that matches; one never made keeps a value-initialised pass and
    // clock.
    SoundCall confirm{}, music{}, settings_stop{};
    for (const auto& c : sound_calls()) {
        if (c.play && c.name == "se9") confirm = c;
        if (c.play && c.name == "velbrook") music = c;
        if (!c.play && c.name == "bgm0") settings_stop = c;
    }
    // All three fall in one pass, while the clock between se9 and the music advances 1000, the
    // one-second pause.
    EXPECT_EQ(settings_stop.pass, settings_pass + 40);
    EXPECT_EQ(confirm.pass, settings_pass + 40);
    EXPECT_EQ(music.pass, settings_pass + 40);
    EXPECT_EQ(music.clock - confirm.clock, 1000);
    EXPECT_EQ(gamemode, 5);
}

}  // namespace
}  // namespace drill_test
