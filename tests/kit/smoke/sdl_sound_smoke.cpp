// The sdl backend's audio device on SDL's disk driver, which writes what the
// device plays to a file:
// - lost and back: a looping sound reaches the device through the mixer
//   that the kit hands to the backend; a device that goes away under the
//   program is told in one line, and opened again within a few seconds, the
//   sound going on in it, which a second line tells;
// - missing at the start: a device that cannot open at the start (its file
//   in a folder not there yet) is told in one line; once it can open, it
//   does within a few seconds, with the sound the drill started meanwhile,
//   and a second line tells that the sound is back.
// Run under xvfb-run by ctest (the sdl backend needs a display); exits 0 on
// success, else the failed step.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/api/backend.h"
#include "kit/api/kit.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"
#include "tools/wav.h"

namespace {

int failed(const char* step) {
    std::fprintf(stderr, "sdl sound smoke: %s\n", step);
    return 1;
}

// A 440 Hz square wave of a tenth of a second, loud enough that no sample
// of its mix is 0.
std::vector<std::uint8_t> beep() {
    constexpr int rate = 44100;
    std::vector<std::int16_t> samples(rate / 10);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i * 440 / rate) % 2 == 0 ? 8000 : -8000;
    return resgen::encode_wav(samples, rate);
}

// Whether the device's file holds any sound (a sample that is not 0).
bool file_has_sound(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] != 0 || bytes[i + 1] != 0) return true;
    }
    return false;
}

// The id of the device that plays; 0 when none does. SDL numbers its open
// devices from 1 up.
SDL_AudioDeviceID playing_device() {
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) return id;
    }
    return 0;
}

// Runs frames until done() holds; false after seconds.
template <typename Done>
bool frames_until(Done done, double seconds) {
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
    while (!done()) {
        if (SDL_GetTicks64() > deadline) return false;
        if (ScreenFlip() != 0 || ProcessMessage() != 0) return false;
    }
    return true;
}

void remove_device(SDL_AudioDeviceID id) {
    SDL_Event event{};
    event.type = SDL_AUDIODEVICEREMOVED;
    event.adevice.which = id;
    event.adevice.iscapture = 0;
    SDL_PushEvent(&event);
}

// Whether lines are exactly first (as the start of a line) and then the line
// that says the sound is back.
bool first_then_back(const std::vector<std::string>& lines, const char* first) {
    return lines.size() == 2 && lines[0].find(first) == 0 && lines[1] == "the sound is back";
}

// Each scenario: null on success, else the failed step.
const char* lost_and_back(const std::string& sound_path, const std::string& device_file) {
    setenv("SDL_DISKAUDIOFILE", device_file.c_str(), 1);
    platform::test::ProblemRecorder problems;
    if (Kit_Init() != 0) return "Kit_Init";
    const int sound = LoadSoundMem(sound_path.c_str(), 1, -1);
    if (sound == -1 || PlaySoundMem(sound, KIT_PLAYTYPE_LOOP, TRUE) != 0) return "the beep does not play";
    if (!frames_until([&] { return file_has_sound(device_file); }, 5)) return "no sound reached the device";

    const SDL_AudioDeviceID device = playing_device();
    if (device == 0) return "no device plays";
    remove_device(device);
    if (ProcessMessage() != 0) return "the frame after the device went away";
    if (problems.lines().size() != 1 || problems.lines()[0].find("the sound device is gone") != 0) {
        return "not one line that says the sound device is gone";
    }
    if (playing_device() != 0) return "a device plays right after the loss";
    // Opened anew, the device's file starts empty: any sound in it is
    // mixed after the loss.
    if (!frames_until([] { return playing_device() != 0; }, 5)) return "the device was not opened again";
    if (!frames_until([&] { return file_has_sound(device_file); }, 5)) return "no sound after the reopen";
    if (!first_then_back(problems.lines(), "the sound device is gone"))
        return "not the loss's line, then the back line";
    if (Kit_End() != 0) return "Kit_End";
    return nullptr;
}

const char* missing_at_start(const support::TempFolder& folder, const std::string& sound_path) {
    const std::filesystem::path later = folder.path() / "later";
    const std::string device_file = (later / "device.raw").string();
    setenv("SDL_DISKAUDIOFILE", device_file.c_str(), 1);
    platform::test::ProblemRecorder problems;
    if (Kit_Init() != 0) return "Kit_Init";
    if (problems.lines().size() != 1 || problems.lines()[0].find("no sound device (") != 0) {
        return "not one line that says there is no sound device";
    }
    const int sound = LoadSoundMem(sound_path.c_str(), 1, -1);
    if (sound == -1 || PlaySoundMem(sound, KIT_PLAYTYPE_LOOP, TRUE) != 0) return "the beep does not play";
    if (frames_until([] { return playing_device() != 0; }, 1.5)) return "a device plays without its folder";
    std::filesystem::create_directory(later);
    if (!frames_until([] { return playing_device() != 0; }, 5)) return "the device was not opened once it could be";
    if (!frames_until([&] { return file_has_sound(device_file); }, 5)) return "no sound in the device found late";
    if (!first_then_back(problems.lines(), "no sound device (")) return "not the start's line, then the back line";
    if (Kit_End() != 0) return "Kit_End";
    return nullptr;
}

}  // namespace

int main() {
    support::TempFolder folder;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::vector<std::uint8_t> wav = beep();
    folder.write("beep.wav", std::string(wav.begin(), wav.end()));
    const std::string sound_path = (folder.path() / "beep.wav").string();

    if (kit::select_backend("sdl") != 0) return failed("select_backend");
    if (const char* step = lost_and_back(sound_path, (folder.path() / "device.raw").string())) return failed(step);
    if (const char* step = missing_at_start(folder, sound_path)) return failed(step);
    std::puts("sdl sound smoke: ok");
    return 0;
}
