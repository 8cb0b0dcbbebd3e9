// The headless instrument: closing, the key script, the present cap, the
// frames it keeps, and the backend choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/api/backend.h"
#include "kit/draw/png_codec.h"
#include "kit/file_source.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

using kit::headless::KeyAction;
using kit::headless::KeyStep;

// One drill-shaped pass: present, clear, messages.
int per_frame() {
    // The pass fails with -1 at the first step that returns -1, so a present that fails is never
    // followed by a clear. When both succeed, ProcessMessage decides the result, so a caller's
    // loop counts a pass only when all three calls returned 0.
    if (ScreenFlip() == -1) return -1;
    if (ClearDrawScreen(nullptr) == -1) return -1;
    return ProcessMessage();
}

// The third present closes the window. Passes one and two return 0, and the third returns -1, so
// passes is 2 while presents counts 3. That closing present is counted, but none after it is.
TEST(Headless, CloseAfterAPresentEndsEveryLaterCall) {
    kit::headless::Options options;
    options.close_after_present = 3;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    int passes = 0;
    while (per_frame() == 0) ++passes;
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(kit::headless::presents(), 3);
    EXPECT_TRUE(kit::headless::closed());
    // Each call is repeated after the close to show that the closed state lasts. The present count
    // is checked again afterwards: flips refused after the close leave it at 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ProcessMessage(), -1);
        EXPECT_EQ(ScreenFlip(), -1);
        EXPECT_EQ(ClearDrawScreen(nullptr), -1);
    }
    EXPECT_EQ(kit::headless::presents(), 3);
    EXPECT_EQ(Kit_End(), 0);
}

// Each pass waits 1 + 19 = 20 ms of the headless clock, and the final clock check shows two passes
// took it from 1'000'000 to exactly 1'000'040. The close time is reached inside the second pass's
// waits. That pass still ends normally, and the close shows only at the next ProcessMessage, so
// passes is 2.
TEST(Headless, CloseByClockArrivesAtTheNextMessageHandling) {
    kit::headless::Options options;
    options.close_at_clock_ms = 1'000'040;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    int passes = 0;
    while (per_frame() == 0) {
        ++passes;
        WaitTimer(1);
        WaitTimer(19);
    }
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(GetNowCount(), 1'000'040);
    Kit_End();
}

// With the user close disabled, the close due after the first present has no effect. The loop then
// runs until the present cap ends it: five passes complete, and the pass after them fails.
TEST(Headless, DisabledCloseCommandIgnoresTheWindowClose) {
    kit::headless::Options options;
    options.close_after_present = 1;
    options.max_presents = 5;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    SetWindowUserCloseEnableFlag(FALSE);
    int passes = 0;
    while (per_frame() == 0) ++passes;
    EXPECT_EQ(passes, 5);
    EXPECT_TRUE(kit::headless::cap_reached());
    Kit_End();
}

// The cap lets max_presents passes complete, so here 10. The next pass fails, and ProcessMessage
// keeps returning -1 after that, as it does after a close.
TEST(Headless, PresentCapClosesTheWindow) {
    kit::headless::Options options;
    options.max_presents = 10;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    int passes = 0;
    while (per_frame() == 0) ++passes;
    EXPECT_EQ(passes, 10);
    EXPECT_TRUE(kit::headless::cap_reached());
    EXPECT_EQ(ProcessMessage(), -1);
    Kit_End();
}

