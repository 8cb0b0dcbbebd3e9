// Loop side files: a short text file beside a sound ("se/bgm0.wav" has
// "se/bgm0_loop.txt") that names the sound's loop start and end in samples.
// LoadSoundMem looks for one at every load and, when it holds valid points,
// sets the sound's loop area with them (kit::set_sound_loop_area, which
// scales the points to the device rate, clamps the end to the sound and
// refuses an area left empty).
//
// Name. The sound's full path as it was spelled (made absolute against the
// current directory, in the archive layer's full-path form, but with each
// component in the case the system and the caller wrote it:
// arc::convert_full_path_spelled), cut at its last "." (wherever it lies,
// also in a directory name), then "_loop.txt"; a path without any "." gets
// "_loop.txt" appended whole. So the side file, and the archive it is read
// from, are looked for on disk by the sound's own spelling first, as the
// sound is: a case twin of a folder on the way never stands in for it.
//
// Text. Its layout and grammar are in kit/sound/loop_text.h.
//
// Failures are silent: no side file, a short or misshapen one
// leaves the sound as it was. The one message is the kit's log line
// "File Load : Memory Alloc Error : <path>" when the read block cannot be
// allocated.
//
// Threads: the thread that loads the sound (the main thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/sound/loop_text.h"

namespace kit {

// The side file's name for a sound's (spelled) full path: cut at the last
// ".", then "_loop.txt".
std::u16string loop_file_name(std::u16string_view full_path);

// The side file's name for a sound's path as given to LoadSoundMem (UTF-8,
// relative to the current directory or absolute). Empty when the path is
// not valid UTF-8, cannot be made absolute, or the name would exceed the
// archive layer's full-path bound (1535 units); no side file is then looked
// for.
std::u16string loop_file_path(const char* sound_path);

// Reads the side file of the sound at sound_path through the kit's file
// source (kit/file_source.h), so through the installed stream-function
// table: Open(name, 0, 1, 0), Seek to the end, Tell, Seek to the start, one
// Read into a block from KitAlloc, Close; the block is released before this
// returns. The Read takes the whole file, or its first
// loop_file_examined_bytes (959) when it is longer: no later byte can reach
// the examined units, and a huge or damaged file then costs no more memory
// than that. The points, or nothing (silently) when there is no valid file.
std::optional<LoopPoints> read_loop_side_file(const char* sound_path);

}  // namespace kit
