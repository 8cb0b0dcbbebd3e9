#include "platform/handles.h"

#include <mutex>
#include <vector>

namespace {

struct Slot {
    void* record = nullptr;
    kit::HandleKind kind = kit::HandleKind::file;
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

// A handle is (slot + 1) * 2 plus the kind, so it is never 0 and never the
// all-ones failure value of a search.
DWORD_PTR handle_of(std::size_t slot, kit::HandleKind kind) {
    return static_cast<DWORD_PTR>((slot + 1) * 2 + (kind == kit::HandleKind::find ? 1 : 0));
}

Slot* slot_of(std::vector<Slot>& slots, kit::HandleKind kind, DWORD_PTR handle) {
    if (handle < 2 || handle_of(handle / 2 - 1, kind) != handle) return nullptr;
    const std::size_t index = handle / 2 - 1;
    if (index >= slots.size() || slots[index].record == nullptr || slots[index].kind != kind) {
        return nullptr;
    }
    return &slots[index];
}

}  // namespace

namespace kit {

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
    t.slots[index] = Slot{record, kind};
    return handle_of(index, kind);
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
    *slot = Slot{};
    t.free_slots.push_back(static_cast<std::size_t>(slot - t.slots.data()));
    return record;
}

}  // namespace kit
