// The whole set of generated files, as the stage folder holds them: the
// thirteen sounds under se/ with the loop side files of the two looping
// pieces, the seven pictures under image/, and a sample "設定.ini".
//
// make_resource_files is deterministic: the same bytes on every run with the
// same toolchain. It needs the kit's font for the pictures and fails without
// it. write_resource_files writes a set under a folder, making se/ and
// image/ as needed. One thread (the kit's glyph cache).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace resgen {

struct ResourceFile {
    std::string path;  // relative, "/"-separated, e.g. "se/se0.wav"
    std::vector<std::uint8_t> bytes;
};

// The five lines of the sample settings file: digit counts 1 and 3, three
// rows, no subtraction, totals never below zero.
extern const char sample_settings[];
extern const char settings_file_name[];

// Every file, sounds first in load order, then pictures in load order, then
// the settings file. Empty optional, with the reason in why, when a
// picture cannot be drawn or encoded.
std::optional<std::vector<ResourceFile>> make_resource_files(std::string& why);

// Writes files under folder. False, with the reason in why, on the first
// file that cannot be written.
bool write_resource_files(const std::filesystem::path& folder, const std::vector<ResourceFile>& files,
                          std::string& why);

}  // namespace resgen
