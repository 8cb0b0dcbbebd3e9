// Start-up, the title's timing, frame pacing, closing the window, a second
// copy, and running without any resource.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/drill.h"
#include "game/head_dress.h"
#include "tests/game/drill_fixture.h"

namespace drill_test {
namespace {

// Clock reading in ms that the test expects at the first two paced passes (clock.at[2] and
// clock.at[3]). It must equal the clock the harness starts from.
constexpr std::int64_t start_time = 1'000'000;

// Records hl::now() at each present pass, indexed by pass number. Passes that were never noted
// read -1 because the vector is grown with -1.
struct PassClock {
    std::vector<std::int64_t> at;  // index = pass
    void note(int pass) {
        // Growing with -1 fills any skipped passes, so a missing reading is distinguishable from a
        // real clock value.
        if (static_cast<int>(at.size()) <= pass) at.resize(pass + 1, -1);
        at[pass] = hl::now();
    }
};

// Checks that pass 2 opens the title with gamemode 2 and flame 0, and that bgm1 plays there. It
// also checks that frames are paced 20 ms apart, that bgm1 stops at pass 483, that bgm0 starts in
// settings frame 24, and that the settings background fades.
TEST(Boot, TitleStandsItsFramesThenTheSettingsFadeIn) {
    RunDir dir;
    PassClock clock;
    std::vector<std::uint32_t> background;  // settings frame f at index f
    std::vector<int> mode_in_first_title_pass;
    hl::Options o;
    o.close_after_present = settings_pass + 30;
    o.on_present = [&](int pass) {
        clock.note(pass);
        if (pass == 2) mode_in_first_title_pass = {gamemode, flame};
        // Samples the 27 passes after settings_pass, so index 0 is pass settings_pass + 1.
        if (pass > settings_pass && pass <= settings_pass + 27) {
            // The low byte of the back-screen pixel at (400, 20) is its blue channel, which the
            // fade loop below checks.
            background.push_back(pixel(hl::back_screen(), 400, 20));
        }
    };
    ASSERT_EQ(run(o), 0);

    // The first pass is the reset; the title starts in the second.
    EXPECT_EQ(mode_in_first_title_pass, (std::vector<int>{2, 0}));
    EXPECT_EQ(plays_of("bgm1"), std::vector<int>{2});
    // The first paced frame does not wait; the title's frames 0 to 480 are
    // paced, frame 481 ends it.
    EXPECT_EQ(clock.at[2], start_time);
    EXPECT_EQ(clock.at[3], start_time);
    EXPECT_EQ(clock.at[4], start_time + 20);
    // Passes 2 and 3 share start_time, and passes 4 to 483 each add 20 ms: 480 × 20 = 9600.
    EXPECT_EQ(clock.at[483] - clock.at[2], 9600);
    std::vector<SoundCall> stops;
    for (const auto& c : sound_calls()) {
        if (!c.play) stops.push_back(c);
    }
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops[0].name, "bgm1");
    EXPECT_EQ(stops[0].pass, 483);
    // The settings music starts in the settings screen's frame 24.
    EXPECT_EQ(plays_of("bgm0"), std::vector<int>{settings_pass + 24});

