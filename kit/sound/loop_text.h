// The text of loop side files (kit/sound/loop_file.h): its layout and its
// grammar, applied to bytes already read.
//
// Layout. FF FE: UTF-16LE text from byte 2; FE FF: UTF-16BE from byte 2;
// EF BB BF: UTF-8 from byte 3; anything else: code page 932 from byte 0. A
// file under 3 bytes is ignored. The text ends at the end of the data or at
// its first NUL, and only its first 239 UTF-16 units are examined. A
// character that does not decode in its code page reads as U+FFFD, which the
// grammar passes over like any other non-digit.
//
// Grammar, on those units, keywords exact and case-sensitive:
//  1. the first "L" of the text must begin "LOOPSTART";
//  2. after it, find the next "=";
//  3. pass over every non-digit until a digit comes;
//  4. read the run of digits: the loop start. One character must follow the
//     run; it ends the number and is passed over;
//  5. from the character after it: stay on an "L" or the end, else move on to
//     the next "L" or the end;
//  6. there the text must go on with "LOOPEND" (the next number is the end)
//     or "LOOPLENGTH" (the next number is a length: end = start + length);
//  7. after the keyword, the next "=", the non-digits, then the digits (this
//     run may end the text);
//  8. the points hold only when start < end.
// Values are computed in 64 bits; a number, or a start + length, above
// 2147483647 makes the file ignored, so nothing ever wraps. A minus sign is
// passed over like any non-digit, so "-100" reads as 100.
//
// Pure functions over the bytes given: no file, no SDL, no shared state
// (code pages convert through the platform's ConvString); any thread. The
// fuzz build compiles them alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

// A sound's loop area in samples of the file as loaded; start < end, both
// within 0 .. 2147483647.
struct LoopPoints {
    int64_t start = 0;
    int64_t end = 0;
};

// UTF-16 units of a side file's text that are examined; the rest is ignored.
constexpr std::size_t loop_text_units = 239;

// The most bytes of a side file that can reach the examined units: at most
// loop_text_units characters of at most four bytes each, after a signature
// of at most three bytes. No later byte can change the result.
constexpr std::size_t loop_file_examined_bytes = 3 + loop_text_units * 4;

// Applies the grammar to text (its units as they are: the caller has cut it
// at a NUL and to loop_text_units). The points, or nothing when the text
// does not follow the grammar.
std::optional<LoopPoints> parse_loop_text(std::u16string_view text);

// Decodes a whole side file's bytes (size bytes at bytes) by the layout and
// applies the grammar. The points, or nothing.
std::optional<LoopPoints> parse_loop_file(const uint8_t* bytes, std::size_t size);

}  // namespace kit
