#include "platform/handles.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// A handle packs the slot, the kind and the slot's generation:
//   bits 0..31   (slot + 1) * 2 + kind   (never 0)
//   bits 32..62  the generation, which moves on each time the slot is freed
// so a handle kept past its close never matches the slot's next owner. Bit
// 63 stays clear, so no handle is the all-ones failure value of a search.
static_assert(sizeof(DWORD_PTR) == 8, "a handle holds the slot and its generation side by side");

// (Slots never reach 2^31: each live one holds an open file or a search.)
constexpr std::uint32_t last_generation = 0x7FFFFFFF;

struct Slot {
    void* record = nullptr;
    platform::HandleKind kind = platform::HandleKind::file;
    std::uint32_t generation = 0;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<std::size_t> free_slots;
};

// Never destroyed: a file closed by a static destructor of another module,
// or by a thread still running at exit, still finds the table.
Table& table() {
    static Table* const instance = new Table;
    return *instance;
}

DWORD_PTR handle_of(std::size_t slot, platform::HandleKind kind, std::uint32_t generation) {
    const auto low = static_cast<DWORD_PTR>((slot + 1) * 2 + (kind == platform::HandleKind::find ? 1 : 0));
    return static_cast<DWORD_PTR>(generation) << 32 | low;
}

Slot* slot_of(std::vector<Slot>& slots, platform::HandleKind kind, DWORD_PTR handle) {
    const DWORD_PTR low = handle & 0xFFFFFFFF;
    if (low < 2) return nullptr;
    const std::size_t index = low / 2 - 1;
    if (index >= slots.size()) return nullptr;
    Slot& slot = slots[index];
    // The kind bit is the caller's to forge: the slot's own kind decides.
    if (slot.record == nullptr || slot.kind != kind || handle_of(index, kind, slot.generation) != handle) {
        return nullptr;
    }
    return &slot;
}

}  // namespace

namespace platform {

DWORD_PTR register_handle(HandleKind kind, void* record) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::size_t index;
    if (t.free_slots.empty()) {
        index = t.slots.size();
        t.slots.emplace_back();
    } else {
        index = t.free_slots.back();
        t.free_slots.pop_back();
    }
    Slot& slot = t.slots[index];
    slot.record = record;
    slot.kind = kind;
    return handle_of(index, kind, slot.generation);
}

void* find_handle(HandleKind kind, DWORD_PTR handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const Slot* slot = slot_of(t.slots, kind, handle);
    return slot != nullptr ? slot->record : nullptr;
}

void* release_handle(HandleKind kind, DWORD_PTR handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Slot* slot = slot_of(t.slots, kind, handle);
    if (slot == nullptr) return nullptr;
    void* record = slot->record;
    slot->record = nullptr;
    // A slot whose generations are used up is retired rather than wrapped,
    // so no value a caller ever held can name a live record again.
    if (slot->generation == last_generation) return record;
    ++slot->generation;
    t.free_slots.push_back(static_cast<std::size_t>(slot - t.slots.data()));
    return record;
}

}  // namespace platform
