// Pictures: the PNG suite decodes (interlaced twins alike), damaged files
// load or give -1, and LoadGraph reads through the file source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "kit/file_source.h"
#include "kit/draw/png_codec.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> pngs_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int decode_file(const fs::path& path, kit::raster::Image& image) {
    std::vector<uint8_t> bytes;
    if (kit::read_whole_file(path.c_str(), bytes) != 0) return -2;
    return kit::decode_png(bytes.data(), bytes.size(), image);
}

const fs::path shared_pngs = fs::path(KELMORA_SHARED_DIR) / "pngs";

TEST(Png, EverySuiteImageDecodesAndInterlacedTwinsMatch) {
    const fs::path suite = shared_pngs / "suite";
    if (!fs::is_directory(suite)) GTEST_SKIP() << suite << " is missing";
    int twins = 0;
    for (const fs::path& path : pngs_in(suite)) {
        kit::raster::Image image;
        ASSERT_EQ(decode_file(path, image), 0) << path;
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
        const std::string name = path.filename().string();
        if (name[0] != 'i') continue;
        kit::raster::Image plain;
        ASSERT_EQ(decode_file(path.parent_path() / name.substr(1), plain), 0) << name;
        EXPECT_EQ(image.width, plain.width) << name;
        EXPECT_EQ(image.pixels, plain.pixels) << name;
        ++twins;
    }
    EXPECT_GT(twins, 10);
}

TEST(Png, KnownPixelsOfTheSuite) {
    const fs::path suite = shared_pngs / "suite";
    if (!fs::is_directory(suite)) GTEST_SKIP() << suite << " is missing";
    kit::raster::Image image;
    // basn6a08: 32x32 RGBA whose top-left pixel is fully transparent red.
    ASSERT_EQ(decode_file(suite / "basn6a08.png", image), 0);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.pixels[0] >> 24, 0u);
    // basn0g01: black and white, 1 bit: only those two values.
    ASSERT_EQ(decode_file(suite / "basn0g01.png", image), 0);
    for (uint32_t p : image.pixels) ASSERT_TRUE(p == 0xFF000000u || p == 0xFFFFFFFFu);
}

TEST(Png, DamagedFilesLoadOrFailCleanly) {
    const fs::path crashers = shared_pngs / "crashers";
    if (!fs::is_directory(crashers)) GTEST_SKIP() << crashers << " is missing";
    int files = 0;
    for (const fs::path& path : pngs_in(crashers)) {
        kit::raster::Image image;
        const int result = decode_file(path, image);
        EXPECT_TRUE(result == 0 || result == -1) << path;
        if (result == -1) {
            EXPECT_TRUE(image.pixels.empty()) << path;
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(Png, TruncatedAndEmptyInputsFail) {
    const fs::path path = shared_pngs / "suite" / "basn2c08.png";
    if (!fs::exists(path)) GTEST_SKIP() << path << " is missing";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(kit::read_whole_file(path.c_str(), bytes), 0);
    kit::raster::Image image;
    for (size_t cut : {size_t{0}, size_t{8}, size_t{40}, bytes.size() / 2, bytes.size() - 13}) {
        EXPECT_EQ(kit::decode_png(bytes.data(), cut, image), -1) << cut;
    }
    EXPECT_EQ(kit::decode_png(bytes.data(), bytes.size(), image), 0);
}

using LoadGraphTest = kit_test::HeadlessKit;

TEST_F(LoadGraphTest, LoadsAPictureAndDrawsIt) {
    const fs::path path = shared_pngs / "suite" / "basn2c08.png";
    if (!fs::exists(path)) GTEST_SKIP() << path << " is missing";
    const int graph = LoadGraph(path.c_str(), FALSE);
    ASSERT_NE(graph, -1);
    int width = 0;
    int height = 0;
    const auto pixels = kit::headless::graph_pixels(graph, &width, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(DrawGraph(100, 100, graph, FALSE), 0);
    EXPECT_EQ(pixel(KIT_SCREEN_BACK, 100, 100), pixels[0] | 0xFF000000u);
}

TEST_F(LoadGraphTest, MissingOrNonPngGivesMinusOne) {
    EXPECT_EQ(LoadGraph("image/none.png", FALSE), -1);
    EXPECT_EQ(LoadGraph(KELMORA_SOURCE_DIR "/kit/kit.h", FALSE), -1);
    EXPECT_EQ(LoadGraph("bad\xff.png", FALSE), -1);
}

}  // namespace
