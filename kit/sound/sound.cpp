// Sounds: loading (WAV by SDL, converted to the output format), the play
// buffers, the loop area, and the mix that the audio thread pulls.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "kit/backend/interface.h"
#include "kit/core.h"
#include "kit/file_source.h"
#include "kit/resource_budget.h"
#include "kit/sound/loop_area.h"
#include "kit/sound/loop_file.h"
#include "kit/sound/mixer.h"
#include "kit/sound/store.h"

namespace kit {
namespace {

// Sound handles count up from here, apart from the graph handles.
constexpr int first_sound_handle = 0x20001;
constexpr int max_play_buffers = 16;
// Conversion to the output format may make a sound at most this many times
// its file's size. A real sound grows far less (8-bit mono at 8 kHz to
// 16-bit stereo at 48 kHz: 24 times; 4-bit ADPCM the same: 48), while a
// small file that declares a rate of a few hertz would grow by the ratio of
// the rates, to gigabytes.
constexpr int64_t max_conversion_growth = 128;

struct Sound {
    mixer::SoundData data;
    int source_rate = 0;
    std::vector<mixer::Voice> voices;
    size_t next_buffer = 0;
};

struct SoundStore {
    backend::AudioFormat format;
    std::map<int, Sound> sounds;
    int next_handle = first_sound_handle;
    std::vector<int32_t> scratch;
};

SoundStore& store() {
    static SoundStore instance;
    return instance;
}

// Holds the audio thread off for as long as it lives.
class AudioLock {
public:
    AudioLock() : backend_(core::state().backend) {
        if (backend_) backend_->lock_audio();
    }
    ~AudioLock() {
        if (backend_) backend_->unlock_audio();
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    const backend::Operations* backend_;
};

struct WavFreer {
    void operator()(Uint8* buffer) const { SDL_FreeWAV(buffer); }
};

struct StreamFreer {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

// SDL's general conversion, for the formats convert_s16 does not take.
bool convert_by_sdl(const SDL_AudioSpec& spec, const Uint8* raw, int64_t source_bytes,
                    const backend::AudioFormat& format, mixer::SoundData& data) {
    std::unique_ptr<SDL_AudioStream, StreamFreer> stream(SDL_NewAudioStream(
        spec.format, spec.channels, spec.freq, AUDIO_S16SYS, static_cast<Uint8>(format.channels), format.frequency));
    if (!stream) return false;
    if (SDL_AudioStreamPut(stream.get(), raw, static_cast<int>(source_bytes)) != 0 ||
        SDL_AudioStreamFlush(stream.get()) != 0) {
        return false;
    }
    const int available = SDL_AudioStreamAvailable(stream.get());
    data.channels = format.channels;
    data.samples.resize(static_cast<size_t>(available) / sizeof(int16_t));
    const int got = SDL_AudioStreamGet(stream.get(), data.samples.data(), available);
    if (got < 0) return false;
    data.frames = got / static_cast<int>(sizeof(int16_t)) / format.channels;
    data.samples.resize(static_cast<size_t>(data.frames) * format.channels);
    return true;
}

// Decodes a WAV file held in memory and converts it to the output format.
// 16-bit PCM (the drill's sounds) takes the kit's own one-pass conversion;
// anything else SDL's. The converted size is bounded by the file's size and
// checked against the resource budget before it is taken, then charged;
// Kit_End gives it back. false, with the reason in why, when the file does
// not become a sound.
bool decode_wav(const std::vector<uint8_t>& bytes, const backend::AudioFormat& format, Sound& sound, std::string& why) {
    const auto fail = [&why](std::string reason) {
        why = std::move(reason);
        return false;
    };
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return fail(std::string("unsupported sound: ") + SDL_GetError());
    SDL_AudioSpec spec;
    Uint8* raw = nullptr;
    Uint32 raw_length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &raw, &raw_length)) {
        return fail(std::string("unsupported sound: ") + SDL_GetError());
    }
    std::unique_ptr<Uint8, WavFreer> wav(raw);
    if (spec.freq <= 0 || spec.channels == 0) return fail("unsupported sound: no rate or no channel");
    const int64_t frame_bytes = int64_t{SDL_AUDIO_BITSIZE(spec.format) / 8} * spec.channels;
    const int64_t source_frames = frame_bytes > 0 ? raw_length / frame_bytes : 0;
    const int64_t expected = (source_frames * format.frequency / spec.freq + 1) * 2 * format.channels;
    if (expected > max_conversion_growth * static_cast<int64_t>(bytes.size())) {  // growth bound
        return fail("unsupported sound: at " + std::to_string(spec.freq) + " Hz it would grow more than " +
                    std::to_string(max_conversion_growth) + " times in conversion");
    }
    if (expected > budget::available()) return fail(budget::refusal());
    // convert_s16 refuses channel counts other than 1 and 2; SDL takes those.
    bool converted = false;
    if (spec.format == AUDIO_S16LSB) {
        converted = mixer::convert_s16(raw, source_frames, spec.channels, spec.freq, format.channels, format.frequency,
                                       sound.data);
    }
    if (!converted) converted = convert_by_sdl(spec, raw, source_frames * frame_bytes, format, sound.data);
    // The charge follows the converted size, which SDL's conversion may put
    // a few frames either side of the expected one.
    if (!converted) return fail("unsupported sound: its format cannot be converted");
    if (!budget::charge(static_cast<int64_t>(sound.data.samples.size() * sizeof(int16_t)))) {
        return fail(budget::refusal());
    }
    sound.source_rate = spec.freq;
    return true;
}

Sound* find_sound(int handle) {
    auto found = store().sounds.find(handle);
    return found == store().sounds.end() ? nullptr : &found->second;
}

void record(int handle, int buffer, int type, headless::SoundAction action) {
    if (const headless::Observer* observer = headless::observer()) observer->sound(handle, buffer, type, action);
}

}  // namespace

void sound_start(const backend::AudioFormat& format) {
    {
        AudioLock lock;
        store().format = format;
        store().sounds.clear();
        store().next_handle = first_sound_handle;
    }
    if (const backend::Operations* backend = core::state().backend) backend->set_mixer(sound_mix);
}

void sound_shutdown() {
    if (const backend::Operations* backend = core::state().backend) backend->set_mixer(nullptr);
    AudioLock lock;
    store().sounds.clear();
}

void sound_mix(int16_t* out, int frames) {
    SoundStore& s = store();
    const int count = frames * s.format.channels;
    s.scratch.assign(static_cast<size_t>(count), 0);
    for (auto& [handle, sound] : s.sounds) {
        for (mixer::Voice& voice : sound.voices) mixer::mix_voice(sound.data, voice, s.scratch.data(), frames);
    }
    mixer::clamp_to_s16(s.scratch.data(), out, count);
}

int set_sound_loop_area(int handle, int64_t start, int64_t end) {
    if (!core::state().running || start < 0) return -1;
    AudioLock lock;
    Sound* sound = find_sound(handle);
    if (!sound || sound->source_rate <= 0) return -1;
    const int rate = store().format.frequency;
    const int64_t scaled_start = start * rate / sound->source_rate;
    const int64_t scaled_end = std::min(end * rate / sound->source_rate, sound->data.frames);
    if (scaled_start >= scaled_end) return -1;
    sound->data.loop_start = scaled_start;
    sound->data.loop_end = scaled_end;
    return 0;
}

}  // namespace kit

