// The generated sounds: the WAV layout byte for byte, and every stage file
// read back by SDL's decoder (the one the kit uses) and by the kit itself,
// with the length its place in the drill allows, silent at its ends, and
// the looping pieces seamless at their loop points.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/api/headless.h"
#include "kit/api/kit.h"
#include "tests/tools/resource_files.h"
#include "tools/sounds.h"
#include "tools/wav.h"

namespace {

TEST(Wav, HeaderAndSamplesByteForByte) {
    // The RIFF size is 42, which is 36 header bytes plus 3 samples of 2 bytes. 22050 is 0x5622 and
    // the byte rate is 44100, which is 0xAC44 (22050 × block align 2), both little-endian. The
    // samples 1, -1 and -32768 encode as 01 00, FF FF and 00 80.
    const std::vector<std::uint8_t> expected = {
        'R',  'I',  'F', 'F', 42,   0,    0, 0, 'W',  'A',  'V',  'E',  // RIFF, 36 + 6 bytes
        'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,    1,    0,    // PCM, mono
        0x22, 0x56, 0,   0,   0x44, 0xAC, 0, 0, 2,    0,    16,   0,    // 22050 Hz, 44100 B/s, 16 bits
        'd',  'a',  't', 'a', 6,    0,    0, 0, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80};
    EXPECT_EQ(resgen::encode_wav({1, -1, -32768}, 22050), expected);
}

TEST(Wav, LoopSideFileFollowsTheKitsGrammar) {
    // The two keys are joined by CRLF, with no line ending after the last.
    EXPECT_EQ(resgen::loop_side_file_text({0, 352800}), "LOOPSTART=0\r\nLOOPEND=352800");
}

struct Decoded {
    // A rate of 0 means decoding failed; callers ASSERT it is positive before dividing by it.
    int rate = 0;
    std::vector<std::int16_t> samples;
};

Decoded decode(const std::filesystem::path& path) {
    Decoded d;
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // If SDL cannot decode the file, the failure is recorded and an empty Decoded is returned, so
    // the caller's rate check stops that test.
    if (SDL_LoadWAV(path.c_str(), &spec, &buffer, &length) == nullptr) {
        ADD_FAILURE() << path << ": " << SDL_GetError();
        return d;
    }
    // The raw bytes are copied into int16 samples below, so only mono signed 16-bit little-endian
    // data reads as intended.
    EXPECT_EQ(spec.format, AUDIO_S16LSB) << path;
    EXPECT_EQ(spec.channels, 1) << path;
    d.rate = spec.freq;
    // length counts bytes; halving it gives samples, and an odd last byte is dropped.
    d.samples.resize(length / 2);
    std::copy(buffer, buffer + d.samples.size() * 2, reinterpret_cast<Uint8*>(d.samples.data()));
    // The buffer was allocated by SDL_LoadWAV and must be released with SDL_FreeWAV.
    SDL_FreeWAV(buffer);
    return d;
}

int largest_step(const std::vector<std::int16_t>& s) {
    int largest = 0;
    // The difference is taken in int, so the widest jump from -32768 to 32767 (65535) does not
    // overflow. Fewer than two samples give 0.
    for (std::size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    return largest;
}

struct EffectCase {
    const char* file;
    double max_seconds;  // what its place allows
    const char* why;
};

class EffectLength : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectLength, FitsItsPlaceAndEndsSilent) {
    const EffectCase& c = GetParam();
    const Decoded d = decode(resgen_test::stage_dir() / "se" / c.file);
    ASSERT_GT(d.rate, 0);
    // For example, 4410 samples at 22050 Hz are 0.2 s, exactly se0's limit.
    const double seconds = static_cast<double>(d.samples.size()) / d.rate;
    EXPECT_GT(seconds, 0.02) << c.why;
    EXPECT_LE(seconds, c.max_seconds) << c.why;
    // No click when it starts or stops: within 1% of full scale at both ends.
    EXPECT_LE(std::abs(d.samples.front()), 330);
    EXPECT_LE(std::abs(d.samples.back()), 330);
    // Audible, and not clipped.
    const int loudest = std::abs(
        *std::max_element(d.samples.begin(), d.samples.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GT(loudest, 3000);
    EXPECT_LT(loudest, 32767);
}

INSTANTIATE_TEST_SUITE_P(
    Stage, EffectLength,
    ::testing::Values(EffectCase{"se0.wav", 0.20, "start pip, also the sign key"}, EffectCase{"se1.wav", 0.30, "Enter"},
                      EffectCase{"se2.wav", 0.06, "digit click, typed quickly"}, EffectCase{"se3.wav", 0.30, "clear"},
                      EffectCase{"se4.wav", 0.048, "refusal: three buffers retriggered at least 16 ms apart"},
                      EffectCase{"se5.wav", 0.94, "wrong: the verdict word blinks for 47 frames after it"},
                      EffectCase{"se6.wav", 0.94, "right: the verdict word blinks for 47 frames after it"},
                      EffectCase{"se7.wav", 1.94, "ここまで stands 97 frames"},
                      EffectCase{"se8.wav", 0.36, "result rows come 18 frames apart"},
                      EffectCase{"se9.wav", 1.0, "the confirm pause is 1000 ms"},
                      EffectCase{"bgm1.wav", 9.62, "the title stands 481 frames"}),
    [](const ::testing::TestParamInfo<EffectCase>& info) {
        // The test name is the file stem: "se4.wav" becomes "se4".
        const std::string file = info.param.file;
        return file.substr(0, file.find('.'));
    });

TEST(TitleMusic, LastsAsLongAsTheTitleStands) {
    const Decoded d = decode(resgen_test::stage_dir() / "se/bgm1.wav");
    ASSERT_GT(d.rate, 0);
    // The tolerance is just over one 20 ms frame around the 16 beats of 0.6 s.
    EXPECT_NEAR(static_cast<double>(d.samples.size()) / d.rate, 9.6, 0.021);
}

class LoopingPiece : public ::testing::TestWithParam<const char*> {};

TEST_P(LoopingPiece, LoopsOverTheWholePieceWithoutAClick) {
    const std::string stem = GetParam();
    const Decoded d = decode(resgen_test::stage_dir() / "se" / (stem + ".wav"));
    ASSERT_GT(d.rate, 0);
    const auto side = resgen_test::read_file(resgen_test::stage_dir() / "se" / (stem + "_loop.txt"));
    const std::string text(side.begin(), side.end());
    // LOOPEND must equal the decoded sample count, so the loop spans every sample the kit plays.
    EXPECT_EQ(text, "LOOPSTART=0\r\nLOOPEND=" + std::to_string(d.samples.size()));
    EXPECT_GE(static_cast<double>(d.samples.size()) / d.rate, 8.0);
    // The jump from the last sample back to the first is no larger than the
    // steps the music takes anyway.
    const int join = std::abs(d.samples.back() - d.samples.front());
    // For example, if the largest step inside the piece is 800, the wrap from the last sample to
    // the first may jump at most 200.
    EXPECT_LE(join, largest_step(d.samples) / 4);
}

INSTANTIATE_TEST_SUITE_P(Stage, LoopingPiece, ::testing::Values("velbrook", "bgm0"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(StageSounds, EveryOneLoadsThroughTheKit) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Changing into the stage folder lets the relative se/ paths resolve as they do when the drill
    // runs there.
    ASSERT_EQ(chdir(resgen_test::stage_dir().c_str()), 0);
    kit::headless::use({});
    ASSERT_EQ(Kit_Init(), 0);
    for (const char* path :
         {"se/se0.wav", "se/se1.wav", "se/se2.wav", "se/se3.wav", "se/se4.wav", "se/se5.wav", "se/se6.wav",
          "se/se7.wav", "se/se8.wav", "se/se9.wav", "se/velbrook.wav", "se/bgm1.wav", "se/bgm0.wav"}) {
        const int handle = LoadSoundMem(path, 3, -1);
        EXPECT_NE(handle, -1) << path;
        // Each handle must both load and start playing; the cwd is restored only after Kit_End.
        EXPECT_EQ(PlaySoundMem(handle, KIT_PLAYTYPE_BACK, TRUE), 0) << path;
    }
    Kit_End();
    ASSERT_EQ(chdir(here), 0);
}

}  // namespace
