// Property: full-path conversion into the fixed 3072-byte buffer never writes
// outside it, always terminates it, and gives either the empty string (a
// refusal) or a well-formed full path: no "/", no a to z, no "." or ".."
// component, at most 1535 units.
//
// Input: the first byte chooses the current directory the conversion sees;
// the rest is the source path as UTF-16LE units (an odd last byte is
// dropped). A first byte of 0xFF passes a null source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/full_path.h"
#include "platform/instruments.h"

namespace {

const std::u16string& base_for(std::uint8_t selector) {
    static const std::u16string bases[] = {
        u"D:\\Work\\App",
        u"D:\\",
        u"Z:\\tmp\\game",
        u"\\\\server\\share",
        u"Z:\\" + std::u16string(1020, u'l'),
        u"Z:\\" + std::u16string(1100, u'x'),  // too long to read: refused
    };
    return bases[selector % (sizeof bases / sizeof bases[0])];
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    platform::test::set_reported_current_directory(base_for(data[0]).c_str());
    std::u16string source;
    for (size_t i = 1; i + 1 < size; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        source += unit;
    }

    constexpr size_t units = arc::full_path_bytes / sizeof(char16_t);
    // Exactly the buffer's size on the heap, so a write past it is caught.
    std::vector<char16_t> destination(units, u'#');
    ARC_DIR_ConvertFullPath(data[0] == 0xFF ? nullptr : source.c_str(), destination.data(), arc::full_path_bytes);

    size_t length = 0;
    while (length < units && destination[length] != 0) ++length;
    check(length < units);
    std::u16string result(destination.data(), length);
    for (char16_t c : result) check(c != u'/' && !(c >= u'a' && c <= u'z'));
    size_t start = 0;
    while (start <= result.size()) {
        size_t end = result.find(u'\\', start);
        if (end == std::u16string::npos) end = result.size();
        std::u16string component = result.substr(start, end - start);
        check(component != u"." && component != u"..");
        start = end + 1;
    }
    return 0;
}
