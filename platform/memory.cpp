// The kit heap: malloc underneath, with the counters and the injected
// failure that the tests use to prove every allocation failure is handled.
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>

#include "platform/instruments.h"

namespace {

std::atomic<std::size_t> calls{0};
std::atomic<std::size_t> live{0};
// The value of `calls` at which KitAlloc fails; 0 = none pending.
std::atomic<std::size_t> failing_call{0};

}  // namespace

void* KitAlloc(std::size_t size, const char*, int) {
    const std::size_t call = calls.fetch_add(1) + 1;
    std::size_t expected = call;
    if (failing_call.compare_exchange_strong(expected, 0)) return nullptr;
    // malloc(0) may give null; every successful KitAlloc gives a block.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) live.fetch_add(1);
    return block;
}

void KitFree(void* block) {
    if (block == nullptr) return;
    live.fetch_sub(1);
    std::free(block);
}

namespace platform::test {

void fail_nth_allocation(std::size_t n) { failing_call.store(n == 0 ? 0 : calls.load() + n); }

std::size_t allocation_calls() { return calls.load(); }

std::size_t live_allocations() { return live.load(); }

}  // namespace platform::test
