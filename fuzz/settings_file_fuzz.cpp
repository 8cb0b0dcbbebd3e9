// Property: reading any bytes as the settings file's text leaves each of the
// five settings in its range, and reads no byte beyond those given.
//
// Input: the file's bytes, given to the reader in a heap block of exactly
// their size, so a read past them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/parts.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool in_range(std::int8_t value, int low, int high) { return value >= low && value <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::unique_ptr<char[]> text(new char[size]);
    if (size != 0) std::memcpy(text.get(), data, size);
    read_settings_text(text.get(), size);
    check(in_range(kara, 1, 25));
    check(in_range(made, 1, 25));
    check(in_range(kaisu, 1, 15));
    check(in_range(hiku_flag, 0, 1));
    check(in_range(zero_ijou, 0, 1));
    return 0;
}
