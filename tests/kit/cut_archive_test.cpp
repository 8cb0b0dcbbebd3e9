// An archive cut short while the program runs (after it was opened and its
// tables read): each picture past the cut is said to be damaged, never
// missing, and no loose file of the same name stands in for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/writer.h"
#include "headless_fixture.h"
#include "kit/draw/png_codec.h"
#include "platform/instruments.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using arc::writer::ArchiveEntry;

std::vector<std::uint8_t> png_of(const fs::path& path, std::uint32_t pixel) {
    kit::raster::Image image = kit::raster::make_image(1, 1, 0);
    image.pixels = {pixel};
    EXPECT_EQ(kit::write_png_file(path, image), 0);
    std::ifstream png(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(png), {}};
}

class CutArchive : public kit_test::HeadlessKit {};

TEST_F(CutArchive, PicturesPastTheCutAreDamagedNotMissing) {
    const support::TempFolder folder;
    folder.make_folder("image");
    const fs::path image = folder.path() / "image";
    // Loose pictures of the same names, which must not stand in.
    const std::vector<std::uint8_t> picture = png_of(image / "stored.png", 0xFF123456u);
    png_of(image / "packed.png", 0xFF123456u);
    ArchiveEntry packed = arc::writer::file_entry("packed.png", picture);
    packed.compress = true;
    const arc::writer::WrittenArchive written = arc::writer::write_archive(
        {arc::writer::file_entry("first.png", picture), arc::writer::file_entry("stored.png", picture), packed});
    ASSERT_TRUE(arc::writer::write_file(folder.path() / "image.dat", written.bytes));
    const arc::writer::EntryFields& first = written.fields.entry("first.png");
    const std::uint64_t cut =
        std::min(written.fields.entry("stored.png").stored, written.fields.entry("packed.png").stored);
    ASSERT_LE(first.stored + first.stored_size, cut);

    const support::InFolder in_folder(folder.path());
    SetArchiveExtension("dat");
    ASSERT_NE(LoadGraph("image/first.png", FALSE), -1);  // the archive is open, its tables read
    fs::resize_file(folder.path() / "image.dat", cut);
    const platform::test::ProblemRecorder problems;
    EXPECT_EQ(LoadGraph("image/stored.png", FALSE), -1);
    EXPECT_EQ(LoadGraph("image/packed.png", FALSE), -1);
    EXPECT_EQ(problems.lines(), (std::vector<std::string>{"image/stored.png: damaged: cut short",
                                                          "image/packed.png: damaged: cut short"}));
}

}  // namespace
