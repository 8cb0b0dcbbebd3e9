// What the drill's benchmarks share: the drill's globals put back as at
// program start, and the drill's resources loaded with a check that none is
// missing. A benchmark enters its run folder with support::InFolder.
//
// The drill keeps its state in plain globals that a real process starts with
// once; a benchmark starts the drill many times in one process, so it puts
// them back before every start (a stale graph handle in `amariga` would
// otherwise free a picture of the next kit session).
// Main thread only, like the drill.
#pragma once

#include <initializer_list>

#include "game/drill.h"
#include "game/head_dress.h"
#include "kit/api/kit.h"

namespace drill_bench {

inline void fresh_globals() {
    gamemode = 10;
    amariga = 0;
    flame = 0;
    timebase = 0;
    keisansita_kaisu = 0;
    shokika29(kotae);
    shokika29(keta);
    shokika29(kotae_hyouji);
    shokika29(nyuuryoku);
}

// Whether every resource of the drill's latest load got a handle (the
// globals keep the handles after Kit_End).
inline bool all_loaded() {
    bool all = mondai != -1;
    for (const int handle : se) all = all && handle != -1;
    for (const int handle : bgm) all = all && handle != -1;
    for (const int slot : {0, 1, 2, 3, 4, 5, 9}) all = all && gazou[slot] != -1;
    return all;
}

// The drill's resources loaded as WinMain loads them; false when one of them
// is missing.
inline bool load_like_the_drill() {
    load_resources();
    return all_loaded();
}

}  // namespace drill_bench
