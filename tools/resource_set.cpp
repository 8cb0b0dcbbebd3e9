/*
 * Builds every generated file in memory, then writes that list to disk. make_resource_files checks
 * the font first. It then appends the sound effects and the music, with each looping piece
 * followed by its loop text, then the pictures and the settings file. The first picture that fails
 * stops the build, with its reason in why. write_resource_files writes each entry of that list
 * under a folder and stops at the first failure.
 */
#include "tools/resource_set.h"

#include <fstream>
#include <system_error>

#include "kit/draw/png_codec.h"
#include "kit/draw/raster.h"
#include "tools/pictures.h"
#include "tools/sounds.h"
#include "tools/synth.h"
#include "tools/wav.h"

namespace resgen {

const char sample_settings[] = "1\n3\n3\n0\n1\n";
const char settings_file_name[] = "設定.ini";

namespace {

std::vector<std::uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

void add_sounds(std::vector<ResourceFile>& files, const std::vector<SoundResource>& sounds) {
    for (const SoundResource& sound : sounds) {
        files.push_back({"se/" + sound.name, encode_wav(sound.samples, sample_rate)});
        if (sound.loop) {
            // Drops the extension from the last dot on, so "velbrook.wav" gives
            // "se/velbrook_loop.txt"; a name with no dot keeps its whole text, since rfind returns
            // npos.
            const std::string stem = sound.name.substr(0, sound.name.rfind('.'));
            files.push_back({"se/" + stem + "_loop.txt", text_bytes(loop_side_file_text(*sound.loop))});
        }
    }
}

}  // namespace

std::optional<std::vector<ResourceFile>> make_resource_files(std::string& why) {
    std::string reason;
    if (!kit::raster::font_available(reason)) {
        why = "the kit's font cannot be opened: " + reason;
        return std::nullopt;
    }
    std::vector<ResourceFile> files;
    add_sounds(files, make_sound_effects());
    add_sounds(files, make_music());
    for (const PictureResource& picture : make_pictures()) {
        std::optional<std::vector<std::uint8_t>> png = kit::encode_png(picture.image, picture.alpha, reason);
        if (!png) {
            why = picture.name + ": " + reason;
            return std::nullopt;
        }
        files.push_back({"image/" + picture.name, std::move(*png)});
    }
    files.push_back({settings_file_name, text_bytes(sample_settings)});
    return files;
}

bool write_resource_files(const std::filesystem::path& folder, const std::vector<ResourceFile>& files,
                          std::string& why) {
    for (const ResourceFile& file : files) {
        const std::filesystem::path path = folder / file.path;
        std::error_code code;
        // This also runs for the settings file at the top, whose parent is folder itself; a folder
        // that already exists is no error.
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            why = "cannot make " + path.parent_path().string() + ": " + code.message();
            return false;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        // Closing before the check lets a failure to open, write or flush show in the stream
        // state; files written before a failure stay on disk.
        out.close();
        if (!out) {
            why = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace resgen
