#include "kit/sound/loop_file.h"

#include <array>
#include <cstdint>
#include <memory>

#include "archive/full_path.h"
#include "kit/file_source.h"
#include "platform/conv_string.h"
#include "platform/log.h"
#include "platform/memory.h"

namespace kit {
namespace {

struct BlockFreer {
    void operator()(void* block) const { KitFree(block); }
};

void log_no_memory(const std::u16string& name) {
    const std::u16string line = u"File Load : Memory Alloc Error : " + name + u"\n";
    ErrorLogAddUTF16LE(line.c_str());
}

// Reads the start of the side file called name (the whole file, or the
// bytes that can be examined when it is longer) into a block from KitAlloc
// and decodes it. Nothing when it cannot be opened or read, or does not
// follow the layout and grammar.
std::optional<LoopPoints> read_side_file(const std::u16string& name) {
    std::unique_ptr<void, BlockFreer> block;
    std::size_t size = 0;
    const ReadResult read =
        read_file(name.c_str(), {loop_file_examined_bytes, PastBound::read_head}, [&block, &size](std::size_t wanted) {
            block.reset(KitAlloc(wanted, __FILE__, __LINE__));
            size = wanted;
            return static_cast<uint8_t*>(block.get());
        });
    if (read == ReadResult::no_memory) log_no_memory(name);
    if (read != ReadResult::read) return std::nullopt;
    return parse_loop_file(static_cast<const uint8_t*>(block.get()), size);
}

}  // namespace

std::u16string loop_file_name(std::u16string_view full_path) {
    std::u16string name(full_path.substr(0, full_path.rfind(u'.')));
    name += u"_loop.txt";
    return name;
}

std::u16string loop_file_path(const char* sound_path) {
    if (sound_path == nullptr) return {};
    const std::optional<std::u16string> wide = platform::utf16_from_utf8(sound_path);
    if (!wide || wide->empty()) return {};
    // The spelled full path: the upper-cased one would be resolved against
    // the disk with the case folded, and could name a case twin's file.
    std::array<char16_t, arc::full_path_units> full{};
    std::array<char16_t, arc::full_path_units> spelled{};
    arc::convert_full_path_spelled(wide->c_str(), full.data(), spelled.data());
    if (spelled[0] == 0) return {};
    std::u16string name = loop_file_name(spelled.data());
    if (name.size() >= arc::full_path_units) return {};  // a cut name would be another file's
    return name;
}

std::optional<LoopPoints> read_loop_side_file(const char* sound_path) {
    const std::u16string name = loop_file_path(sound_path);
    if (name.empty()) return std::nullopt;
    return read_side_file(name);
}

}  // namespace kit
