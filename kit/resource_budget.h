// The budget for decoded resources: the memory that every picture and
// sound the program has loaded takes, together.
//
// Each resource is bounded alone (kit/draw/png_codec.h, kit/sound/sound.cpp)
// and by the bytes of its file; the budget bounds what many of them can make
// the kit spend together. A loader checks what is available before it takes
// the memory, and a load that would pass it is refused; what it then holds
// is charged. A graph gives its charge back when deleted, and Kit_End gives
// back everything.
//
// Threads: the main thread (the loaders), like the kit.
#pragma once

#include <cstdint>
#include <string>

namespace kit::budget {

constexpr int64_t default_limit = int64_t{512} << 20;

// The bytes that may still be charged.
int64_t available();

// Charges bytes (not negative) and returns true, or returns false and
// charges nothing when they would pass the limit.
bool charge(int64_t bytes);

// Gives back bytes charged before.
void release(int64_t bytes);

// Gives back every charge (Kit_End: no decoded resource is left).
void release_all();

// Why a load was refused, for the problem line it reports: "over the
// budget of 512 MiB for decoded pictures and sounds".
std::string refusal();

}  // namespace kit::budget

namespace kit::test {

// Sets the budget's limit in bytes (default_limit until then), so that a
// test can exhaust it with a few small loads. For tests only.
void set_resource_budget(int64_t bytes);

}  // namespace kit::test
