#include "kit/random.h"

#include <deque>
#include <random>
#include <vector>

#include "kit/api/kit.h"

namespace kit {
namespace {

struct RandomState {
    std::mt19937 generator{5489u};
    std::deque<int> queued;
};

RandomState& random_state() {
    static RandomState state;
    return state;
}

}  // namespace

void seed_random(uint32_t seed) { random_state().generator.seed(seed); }

void queue_random(const std::vector<int>& values) {
    auto& queued = random_state().queued;
    queued.insert(queued.end(), values.begin(), values.end());
}

int draw_random(int max) {
    if (max <= 0) return 0;
    const uint64_t range = static_cast<uint64_t>(max) + 1;
    // The largest multiple of range that fits 2^32: outputs at or above it
    // would favour the small values, so they are drawn again.
    const uint64_t limit = (uint64_t{1} << 32) / range * range;
    uint64_t value;
    do {
        value = random_state().generator();
    } while (value >= limit);
    return static_cast<int>(value % range);
}

}  // namespace kit

int GetRand(int max) {
    auto& queued = kit::random_state().queued;
    if (!queued.empty()) {
        const int value = queued.front();
        queued.pop_front();
        return value;
    }
    return kit::draw_random(max);
}
