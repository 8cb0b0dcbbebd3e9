// How many file descriptors the process holds: for the tests that check that
// reading out of an archive opens nothing of its own and leaves nothing open.
#pragma once

#include <cstddef>
#include <filesystem>

namespace arc::test {

// The descriptors open in this process (the count's own listing of
// /proc/self/fd included, the same every time).
inline std::size_t open_descriptors() {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;
}

}  // namespace arc::test