int LoadSoundMem(const char* path, int buffer_num, int) {
    if (!kit::core::state().running) return -1;
    // The side file's block is released before the sound itself is read.
    const std::optional<kit::LoopPoints> loop = kit::read_loop_side_file(path);
    std::vector<uint8_t> bytes;
    const kit::ReadResult read = kit::read_whole_file(path, bytes);
    if (read != kit::ReadResult::read) {
        kit::report_not_loaded(path, read);
        return -1;
    }
    kit::Sound sound;
    std::string why;
    if (!kit::decode_wav(bytes, kit::store().format, sound, why)) {
        kit::report_not_decoded(path, why);
        return -1;
    }
    sound.voices.resize(static_cast<size_t>(std::clamp(buffer_num, 1, kit::max_play_buffers)));
    int handle;
    {
        kit::AudioLock lock;
        handle = kit::store().next_handle++;
        kit::store().sounds.emplace(handle, std::move(sound));
    }
    if (loop) kit::set_sound_loop_area(handle, loop->start, loop->end);
    return handle;
}

// The from-the-top flag is not needed: every play starts from the top.
int PlaySoundMem(int handle, int play_type, int) {
    if (!kit::core::state().running) return -1;
    if (play_type != KIT_PLAYTYPE_BACK && play_type != KIT_PLAYTYPE_LOOP) return -1;
    int buffer;
    {
        kit::AudioLock lock;
        kit::Sound* sound = kit::find_sound(handle);
        if (!sound) return -1;
        buffer = static_cast<int>(sound->next_buffer);
        sound->next_buffer = (sound->next_buffer + 1) % sound->voices.size();
        sound->voices[static_cast<size_t>(buffer)] = {
            true, play_type == KIT_PLAYTYPE_LOOP ? kit::mixer::PlayType::loop : kit::mixer::PlayType::once, 0};
    }
    kit::record(handle, buffer, play_type, kit::headless::SoundAction::play);
    return 0;
}

int StopSoundMem(int handle) {
    if (!kit::core::state().running) return -1;
    {
        kit::AudioLock lock;
        kit::Sound* sound = kit::find_sound(handle);
        if (!sound) return -1;
        for (kit::mixer::Voice& voice : sound->voices) voice.active = false;
    }
    kit::record(handle, -1, 0, kit::headless::SoundAction::stop);
    return 0;
}