    ASSERT_EQ(background.size(), 27u);
    for (int f = 0; f < 27; ++f) {
        // Brightness falls by 8 per frame from 255 and holds at 63 from frame 24 on, where 255 -
        // 8·24 also gives 63. For frame 10, b = 175 and expected = 192·175/255 = 131. The
        // tolerance of 1 absorbs rounding.
        const int b = f <= 23 ? 255 - 8 * f : 63;
        const int expected = 0xC0 * b / 255;
        EXPECT_NEAR(static_cast<int>(background[f] & 0xFF), expected, 1) << "frame " << f;
    }
}

// Pass 100 stalls for 35 ms inside its present callback. The gap after it is just those 35 ms with
// no extra 20 ms wait, and pacing returns to 20 ms from the following pass.
TEST(Boot, APassOf35MsIsFollowedAtOnceAndTheNextWaitsAgain) {
    RunDir dir;
    PassClock clock;
    hl::Options o;
    o.close_after_present = 110;
    o.on_present = [&](int pass) {
        clock.note(pass);
        if (pass == 100) WaitTimer(35);  // this title pass takes 35 ms
    };
    ASSERT_EQ(run(o), 0);
    EXPECT_EQ(clock.at[100] - clock.at[99], 20);
    EXPECT_EQ(clock.at[101] - clock.at[100], 35);
    EXPECT_EQ(clock.at[102] - clock.at[101], 20);
    EXPECT_EQ(clock.at[103] - clock.at[102], 20);
}

// The clock starts 2000 ms below 2^31 - 1, and 300 passes of 20 ms cover 6000 ms, so the raw count
// must wrap during the run.
TEST(Boot, PacingKeepsGoingAcrossTheClockWrap) {
    RunDir dir;
    std::vector<int> counts;  // GetNowCount at every pass
    hl::Options o;
    o.start_clock_ms = 2147483647LL - 2000;  // wraps during the title
    o.close_after_present = 300;
    o.on_present = [&](int) { counts.push_back(GetNowCount()); };
    ASSERT_EQ(run(o), 0);
    // cap_reached stays false because the run ends through close_after_present, not through the
    // harness cap.
    EXPECT_FALSE(hl::cap_reached());
    ASSERT_EQ(counts.size(), 300u);
    bool wrapped = false;
    // Starts at index 3 because the first paced gap is between the passes recorded at indexes 2
    // and 3; earlier passes are not paced.
    for (std::size_t i = 3; i < counts.size(); ++i) {
        EXPECT_EQ(kizami_sa(counts[i], counts[i - 1]), 20) << "pass " << i + 1;
        // A raw decrease between neighbouring readings shows the wrap actually happened, while
        // kizami_sa still reports 20.
        wrapped = wrapped || counts[i] < counts[i - 1];
    }
    EXPECT_TRUE(wrapped);
}

TEST(Boot, ClockDifferencesAreTakenModulo2To31) {
    EXPECT_EQ(kizami_sa(1020, 1000), 20);
    // From 2147483647 - 14 to 2147483647 is 14 steps, one more reaches 0, then 5 more gives 5: 14
    // + 1 + 5 = 20.
    EXPECT_EQ(kizami_sa(5, 2147483647 - 14), 20);
    EXPECT_EQ(kizami_sa(0, 2147483647), 1);
    EXPECT_EQ(kizami_sa(7, 7), 0);
}

// Closing after 10 presents still lets that pass finish. velbrook and se0 play at pass 10, an
// answer line is drawn at y 552, and gamemode ends at 5. bgm1 is never stopped.
TEST(Close, OnTheTitleTheRestOfThePassStillRuns) {
    RunDir dir;
    hl::Options o;
    o.close_after_present = 10;
    ASSERT_EQ(run(o), 0);
    EXPECT_TRUE(hl::closed());
    EXPECT_EQ(plays_of("bgm1"), std::vector<int>{2});
    for (const auto& c : sound_calls()) {
        EXPECT_TRUE(c.play) << "nothing is stopped by the drill: " << c.name;
    }
    EXPECT_NE(amariga, 0);  // the label layer was made
    EXPECT_EQ(plays_of("velbrook"), std::vector<int>{10});
    EXPECT_EQ(plays_of("se0"), std::vector<int>{10});  // one problem made
    EXPECT_EQ(keisansita_kaisu, kaisu);
    EXPECT_EQ(line_at(10, 552), "745:0");  // one answering frame
    EXPECT_EQ(hl::presents(), 10);
    EXPECT_EQ(gamemode, 5);
}

TEST(Close, DuringTheConfirmPauseDoesNotShortenIt) {
    RunDir dir;
    hl::Options o;
    const int confirm_pass = settings_pass + 30;
    o.keys = hl::hold(KEY_INPUT_SPACE, confirm_pass);
    // Pass p (from 3 on) begins at start_time + 20 (p - 3).
    o.close_at_clock_ms = start_time + 20 * (confirm_pass - 3) + 500;
    ASSERT_EQ(run(o), 0);
    const auto calls = sound_calls();
    int confirm_clock = -1;
    int music_clock = -1;
    for (const auto& c : calls) {
        if (c.play && c.name == "se9") confirm_clock = c.clock;
        if (c.play && c.name == "velbrook") music_clock = c.clock;
    }
    EXPECT_EQ(plays_of("se9"), std::vector<int>{confirm_pass});
    // velbrook starts a full 1000 ms after se9 even though the close arrived 500 ms into that
    // wait.
    EXPECT_EQ(music_clock - confirm_clock, 1000);
    EXPECT_EQ(plays_of("se0").size(), 1u);
}

// A forked child takes the instance lock through Kit_Init. The parent then runs the game with the
// lock held and must get -1 with nothing presented or loaded.
TEST(Close, ASecondCopyReturnsMinusOneWithoutLoadingAnything) {
    RunDir dir;
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t first_copy = fork();
    ASSERT_GE(first_copy, 0);
    if (first_copy == 0) {
        hl::Options o;
        o.instance_lock = true;
        hl::use(o);
        const char started = Kit_Init() == 0 ? 1 : 0;
        (void)!write(ready[1], &started, 1);
        char ignored;
        (void)!read(done[0], &ignored, 1);
        Kit_End();
        _exit(0);
    }
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    ASSERT_EQ(started, 1) << "the first copy could not start";
    hl::Options o;
    o.instance_lock = true;
    const int result = run(o);
    const char go = 1;
    (void)!write(done[1], &go, 1);
    waitpid(first_copy, nullptr, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(hl::presents(), 0);
    // se[0] and mondai still read 0, which means the failed start never set them.
    EXPECT_EQ(se[0], 0);  // nothing was loaded
    EXPECT_EQ(mondai, 0);
}

// Runs with no resource files at all and Enter pressed and released on alternating passes up to
// pass 1400. Every handle must stay -1, no sound may be played, and every checked text must still
// be drawn.
TEST(Resources, EveryScreenRunsWithEveryResourceMissing) {
    RunDir dir(Resources::missing);
    hl::Options o;
    // Enter down every other pass carries a learner through every screen.
    for (int p = 1; p < 1400; p += 2) {
        o.keys.push_back({p, KEY_INPUT_RETURN, hl::KeyAction::press});
        o.keys.push_back({p + 1, KEY_INPUT_RETURN, hl::KeyAction::release});
    }
    o.close_after_present = 1400;
    ASSERT_EQ(run(o), 0);
    EXPECT_FALSE(hl::cap_reached());
    EXPECT_TRUE(hl::sounds().empty());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(se[i], -1);
    for (int i : {0, 1, 2, 3, 4, 5, 9}) EXPECT_EQ(gazou[i], -1);
    auto passes_of = [](const std::string& text) {
        std::vector<int> passes;
        for (const auto& t : hl::texts()) {
            if (t.text == text) passes.push_back(t.pass);
        }
        return passes;
    };
    EXPECT_FALSE(passes_of("スタート").empty());
    EXPECT_FALSE(passes_of("ここまで").empty());
    EXPECT_FALSE(passes_of("結果発表").empty());
    EXPECT_FALSE(passes_of("５回目").empty());
    // Five verdicts of 24 blinks each came before the results.
    const int results = passes_of("結果発表").front();
    int blinks = 0;
    for (const auto& word : {"間違い", "ご明算"}) {
        for (int p : passes_of(word)) blinks += p < results ? 1 : 0;
    }
    EXPECT_EQ(blinks, 5 * 24);
    // The settings screen came round again after the results.
    const auto labels = passes_of("・　  　ケタから");
    // Exactly two appearances of this label mean the settings screen was drawn once before the
    // round and once after the last results text.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_GT(labels[1], passes_of("結果発表").back());
}

}  // namespace
}  // namespace drill_test
