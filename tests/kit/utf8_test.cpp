// UTF-8 for the kit's text (lenient), on the platform's one decoder; and
// pictures whose file names hold U+FFFD or bytes that are not UTF-8 (the
// path conversion itself is the platform's, tests/platform).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/writer.h"
#include "headless_fixture.h"
#include "kit/draw/png_codec.h"
#include "kit/draw/utf8.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

// Each byte of a malformed sequence becomes its own U+FFFD, so an overlong pair gives two and an
// out-of-range four-byte form gives four. A stray continuation byte is replaced alone, and the
// ASCII after it is still read.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<char32_t> expected;
    };
    const std::vector<Case> cases = {
        {"ascii", "a1", {'a', '1'}},
        {"two to four bytes", "\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80", {0xE9, 0x3042, 0x1F600}},
        {"U+FFFD itself", "\xef\xbf\xbd", {0xFFFD}},
        {"cut sequence", "\xe3\x81", {0xFFFD, 0xFFFD}},
        {"overlong", "\xc0\xaf", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"stray continuation then ascii", "\x80z", {0xFFFD, 'z'}},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::utf8::decode(c.text), c.expected) << c.name;
}

// Only an incomplete sequence that the text's end interrupts is dropped. In "cut after a cut" the
// first lead byte is followed by another lead, which makes it malformed rather than cut, so it
// stays. A stray continuation byte at the end is malformed, not cut, and also stays.
TEST(Utf8, OnlyASequenceCutAtTheEndIsDropped) {
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"whole", "ab\xe3\x81\x82", "ab\xe3\x81\x82"},
        {"three of four bytes", "ab\xf0\x9f\x98", "ab"},
        {"lead only", "ab\xe3", "ab"},
        {"cut after a cut", "a\xe3\xe3\x81", "a\xe3"},
        {"stray byte at the end stays", "ab\x80", "ab\x80"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::utf8::without_cut_end(c.text), c.kept) << c.name;
}

using Utf8PathPicture = kit_test::HeadlessKit;

TEST_F(Utf8PathPicture, PictureWhoseNameHoldsReplacementCharacterLoads) {
    const support::TempFolder folder;
    // The file name holds the UTF-8 bytes of U+FFFD itself, which must reach the file as an
    // ordinary character.
    const std::filesystem::path picture = folder.path() / "title\xef\xbf\xbd.png";
    kit::raster::Image written = kit::raster::make_image(2, 1, 0);
    written.pixels = {0xFF112233u, 0xFF445566u};
    ASSERT_EQ(kit::write_png_file(picture, written), 0);

    const int graph = LoadGraph(picture.c_str(), FALSE);
    EXPECT_NE(graph, -1);
    int width = 0;
    int height = 0;
    // Pixels read back must equal the written ones exactly, which shows the load found this very
    // file.
    EXPECT_EQ(kit::headless::graph_pixels(graph, &width, &height),
              std::vector<std::uint32_t>(written.pixels.begin(), written.pixels.end()));
    EXPECT_EQ(width, 2);
}

// Started from a folder whose name is Shift_JIS bytes (計算ドリル in CP932, as
// unzip leaves it), the program finds the archive beside it as well as its
// loose files.
TEST_F(Utf8PathPicture, PicturesBesideAFolderNameThatIsNotUtf8Load) {
    const support::TempFolder folder;
    const std::filesystem::path program = folder.path() / "\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b";
    std::filesystem::create_directories(program);
    kit::raster::Image written = kit::raster::make_image(1, 1, 0);
    written.pixels = {0xFF123456u};
    ASSERT_EQ(kit::write_png_file(program / "loose.png", written), 0);
    std::ifstream png(program / "loose.png", std::ios::binary);
    const std::vector<std::uint8_t> png_bytes{std::istreambuf_iterator<char>(png), {}};
    // The archive holds the same PNG bytes under the name "packed.png", so both the packed and the
    // loose load must give the single pixel 0xFF123456.
    ASSERT_TRUE(arc::writer::write_file(
        program / "image.dat", arc::writer::write_archive({arc::writer::file_entry("packed.png", png_bytes)}).bytes));

    const platform::test::ProblemRecorder problems;
    // The recorder is made before the folder is entered, so problems from the whole walk are
    // caught; in_program leaves the folder when the scope ends.
    const support::InFolder in_program(program);
    SetArchiveExtension("dat");
    // After SetArchiveExtension("dat"), the "image" folder in the first path is served by
    // image.dat, which holds the entry packed.png.
    for (const char* path : {"image/packed.png", "loose.png"}) {
        const int graph = LoadGraph(path, FALSE);
        EXPECT_NE(graph, -1) << path;
        EXPECT_EQ(kit::headless::graph_pixels(graph, nullptr, nullptr), std::vector<std::uint32_t>{0xFF123456u})
            << path;
    }
    // gtest evaluates the streamed message only on failure, when lines() has at least one entry to
    // take the front of.
    EXPECT_TRUE(problems.lines().empty()) << problems.lines().front();
}

}  // namespace
