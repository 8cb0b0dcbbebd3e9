// Sounds: play-buffer rotation, stop, loop area, the mixer's loops, and what
// a sound file can make the kit spend.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/draw/png_codec.h"
#include "kit/resource_budget.h"
#include "kit/sound/loop_area.h"
#include "kit/sound/mixer.h"
#include "platform/instruments.h"
#include "platform/log.h"
#include "tests/support/temp_folder.h"

namespace {

using kit::headless::SoundAction;
using kit_test::HeadlessKit;

// Writes v little-endian, low byte first, as WAV fields are stored; put16 does the same for two
// bytes.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The test's own folder for the files it writes (one test a process).
const support::TempFolder& scratch() {
    // A function-local static, so every write_wav in the process writes into one folder created on
    // the first call.
    static const support::TempFolder folder;
    return folder;
}

// A mono PCM WAV file of frames samples at rate, 16-bit or 8-bit, written
// to the test's folder. Its path.
std::string write_wav(const std::string& name, int rate, int frames, int bits = 16) {
    std::vector<uint8_t> bytes;
    // Bytes per sample: 16 bits give 2 and 8 bits give 1.
    const uint32_t sample_bytes = static_cast<uint32_t>(bits / 8);
    const uint32_t data_bytes = static_cast<uint32_t>(frames) * sample_bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows it: 4 bytes of WAVE, a 24-byte fmt chunk and an 8-byte
    // data header make 36, plus the samples.
    put32(bytes, 36 + data_bytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, 1);  // mono
    put32(bytes, static_cast<uint32_t>(rate));
    // Byte rate and then block align, both for one channel.
    put32(bytes, static_cast<uint32_t>(rate) * sample_bytes);
    put16(bytes, static_cast<uint16_t>(sample_bytes));
    put16(bytes, static_cast<uint16_t>(bits));
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, data_bytes);
    for (int i = 0; i < frames; ++i) {
        if (bits == 16) {
            // 16-bit samples ramp 0, 100, ..., 9900 and repeat; 8-bit ones run 0..199.
            put16(bytes, static_cast<uint16_t>(i % 100 * 100));
        } else {
            bytes.push_back(static_cast<uint8_t>(i % 200));
        }
    }
    scratch().write(name, std::string(bytes.begin(), bytes.end()));
    return (scratch().path() / name).string();
}

using SoundTest = HeadlessKit;

TEST_F(SoundTest, PlaysTakeTheNextBufferInTurnAndStopStopsAll) {
    // Three play buffers: the four background plays take buffers 0, 1, 2 and 0, the loop play
    // takes 1, and the stop makes the sixth event.
    const int sound = LoadSoundMem(write_wav("rotation.wav", 44100, 4410).c_str(), 3, -1);
    ASSERT_NE(sound, -1);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(PlaySoundMem(sound, KIT_PLAYTYPE_BACK, TRUE), 0);
    ASSERT_EQ(PlaySoundMem(sound, KIT_PLAYTYPE_LOOP, TRUE), 0);
    ASSERT_EQ(StopSoundMem(sound), 0);
    const auto events = kit::headless::sounds();
    ASSERT_EQ(events.size(), 6u);
    const int buffers[] = {0, 1, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i].action, SoundAction::play);
        EXPECT_EQ(events[i].buffer, buffers[i]) << i;
        EXPECT_EQ(events[i].handle, sound);
        // All five plays share one clock value because no flip or wait runs between them; the next
        // test shows WaitTimer(20) moving it by 20.
        EXPECT_EQ(events[i].clock, 1'000'000);
    }
    EXPECT_EQ(events[3].type, KIT_PLAYTYPE_BACK);
    EXPECT_EQ(events[4].type, KIT_PLAYTYPE_LOOP);
    EXPECT_EQ(events[5].action, SoundAction::stop);
}

TEST_F(SoundTest, EventsCarryPassAndClock) {
    const int sound = LoadSoundMem(write_wav("clock.wav", 44100, 100).c_str(), 3, -1);
    ScreenFlip();
    WaitTimer(20);
    PlaySoundMem(sound, KIT_PLAYTYPE_BACK, TRUE);
    const auto events = kit::headless::sounds();
    ASSERT_EQ(events.size(), 1u);
    // The one ScreenFlip makes this event's pass 1.
    EXPECT_EQ(events[0].pass, 1);
    EXPECT_EQ(events[0].clock, 1'000'020);
}

