/*
 * Checks the allocator wrappers against the test instruments: live_allocations counts blocks from
 * KitAlloc until KitFree returns them, fail_nth_allocation arms a single failure counted from the
 * next call, and allocation_calls counts every call, failed ones too. The tests free each block
 * they got, so later tests start from the same live count.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include "platform/instruments.h"

namespace {

TEST(Memory, BlocksAreCountedUntilReleased) {
    const std::size_t before = platform::test::live_allocations();
    void* a = KitAlloc(16, __FILE__, __LINE__);
    // A zero-byte request still yields a distinct, non-null block that counts as live until freed.
    void* empty = KitAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(a, empty);
    EXPECT_EQ(platform::test::live_allocations(), before + 2);
    KitFree(a);
    KitFree(empty);
    // Freeing null is accepted and leaves the live count as it was.
    KitFree(nullptr);
    EXPECT_EQ(platform::test::live_allocations(), before);
}

TEST(Memory, TheNthAllocationFailsOnceAndTheOthersSucceed) {
    // Counting starts at the next call: with 3, the third KitAlloc from here returns null, and the
    // fourth succeeds again.
    platform::test::fail_nth_allocation(3);
    void* first = KitAlloc(8);
    void* second = KitAlloc(8);
    void* third = KitAlloc(8);
    void* fourth = KitAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    KitFree(first);
    KitFree(second);
    KitFree(fourth);
}

TEST(Memory, ACancelledOrReplacedFailureDoesNotFire) {
    platform::test::fail_nth_allocation(1);
    // Zero cancels the armed failure.
    platform::test::fail_nth_allocation(0);
    void* block = KitAlloc(8);
    EXPECT_NE(block, nullptr);
    KitFree(block);

    platform::test::fail_nth_allocation(1);
    // A second arming replaces the first and counts again from here, so the second call fails, not
    // the first.
    platform::test::fail_nth_allocation(2);
    void* first = KitAlloc(8);
    void* second = KitAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    KitFree(first);
}

TEST(Memory, CallsAreCountedIncludingFailures) {
    const std::size_t before = platform::test::allocation_calls();
    platform::test::fail_nth_allocation(1);
    // A failed call adds to allocation_calls but not to live blocks.
    EXPECT_EQ(KitAlloc(4), nullptr);
    KitFree(KitAlloc(4));
    EXPECT_EQ(platform::test::allocation_calls(), before + 2);
}

}  // namespace
