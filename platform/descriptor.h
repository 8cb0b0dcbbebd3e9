// An owned POSIX file descriptor: the one holder closes it, whichever way
// the code that opened it leaves (an early return on a failed check
// included), so no branch has to remember to.
//
// Contract
// - Holds one descriptor or none (-1). Moved, never copied: the moved-from
//   holder keeps none. Closing a held descriptor on destruction or reset
//   ignores close's result, as nothing can be done about it then; a
//   descriptor whose close matters (one written to) is not kept here.
// - Not thread-safe on one holder; any thread.
#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

class Descriptor {
public:
    Descriptor() = default;
    // Takes over `descriptor` (-1 for none).
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // The descriptor, still owned here; -1 for none.
    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    // Closes the held descriptor, if any.
    void reset() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
};

}  // namespace platform
