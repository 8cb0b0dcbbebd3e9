// Keyboard and time.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kit/api/kit.h"
#include "kit/backend/interface.h"
#include "kit/core.h"

using kit::core::state;

namespace {

// Waits longer than this keep handling window messages.
constexpr int message_wait_threshold_ms = 4;

}  // namespace

int GetHitKeyStateAll(char* key_state) {
    auto& s = state();
    if (!s.running || !key_state) return -1;
    // Pumping here notes a close, so ProcessMessage still reports it.
    kit::core::handle_messages();
    uint8_t keys[256] = {};
    s.backend->read_keys(keys);
    std::memcpy(key_state, keys, sizeof keys);
    return 0;
}

int GetNowCount(int) { return static_cast<int>(kit::backend::selected().now_ms() & 0x7FFFFFFF); }

int WaitTimer(int ms) {
    if (ms <= 0) return 0;
    const kit::backend::Operations& backend = kit::backend::selected();
    if (ms <= message_wait_threshold_ms || !state().running) {
        backend.sleep_ms(ms);
        return 0;
    }
    // A close is noted along the way but does not shorten the wait.
    const int64_t end = backend.now_ms() + ms;
    for (int64_t now = backend.now_ms(); now < end; now = backend.now_ms()) {
        backend.sleep_ms(static_cast<int>(std::min<int64_t>(end - now, message_wait_threshold_ms)));
        kit::core::handle_messages();
    }
    return 0;
}
