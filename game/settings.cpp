// The settings and their file; see parts.h for the contract.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/parts.h"

std::int8_t kara = 1;
std::int8_t made = 1;
std::int8_t kaisu = 0;
std::int8_t hiku_flag = 0;
std::int8_t zero_ijou = 1;

namespace {

// The name on disk is UTF-8, in the current directory.
constexpr const char* settings_file_name = "設定.ini";
constexpr int line_buffer_size = 1024;

struct Setting {
    std::int8_t* value;
    int low;
    int high;
    std::int8_t fallback;
};

const Setting settings[] = {
    {&kara, 1, 25, 1}, {&made, 1, 25, 1}, {&kaisu, 1, 15, 3}, {&hiku_flag, 0, 1, 0}, {&zero_ijou, 0, 1, 1},
};

// The leading integer of a line as atoi reads it (blanks, a sign, digits),
// kept to its low 8 bits. A number beyond 64 bits saturates instead of
// being undefined; a line without a number reads as 0.
std::int8_t read_low_byte(const char* line) {
    const long long number = std::strtoll(line, nullptr, 10);
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(number & 0xFF));
}

}  // namespace

void file_load() {
    std::FILE* file = std::fopen(settings_file_name, "r");
    if (file == nullptr) {
        file_save();
    } else {
        char buffer[line_buffer_size];
        // A file without any line counts as a missing one: the start values stay.
        if (std::fgets(buffer, line_buffer_size, file) != nullptr) {
            char next[line_buffer_size];
            bool first = true;
            for (const Setting& setting : settings) {
                // A line missing at the end repeats the one before it.
                if (!first && std::fgets(next, line_buffer_size, file) != nullptr) {
                    std::strcpy(buffer, next);
                }
                first = false;
                *setting.value = read_low_byte(buffer);
            }
        }
        std::fclose(file);
    }
    for (const Setting& setting : settings) {
        if (*setting.value < setting.low || *setting.value > setting.high) {
            *setting.value = setting.fallback;
        }
    }
}

void file_save() {}
