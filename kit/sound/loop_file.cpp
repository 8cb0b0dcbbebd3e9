#include "kit/sound/loop_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "archive/full_path.h"
#include "archive/stream_table.h"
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

// Reads the start of the side file called name through the installed
// stream-function table and decodes it. Nothing when it cannot be opened or
// read, or does not follow the layout and grammar.
std::optional<LoopPoints> read_side_file(const std::u16string& name) {
    const tagSTREAMDATASHREDTYPE2W& table = StreamFunctionW;
    if (!table.Open || !table.Close || !table.Seek || !table.Tell || !table.Read) return std::nullopt;
    const std::uintptr_t handle = table.Open(name.c_str(), 0, 1, 0);
    if (handle == 0) return std::nullopt;
    std::unique_ptr<void, BlockFreer> block;
    std::size_t size = 0;
    if (table.Seek(handle, 0, 2) == 0) {
        const int64_t file_size = table.Tell(handle);
        // Bytes past loop_file_examined_bytes are never examined; reading only
        // those that can be keeps a huge or damaged file from costing its size
        // in memory.
        size = static_cast<std::size_t>(std::clamp<int64_t>(file_size, 0, loop_file_examined_bytes));
        if (size >= 3 && table.Seek(handle, 0, 0) == 0) {
            block.reset(KitAlloc(size, __FILE__, __LINE__));
            if (!block) {
                log_no_memory(name);
            } else if (table.Read(block.get(), static_cast<uint32_t>(size), 1, handle) != 1) {
                block.reset();
            }
        }
    }
    table.Close(handle);
    if (!block) return std::nullopt;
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
    std::array<char16_t, arc::full_path_units> full{};
    ARC_DIR_ConvertFullPath(wide->c_str(), full.data(), sizeof full);
    if (full[0] == 0) return {};
    std::u16string name = loop_file_name(full.data());
    if (name.size() >= arc::full_path_units) return {};  // a cut name would be another file's
    return name;
}

std::optional<LoopPoints> read_loop_side_file(const char* sound_path) {
    const std::u16string name = loop_file_path(sound_path);
    if (name.empty()) return std::nullopt;
    return read_side_file(name);
}

}  // namespace kit