// With close_after_present = 7, the do-while samples the keys before each of 7 passes, numbered 0
// to 6. The seventh present closes. Return is held for passes 2, 3 and 4. Numpad 5 is pressed from
// pass 1 and is released by a step added while the script runs.
TEST(Headless, KeyScriptPressesHoldsAndReleasesByPass) {
    kit::headless::Options options;
    options.keys = kit::headless::hold(KEY_INPUT_RETURN, 2, 3);
    options.keys.push_back({1, KEY_INPUT_NUMPAD5, KeyAction::press});
    options.close_after_present = 7;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    std::vector<int> enter;
    std::vector<int> five;
    // One entry per key code; GetHitKeyStateAll fills all 256 each pass.
    char keys[256];
    do {
        ASSERT_EQ(GetHitKeyStateAll(keys), 0);
        enter.push_back(keys[KEY_INPUT_RETURN]);
        five.push_back(keys[KEY_INPUT_NUMPAD5]);
        // The release is added during pass 4 for pass 5, so script_key can extend the script
        // during a run. Numpad 5 reads 1 through pass 4 and 0 from pass 5.
        if (kit::headless::pass() == 4) kit::headless::script_key({5, KEY_INPUT_NUMPAD5, KeyAction::release});
    } while (per_frame() == 0);
    EXPECT_EQ(enter, (std::vector<int>{0, 0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(five, (std::vector<int>{0, 1, 1, 1, 1, 0, 0}));
    Kit_End();
}

// No frame is kept before the first present. The kept frame is the second presented one. Its pixel
// 0 reads black with full alpha, because the clear after the first present wiped the 0x112233 box.
// Pixel 1 is 0x445566 with the alpha byte 0xFF added.
TEST(Headless, BackScreenHoldsTheLastPresentedFrameAfterKitEnd) {
    std::vector<uint32_t> seen_at_two;
    kit::headless::Options options;
    // on_present gets the number of presents so far, so pass 2 is the second ScreenFlip, and its
    // copy must match the frame kept after Kit_End.
    options.on_present = [&](int pass) {
        if (pass == 2) seen_at_two = kit::headless::back_screen();
    };
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    EXPECT_TRUE(kit::headless::back_screen().empty());
    DrawBox(0, 0, 1, 1, 0x112233, TRUE);
    ScreenFlip();
    ClearDrawScreen(nullptr);
    DrawBox(1, 0, 2, 1, 0x445566, TRUE);
    ScreenFlip();
    ClearDrawScreen(nullptr);
    DrawBox(0, 0, 800, 600, 0xFFFFFF, TRUE);  // drawn, never presented
    Kit_End();
    const std::vector<uint32_t> frame = kit::headless::back_screen();
    ASSERT_EQ(frame.size(), 800u * 600u);
    EXPECT_EQ(frame[0], 0xFF000000u);
    EXPECT_EQ(frame[1], 0xFF445566u);
    EXPECT_EQ(seen_at_two, frame);

    // dump_png writes the kept frame. Decoding the file must give back the same 800 × 600 ARGB
    // values, so the PNG holds every pixel unchanged.
    const support::TempFolder folder;
    const std::string path = (folder.path() / "frame.png").string();
    ASSERT_EQ(kit::headless::dump_png(path), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(kit::read_whole_file(path.c_str(), bytes), kit::ReadResult::read);
    kit::raster::Image image;
    ASSERT_EQ(kit::decode_png(bytes.data(), bytes.size(), image), kit::PngResult::decoded);
    EXPECT_EQ(std::vector<uint32_t>(image.pixels.begin(), image.pixels.end()), frame);
}

// The choice starts as "sdl". An unknown name or null returns -1 and leaves the choice as it was.
// While the kit runs, both a new choice and a second Kit_Init are refused, and a second Kit_End
// returns -1.
TEST(Backend, UnknownNamesAreRefusedAndTheChoiceKept) {
    EXPECT_STREQ(kit::selected_backend(), "sdl");
    EXPECT_EQ(kit::select_backend("vulkan"), -1);
    EXPECT_EQ(kit::select_backend(nullptr), -1);
    EXPECT_STREQ(kit::selected_backend(), "sdl");
    EXPECT_EQ(kit::select_backend("headless"), 0);
    EXPECT_STREQ(kit::selected_backend(), "headless");
    ASSERT_EQ(Kit_Init(), 0);
    EXPECT_EQ(kit::select_backend("sdl"), -1) << "not while the kit runs";
    EXPECT_EQ(Kit_Init(), -1) << "already running";
    Kit_End();
    EXPECT_EQ(Kit_End(), -1);
}

// Kit_Init's refusals are problem lines, like the program's other problems.
TEST(Backend, KitInitFailuresAreProblemLines) {
    // The recorder is made after the first Kit_Init, so it holds only the line of the refused
    // second start: exactly one line.
    kit::headless::use({});
    ASSERT_EQ(Kit_Init(), 0);
    platform::test::ProblemRecorder problems;
    EXPECT_EQ(Kit_Init(), -1);
    EXPECT_EQ(problems.lines(), std::vector<std::string>{"Kit_Init: the kit is already running"});
    Kit_End();
}

// Without a display, Kit_Init must fail rather than start headless. ProcessMessage returning -1
// afterwards shows that nothing runs.
TEST(Backend, SdlWithoutADisplayFailsWithoutFallingBack) {
    // Only meaningful where no display can open; a desktop session skips.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "a display is present";
    ASSERT_EQ(kit::select_backend("sdl"), 0);
    platform::test::ProblemRecorder problems;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Kit_Init(), -1);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("sdl backend cannot start"), std::string::npos) << message;
    ASSERT_EQ(problems.lines().size(), 1u);
    // rfind with position 0 returns 0 only when the line starts with the given prefix.
    EXPECT_EQ(problems.lines()[0].rfind("the sdl backend cannot start: ", 0), 0u) << problems.lines()[0];
    EXPECT_EQ(ProcessMessage(), -1);
}

}  // namespace
