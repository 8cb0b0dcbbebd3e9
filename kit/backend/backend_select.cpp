/*
 * Keeps the backend chosen by name in a file-scope pointer, which select_backend sets and
 * selected() reads, falling back to sdl when nothing was chosen.
 */
#include <cstring>

#include "kit/api/backend.h"
#include "kit/backend/interface.h"
#include "kit/core.h"

namespace kit {
namespace {

const backend::Operations* chosen = nullptr;

}  // namespace

int select_backend(const char* name) {
    // A null or unknown name, or a call while the kit runs, returns -1 and leaves the choice as it
    // was.
    if (!name || core::state().running) return -1;
    if (std::strcmp(name, "sdl") == 0) {
        chosen = &backend::sdl_backend();
    } else if (std::strcmp(name, "headless") == 0) {
        chosen = &backend::headless_backend();
    } else {
        return -1;
    }
    return 0;
}

const char* selected_backend() { return backend::selected().name; }

namespace backend {

const Operations& selected() { return chosen ? *chosen : sdl_backend(); }

}  // namespace backend
}  // namespace kit
