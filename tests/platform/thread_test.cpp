#include "platform/thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Whether another thread could take the section right now: it tries once,
// and lets go again when it got it.
bool free_for_another_thread(KIT_CRITICAL_SECTION& section) {
    bool taken = false;
    std::thread other([&section, &taken] {
        taken = pthread_mutex_trylock(&section.Mutex) == 0;
        if (taken) pthread_mutex_unlock(&section.Mutex);
    });
    other.join();
    return taken;
}

TEST(CriticalSection, IsRecursiveAndHeldUntilTheLastUnlock) {
    KIT_CRITICAL_SECTION section{};
    EXPECT_EQ(CriticalSection_Initialize(&section), 0);
    EXPECT_TRUE(free_for_another_thread(section));
    EXPECT_EQ(CriticalSection_Lock(&section, __FILE__, __LINE__), 0);
    EXPECT_EQ(CriticalSection_Lock(&section), 0);  // the holder takes it again
    EXPECT_FALSE(free_for_another_thread(section));
    EXPECT_EQ(CriticalSection_Unlock(&section), 0);
    EXPECT_FALSE(free_for_another_thread(section));  // one Lock is still held
    EXPECT_EQ(CriticalSection_Unlock(&section), 0);
    EXPECT_TRUE(free_for_another_thread(section));
    EXPECT_EQ(CriticalSection_Delete(&section), 0);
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
    EXPECT_EQ(CriticalSection_Initialize(&section), 0);
    EXPECT_EQ(CriticalSection_Lock(&section), 0);
    // Deleted while held, as a late caller might see it: the lock still
    // excludes others, and unlocking and locking again still work.
    EXPECT_EQ(CriticalSection_Delete(&section), 0);
    EXPECT_FALSE(free_for_another_thread(section));
    EXPECT_EQ(CriticalSection_Unlock(&section), 0);
    EXPECT_TRUE(free_for_another_thread(section));
    EXPECT_EQ(CriticalSection_Lock(&section), 0);
    EXPECT_EQ(CriticalSection_Unlock(&section), 0);
    EXPECT_EQ(CriticalSection_Initialize(&section), 0);  // reuses the section
    int other_result = -1;
    std::thread other([&section, &other_result] {
        other_result = CriticalSection_Lock(&section);
        if (other_result == 0) other_result = CriticalSection_Unlock(&section);
    });
    other.join();
    EXPECT_EQ(other_result, 0);
    EXPECT_EQ(CriticalSection_Delete(&section), 0);
}

TEST(ThreadSleep, SleepsAtLeastTheTimeAskedAndZeroOnlyYields) {
    const auto start = std::chrono::steady_clock::now();
    Thread_Sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    Thread_Sleep(0);
    Thread_Sleep(-1);
}

}  // namespace
