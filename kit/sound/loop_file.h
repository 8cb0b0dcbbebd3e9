// Loop side files: a short text file beside a sound ("se/bgm0.wav" has
// "se/bgm0_loop.txt") that names the sound's loop start and end in samples.
//
// Name. The sound's full path (made absolute against the current directory,
// in the archive layer's full-path form), cut at its last "." (wherever it
// lies, also in a directory name), then "_loop.txt"; a path without any "."
// gets "_loop.txt" appended whole.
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
// Failures are silent: no side file, a short or misshapen one
// leaves the sound as it was. The one message is the kit's log line
// "File Load : Memory Alloc Error : <path>" when the read block cannot be
// allocated.
//
// Threads: the thread that loads the sound (the main thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// Applies the grammar to text (its units as they are: the caller has cut it
// at a NUL and to loop_text_units). The points, or nothing when the text
// does not follow the grammar.
std::optional<LoopPoints> parse_loop_text(std::u16string_view text);

// Decodes a whole side file's bytes (size bytes at bytes) by the layout and
// applies the grammar. The points, or nothing.
std::optional<LoopPoints> parse_loop_file(const uint8_t* bytes, std::size_t size);

// The side file's name for a sound's full path: cut at the last ".", then
// "_loop.txt".
std::u16string loop_file_name(std::u16string_view full_path);

// The side file's name for a sound's path as given to LoadSoundMem (UTF-8,
// relative to the current directory or absolute). Empty when the path is
// not valid UTF-8, cannot be made absolute, or the name would exceed the
// archive layer's full-path bound (1535 units); no side file is then looked
// for.
std::u16string loop_file_path(const char* sound_path);

// Reads the side file of the sound at sound_path through the installed
// stream-function table: Open(name, 0, 1, 0), Seek to the end, Tell, Seek to
// the start, one Read into a block from KitAlloc, Close; the block is
// released before this returns. The Read takes the whole file, or its first
// 959 bytes when it is longer: no later byte can reach the examined units,
// and a huge or damaged file then costs no more memory than that. The
// points, or nothing (silently) when there is no valid file.
std::optional<LoopPoints> read_loop_side_file(const char* sound_path);

// Looks for the side file of the sound at sound_path, already loaded as
// sound_handle, reads it through the installed stream-function table and,
// when it is valid, sets the sound's loop area (kit::set_sound_loop_area,
// which scales the points to the device rate, clamps the end to the sound
// and refuses an area left empty). Silent on every failure.
void apply_loop_side_file(int sound_handle, const char* sound_path);

}  // namespace kit