TEST_F(SoundTest, PollersTakeOnlyTheNewEvents) {
    const int sound = LoadSoundMem(write_wav("poll.wav", 44100, 100).c_str(), 3, -1);
    // sound_count counts every event so far, and sounds_since(n) returns those after the first n.
    EXPECT_EQ(kit::headless::sound_count(), 0u);
    EXPECT_TRUE(kit::headless::sounds_since(0).empty());
    PlaySoundMem(sound, KIT_PLAYTYPE_BACK, TRUE);
    PlaySoundMem(sound, KIT_PLAYTYPE_LOOP, TRUE);
    StopSoundMem(sound);
    ASSERT_EQ(kit::headless::sound_count(), 3u);
    const auto tail = kit::headless::sounds_since(1);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].type, KIT_PLAYTYPE_LOOP);
    EXPECT_EQ(tail[1].action, SoundAction::stop);
    EXPECT_TRUE(kit::headless::sounds_since(3).empty());
    // A start past the end gives an empty list rather than an error.
    EXPECT_TRUE(kit::headless::sounds_since(99).empty());
}

TEST_F(SoundTest, MissingOrBadSoundsGiveMinusOneSayWhyAndPlayNothing) {
    // Problem lines are still recorded with the error log off.
    platform::set_error_log(platform::ErrorLog::off);  // as the drill has it
    platform::test::ProblemRecorder problems;
    EXPECT_EQ(LoadSoundMem("no/such/file.wav", 3, -1), -1);
    scratch().write("junk.wav", "RIFF not really");
    const std::string junk = (scratch().path() / "junk.wav").string();
    EXPECT_EQ(LoadSoundMem(junk.c_str(), 3, -1), -1);
    EXPECT_EQ(PlaySoundMem(-1, KIT_PLAYTYPE_BACK, TRUE), -1);
    EXPECT_EQ(StopSoundMem(-1), -1);
    EXPECT_TRUE(kit::headless::sounds().empty());
    const std::vector<std::string> lines = problems.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The folder line comes once, before the first missing line, and names the current folder.
    EXPECT_EQ(lines[0], "resources searched for in " + std::filesystem::current_path().string());
    EXPECT_EQ(lines[1], "no/such/file.wav: missing");
    // The file starts with RIFF but is no sound, so it is reported as unsupported rather than
    // missing.
    EXPECT_TRUE(lines[2].starts_with(junk + ": unsupported sound: ")) << lines[2];
}

// 12 KB that declare 1 Hz once became a gigabyte each at the device's rate;
// a real sound of a low rate still loads.
TEST_F(SoundTest, SoundThatWouldGrowBeyondBoundInConversionIsRefused) {
    platform::test::ProblemRecorder problems;
    // 6000 frames declared at 1 Hz would be multiplied 44100 times at the 44100 Hz output.
    const std::string one_hertz = write_wav("one_hertz.wav", 1, 6000);
    EXPECT_EQ(LoadSoundMem(one_hertz.c_str(), 3, -1), -1);
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{one_hertz + ": unsupported sound: at 1 Hz it would grow more than 128 "
                                                   "times in conversion"});
    EXPECT_NE(LoadSoundMem(write_wav("low.wav", 8000, 8000, 8).c_str(), 3, -1), -1) << "8-bit at 8 kHz";
    EXPECT_NE(LoadSoundMem(write_wav("slow.wav", 1000, 2000).c_str(), 3, -1), -1) << "16-bit at 1 kHz";
    // Still one line: both low-rate sounds loaded without a problem line.
    EXPECT_EQ(problems.lines().size(), 1u);
}

// 1000 frames at 44100 Hz become 4000 bytes of stereo, charged as 4004
// (one frame more) until converted.
TEST_F(SoundTest, SoundsAndPicturesShareOneBudgetThatKitEndGivesBack) {
    const std::string path = write_wav("budget.wav", 44100, 1000);
    // Each sound is charged 4004 bytes while it converts and keeps 4000, so two take 8000 and a
    // third, needing 4004, finds only 2000 left.
    kit::test::set_resource_budget(10000);
    platform::test::ProblemRecorder problems;
    EXPECT_NE(LoadSoundMem(path.c_str(), 3, -1), -1);
    EXPECT_NE(LoadSoundMem(path.c_str(), 3, -1), -1);
    EXPECT_EQ(LoadSoundMem(path.c_str(), 3, -1), -1);
    EXPECT_EQ(problems.lines(),
              std::vector<std::string>{path + ": over the budget of 10000 bytes for decoded pictures and sounds"});
    // 2000 bytes are left: a 32x32 picture (4096) does not fit, a 16x16 one does.
    for (const auto& [side, fits] : {std::pair{32, false}, std::pair{16, true}}) {
        const std::string picture = (scratch().path() / ("budget" + std::to_string(side) + ".png")).string();
        ASSERT_EQ(kit::write_png_file(picture, kit::raster::make_image(side, side, 0xFF102030)), 0);
        EXPECT_EQ(LoadGraph(picture.c_str(), FALSE) != -1, fits) << side;
    }
    // Kit_End frees the whole budget; after Kit_Init two sounds fit again.
    Kit_End();
    ASSERT_EQ(Kit_Init(), 0);
    EXPECT_NE(LoadSoundMem(path.c_str(), 3, -1), -1) << "Kit_End gave everything back";
    EXPECT_NE(LoadSoundMem(path.c_str(), 3, -1), -1);
}

