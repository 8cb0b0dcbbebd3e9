// GetRand's bounds, replay and queue; the 31-bit clock; WaitTimer.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "headless_fixture.h"

namespace {

TEST(GetRand, StaysWithinZeroToMaxAndReachesBoth) {
    // Fixed seed, so a failure repeats; 2000 draws per bound are expected to hit every value, e.g.
    // max 24 must yield all 25 values 0 through 24.
    kit::headless::seed_rand(7);
    for (int max : {1, 9, 24}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int value = GetRand(max);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, max);
            seen.insert(value);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(max) + 1) << max;
    }
    // A zero or negative bound yields 0 rather than failing.
    EXPECT_EQ(GetRand(0), 0);
    EXPECT_EQ(GetRand(-5), 0);
}

TEST(GetRand, SameSeedReplaysTheSameValues) {
    auto run = [] {
        kit::headless::seed_rand(20261214);
        std::vector<int> values;
        for (int i = 0; i < 50; ++i) values.push_back(GetRand(24));
        return values;
    };
    const std::vector<int> first = run();
    EXPECT_EQ(first, run());
    kit::headless::seed_rand(1);
    std::vector<int> other;
    for (int i = 0; i < 50; ++i) other.push_back(GetRand(24));
    // Reseeding with 1 must give a different 50-value sequence, so the seed really steers the
    // generator.
    EXPECT_NE(first, other);
}

TEST(GetRand, FixedMappingOfTheGenerator) {
    // std::mt19937 seeded 5489 starts 3499211612, 581869302, 3890346734: the
    // rule is rejection above the last whole range, then the remainder.
    kit::headless::seed_rand(5489);
    // Each expected value is the plain remainder, e.g. 3499211612 % 10 = 2, so none of these three
    // draws may be rejected.
    EXPECT_EQ(GetRand(9), static_cast<int>(3499211612u % 10));
    EXPECT_EQ(GetRand(9), static_cast<int>(581869302u % 10));
    EXPECT_EQ(GetRand(1), static_cast<int>(3890346734u % 2));
}

TEST(GetRand, QueuedValuesComeFirstWithoutKitInit) {
    kit::headless::seed_rand(3);
    // Computed from a fresh seed 3 so the comparison below shows queued values consume no
    // generator output.
    const int expected_after = [] {
        kit::headless::seed_rand(3);
        return GetRand(9);
    }();
    kit::headless::seed_rand(3);
    // 99 lies outside 0..9 yet comes back unchanged, so queued values bypass the bound.
    kit::headless::queue_rand({4, 0, 99});
    EXPECT_EQ(GetRand(9), 4);
    EXPECT_EQ(GetRand(9), 0);
    EXPECT_EQ(GetRand(9), 99);  // returned as queued
    EXPECT_EQ(GetRand(9), expected_after);
}

TEST(GetRand, HeadlessSeedReplacesTheClockSeed) {
    kit::headless::Options options;
    options.rand_seed = 42;
    kit::headless::use(options);
    // Kit_Init must seed from rand_seed, matching seed_rand(42), instead of the clock.
    ASSERT_EQ(Kit_Init(), 0);
    const int first = GetRand(1000);
    Kit_End();
    kit::headless::seed_rand(42);
    EXPECT_EQ(GetRand(1000), first);
}

TEST(Clock, GetNowCountKeeps31BitsAcrossTheWrap) {
    kit::headless::Options options;
    options.start_clock_ms = 0x7FFFFFFF - 5;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    EXPECT_EQ(GetNowCount(), 0x7FFFFFFF - 5);
    WaitTimer(5);
    EXPECT_EQ(GetNowCount(), 0x7FFFFFFF);
    WaitTimer(1);
    // GetNowCount keeps 31 bits: 0x7FFFFFFF plus 1 wraps to 0, and 10 more gives 10, while now()
    // below still holds the full count.
    EXPECT_EQ(GetNowCount(), 0);
    WaitTimer(10);
    EXPECT_EQ(GetNowCount(), 10);
    EXPECT_EQ(kit::headless::now(), int64_t{0x7FFFFFFF} + 11);
    Kit_End();
}

TEST(Clock, HeadlessStartsAtOneMillionAndOnlyWaitsAndPresentCostsMoveIt) {
    kit::headless::Options options;
    options.present_cost_ms = 3;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    // Drawing leaves the clock alone; only ScreenFlip's present cost (3) and positive waits
    // advance it.
    EXPECT_EQ(GetNowCount(), 1'000'000);
    DrawBox(0, 0, 800, 600, 0xFFFFFF, TRUE);
    EXPECT_EQ(GetNowCount(), 1'000'000);
    ScreenFlip();
    EXPECT_EQ(GetNowCount(), 1'000'003);
    WaitTimer(1000);
    EXPECT_EQ(GetNowCount(), 1'001'003);
    WaitTimer(0);
    WaitTimer(-3);
    EXPECT_EQ(GetNowCount(), 1'001'003);
    Kit_End();
}

TEST(Clock, CloseDuringALongWaitIsNotedButDoesNotShortenIt) {
    kit::headless::Options options;
    // Falls 100 ms into the 1000 ms wait; the wait still runs to 1,001,000, and only the next
    // ScreenFlip reports the close with -1.
    options.close_at_clock_ms = 1'000'100;
    kit::headless::use(options);
    ASSERT_EQ(Kit_Init(), 0);
    WaitTimer(1000);
    EXPECT_EQ(GetNowCount(), 1'001'000);
    EXPECT_TRUE(kit::headless::closed());
    EXPECT_EQ(ScreenFlip(), -1);
    Kit_End();
}

}  // namespace
