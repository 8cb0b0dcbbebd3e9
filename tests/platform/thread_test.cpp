#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursive) {
    KIT_CRITICAL_SECTION section{};
    CriticalSection_Initialize(&section);
    CriticalSection_Lock(&section, __FILE__, __LINE__);
    CriticalSection_Lock(&section);
    CriticalSection_Unlock(&section);
    CriticalSection_Unlock(&section);
    CriticalSection_Delete(&section);
}

TEST(CriticalSection, ExcludesOtherThreads) {
    static KIT_CRITICAL_SECTION section;  // zeroed static storage, never initialised
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 20000; ++i) {
                CriticalSection_Lock(&section);
                CriticalSection_Lock(&section);
                ++counter;
                CriticalSection_Unlock(&section);
                CriticalSection_Unlock(&section);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(CriticalSection, StaysUsableAfterDeleteAndReinitialise) {
    KIT_CRITICAL_SECTION section;
    std::memset(&section, 0, sizeof section);
    CriticalSection_Initialize(&section);
    CriticalSection_Lock(&section);
    // Deleted while held, as a late caller might see it: unlocking and
    // locking again still work.
    CriticalSection_Delete(&section);
    CriticalSection_Unlock(&section);
    CriticalSection_Lock(&section);
    CriticalSection_Unlock(&section);
    CriticalSection_Initialize(&section);
    std::thread other([&section] {
        CriticalSection_Lock(&section);
        CriticalSection_Unlock(&section);
    });
    other.join();
    CriticalSection_Delete(&section);
}

TEST(ThreadSleep, SleepsAtLeastTheTimeAskedAndZeroOnlyYields) {
    const auto start = std::chrono::steady_clock::now();
    Thread_Sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    Thread_Sleep(0);
    Thread_Sleep(-1);
}

}  // namespace
