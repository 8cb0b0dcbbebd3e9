// Helpers shared by the generator's tests: the list of files it owes, and
// reading a folder of them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace resgen_test {

// Every file the generator writes, relative to its output folder.
inline const std::vector<std::string>& expected_files() {
    static const std::vector<std::string> files = {
        "se/se0.wav",        "se/se1.wav",           "se/se2.wav",      "se/se3.wav",        "se/se4.wav",
        "se/se5.wav",        "se/se6.wav",           "se/se7.wav",      "se/se8.wav",        "se/se9.wav",
        "se/velbrook.wav",   "se/velbrook_loop.txt", "se/bgm1.wav",     "se/bgm0.wav",       "se/bgm0_loop.txt",
        "image/x.png",       "image/o.png",          "image/arror.png", "image/kaasoru.png", "image/kelmora.png",
        "image/setumei.png", "image/alt_f4.png",     "設定.ini"};
    return files;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path stage_dir() { return KELMORA_STAGE_DIR; }

}  // namespace resgen_test
