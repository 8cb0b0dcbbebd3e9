// The recursive lock is set up on first use and never torn down: a late
// Lock after Delete, or a section left in zeroed static storage, must still
// work rather than touch a destroyed mutex.
#include "platform/thread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int state_unset = 0;
constexpr int state_setting_up = 1;
constexpr int state_ready = 2;

void make_ready(KIT_CRITICAL_SECTION* section) {
    std::atomic_ref<int> state(section->State);
    if (state.load(std::memory_order_acquire) == state_ready) return;
    int expected = state_unset;
    if (state.compare_exchange_strong(expected, state_setting_up, std::memory_order_acq_rel)) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&section->Mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
        state.store(state_ready, std::memory_order_release);
        return;
    }
    // Another thread is setting it up: this only lasts a few instructions.
    while (state.load(std::memory_order_acquire) != state_ready) std::this_thread::yield();
}

}  // namespace

int CriticalSection_Initialize(KIT_CRITICAL_SECTION* section) {
    make_ready(section);
    return 0;
}

int CriticalSection_Delete(KIT_CRITICAL_SECTION*) { return 0; }

int CriticalSection_Lock(KIT_CRITICAL_SECTION* section, const char*, int) {
    make_ready(section);
    pthread_mutex_lock(&section->Mutex);
    return 0;
}

int CriticalSection_Unlock(KIT_CRITICAL_SECTION* section) {
    make_ready(section);
    pthread_mutex_unlock(&section->Mutex);
    return 0;
}

void Thread_Sleep(int milliseconds) {
    if (milliseconds <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
