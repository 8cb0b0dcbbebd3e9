// The settings and the reading of their file's text; see parts.h for the
// contract. Nothing here touches the kit, so the reading can be fuzzed alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/parts.h"
#include "game/settings_rows.h"

std::int8_t kara = 1;
std::int8_t made = 1;
std::int8_t kaisu = 0;
std::int8_t hiku_flag = 0;
std::int8_t zero_ijou = 1;

namespace {

// Hands out the text's lines as fgets does with a buffer of
// settings_line_buffer bytes: up to and including the next '\n', at most
// settings_line_buffer - 1 bytes, a zero byte after them.
class Lines {
public:
    Lines(const char* text, std::size_t size) : text_(text), size_(size) {}

    // False, with line untouched, once no byte is left.
    bool next(char (&line)[settings_line_buffer]) {
        if (at_ >= size_) return false;
        std::size_t length = 0;
        while (length < settings_line_buffer - 1 && at_ < size_) {
            const char c = text_[at_++];
            line[length++] = c;
            if (c == '\n') break;
        }
        line[length] = '\0';
        return true;
    }

private:
    const char* text_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The leading integer of a line as atoi reads it (blanks, a sign, digits),
// kept to its low 8 bits. A number beyond 64 bits saturates instead of
// being undefined; a line without a number reads as 0.
std::int8_t read_low_byte(const char* line) {
    const long long number = std::strtoll(line, nullptr, 10);
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(number & 0xFF));
}

}  // namespace

void read_settings_text(const char* text, std::size_t size) {
    Lines lines(text, size);
    char buffer[settings_line_buffer];
    // A text without any line counts as a missing file: the start values stay.
    if (lines.next(buffer)) {
        char next[settings_line_buffer];
        bool first = true;
        for (const SettingRow& row : settings_rows) {
            // A line missing at the end repeats the one before it.
            if (!first && lines.next(next)) {
                std::strcpy(buffer, next);
            }
            first = false;
            *row.value = read_low_byte(buffer);
        }
    }
    for (const SettingRow& row : settings_rows) {
        if (*row.value < row.lowest || *row.value > row.highest) {
            *row.value = row.default_value;
        }
    }
}
