/*
 * Tracks one process-wide limit and the bytes charged against it. charge adds bytes only when they
 * fit in available(). release subtracts but never goes below zero, release_all zeroes the count,
 * and refusal phrases the limit for a message.
 */
#include "kit/resource_budget.h"

namespace kit::budget {
namespace {

struct Budget {
    int64_t limit = default_limit;
    int64_t used = 0;
};

Budget& budget() {
    static Budget instance;
    return instance;
}

}  // namespace

// Gives 0, never a negative number, when used has reached or passed the limit, as after the test
// hook lowers it.
int64_t available() { return budget().used < budget().limit ? budget().limit - budget().used : 0; }

bool charge(int64_t bytes) {
    if (bytes < 0 || bytes > available()) return false;
    budget().used += bytes;
    return true;
}

void release(int64_t bytes) { budget().used = bytes < budget().used ? budget().used - bytes : 0; }

void release_all() { budget().used = 0; }

std::string refusal() {
    constexpr int64_t mebibyte = int64_t{1} << 20;
    const int64_t limit = budget().limit;
    const std::string amount =
        limit % mebibyte == 0 ? std::to_string(limit / mebibyte) + " MiB" : std::to_string(limit) + " bytes";
    return "over the budget of " + amount + " for decoded pictures and sounds";
}

}  // namespace kit::budget

namespace kit::test {

void set_resource_budget(int64_t bytes) { budget::budget().limit = bytes; }

}  // namespace kit::test