TEST_F(SoundTest, LoopAreaIsScaledClampedAndChecked) {
    // 22050 Hz: the points double at the 44100 Hz output.
    const int sound = LoadSoundMem(write_wav("area.wav", 22050, 1000).c_str(), 3, -1);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(kit::set_sound_loop_area(sound, 100, 900), 0);
    // The end is clamped to the sound's length of 1000 frames.
    EXPECT_EQ(kit::set_sound_loop_area(sound, 100, 5000), 0) << "end clamped to the length";
    // After the clamp both points are 1000, so the area is empty.
    EXPECT_EQ(kit::set_sound_loop_area(sound, 1000, 5000), -1) << "empty after the clamp";
    EXPECT_EQ(kit::set_sound_loop_area(sound, 500, 500), -1);
    EXPECT_EQ(kit::set_sound_loop_area(sound, -1, 500), -1);
    EXPECT_EQ(kit::set_sound_loop_area(-1, 0, 500), -1);
}

// Sample i holds the value i, so the output shows which frame was played at each step.
kit::mixer::SoundData ramp(int frames) {
    kit::mixer::SoundData data;
    data.channels = 1;
    data.frames = frames;
    for (int i = 0; i < frames; ++i) data.samples.push_back(static_cast<int16_t>(i));
    return data;
}

std::vector<int32_t> play(const kit::mixer::SoundData& data, kit::mixer::PlayType type, int frames) {
    kit::mixer::Voice voice{true, type, 0};
    // The buffer starts at zero, so any frame the voice does not reach reads 0.
    std::vector<int32_t> out(static_cast<size_t>(frames), 0);
    kit::mixer::mix_voice(data, voice, out.data(), frames);
    return out;
}

TEST(Mixer, LoopRunsToTheLoopEndThenBackToTheLoopStart) {
    kit::mixer::SoundData data = ramp(10);
    data.loop_start = 2;
    data.loop_end = 5;
    // The loop end is exclusive: frames 0..4 play, then 2, 3, 4 repeat until the 10 frames are
    // filled.
    EXPECT_EQ(play(data, kit::mixer::PlayType::loop, 10), (std::vector<int32_t>{0, 1, 2, 3, 4, 2, 3, 4, 2, 3}));
}

TEST(Mixer, LoopWithoutAreaRepeatsWhole) {
    // Without a loop area the whole sound repeats: 0, 1, 2 and again.
    EXPECT_EQ(play(ramp(3), kit::mixer::PlayType::loop, 7), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
}

TEST(Mixer, OncePlaysToTheEndIgnoringTheArea) {
    kit::mixer::SoundData data = ramp(4);
    data.loop_start = 1;
    data.loop_end = 2;
    kit::mixer::Voice voice{true, kit::mixer::PlayType::once, 0};
    std::vector<int32_t> out(6, 0);
    kit::mixer::mix_voice(data, voice, out.data(), 6);
    // A once play ignores the area, stops after frame 3 and leaves the last two frames at 0.
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 2, 3, 0, 0}));
    EXPECT_FALSE(voice.active);
}

TEST(Mixer, EmptySoundEndsEvenWhenLooped) {
    kit::mixer::Voice voice{true, kit::mixer::PlayType::loop, 0};
    int32_t out[4] = {};
    // A sound of zero frames ends the voice even in loop mode.
    kit::mixer::mix_voice(ramp(0), voice, out, 4);
    EXPECT_FALSE(voice.active);
}

TEST(Mixer, SumIsClampedTo16Bits) {
    const int32_t mixed[] = {40000, -40000, 123};
    int16_t out[3];
    // Values outside 16 bits clamp to the nearest limit, and values inside pass unchanged.
    kit::mixer::clamp_to_s16(mixed, out, 3);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 123);
}

}  // namespace
