// What the drill's benchmarks share: running in a folder, the drill's globals
// put back as at program start, and the drill's resources loaded as WinMain
// loads them.
//
// The drill keeps its state in plain globals that a real process starts with
// once; a benchmark starts the drill many times in one process, so it puts
// them back before every start (a stale graph handle in `amariga` would
// otherwise free a picture of the next kit session).
// Main thread only, like the drill.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "game/head_dress.h"
#include "game/nyuuryoku_test.h"
#include "kit/kit.h"

namespace drill_bench {

// Makes `folder` the current directory until the end of the scope.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder, error_);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    bool ok() const { return !error_; }

private:
    std::filesystem::path previous_;
    std::error_code error_;
};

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

// The thirteen sounds, the seven pictures and the problem sheet, by the
// paths and in the order WinMain uses. False when a resource is missing.
inline bool load_like_the_drill() {
    bool all = true;
    auto sound = [&all](const std::string& path) {
        const int handle = LoadSoundMem(path.c_str(), 3, -1);
        all = all && handle != -1;
        return handle;
    };
    auto picture = [&all](const char* path) {
        const int handle = LoadGraph(path, FALSE);
        all = all && handle != -1;
        return handle;
    };
    for (int i = 0; i < 10; ++i) se[i] = sound("se/se" + std::to_string(i) + ".wav");
    bgm[0] = sound("se/velbrook.wav");
    bgm[1] = sound("se/bgm1.wav");
    bgm[2] = sound("se/bgm0.wav");
    gazou[0] = picture("image/x.png");
    gazou[1] = picture("image/o.png");
    gazou[2] = picture("image/arror.png");
    gazou[3] = picture("image/kaasoru.png");
    gazou[9] = picture("image/kelmora.png");
    gazou[4] = picture("image/setumei.png");
    mondai = MakeScreen(800, 600, TRUE);
    gazou[5] = picture("image/alt_f4.png");
    return all && mondai != -1;
}

}  // namespace drill_bench
