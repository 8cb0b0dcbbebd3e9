// A small table of the entries used last, shared by threads behind one lock:
// the platform's kept folder listings and the folders it found closed.
//
// Contract
// - use_first finds the first entry that matches, marks it used and hands it
//   to the caller's function under the lock.
// - keep puts an entry in place of the one it replaces (same says which) or,
//   when the table is full, of the one used least recently.
// - At most `capacity` entries; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

template <typename Entry, std::size_t capacity>
class RecentTable {
public:
    // Calls use(entry) on the first entry for which matches(entry) holds;
    // false when none does.
    template <typename Matches, typename Use>
    bool use_first(Matches matches, Use use) {
        std::lock_guard lock(mutex_);
        for (Slot& slot : slots_) {
            if (!matches(slot.entry)) continue;
            slot.used = ++uses_;
            use(slot.entry);
            return true;
        }
        return false;
    }

    // Keeps entry, in place of the first entry e with same(e), else of the
    // one used least recently when the table is full.
    template <typename Same>
    void keep(Entry entry, Same same) {
        std::lock_guard lock(mutex_);
        auto slot = std::find_if(slots_.begin(), slots_.end(), [&same](const Slot& s) { return same(s.entry); });
        if (slot == slots_.end() && slots_.size() < capacity) {
            slots_.push_back({std::move(entry), ++uses_});
            return;
        }
        if (slot == slots_.end()) {
            slot = std::min_element(slots_.begin(), slots_.end(),
                                    [](const Slot& a, const Slot& b) { return a.used < b.used; });
        }
        *slot = {std::move(entry), ++uses_};
    }

private:
    struct Slot {
        Entry entry;
        std::uint64_t used;  // the table's use count when last used
    };
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::uint64_t uses_ = 0;
};

}  // namespace platform
