// The generator and the packer as the build runs them: the files they owe,
// the same bytes on every run, and a stage folder that holds what they make
// now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/tools/resource_files.h"
#include "tools/resource_set.h"

namespace {

using resgen_test::expected_files;
using resgen_test::read_file;
using support::TempFolder;

// Wraps the program and the folder each in single quotes so that a path with spaces reaches the
// program as one argument, and returns std::system's status, which is nonzero when the shell or
// the program fails.
int run(const char* program, const std::filesystem::path& folder) {
    const std::string command = std::string("'") + program + "' '" + folder.string() + "'";
    return std::system(command.c_str());
}

int run_generator(const std::filesystem::path& folder) { return run(KELMORA_RESOURCE_GENERATOR, folder); }

TEST(Generator, WritesTheSameBytesOnEveryRun) {
    const TempFolder first_folder;
    const TempFolder second_folder;
    const auto& first = first_folder.path();
    const auto& second = second_folder.path();
    // Each folder gets a fresh generator run and then a packer run; the packer is run second
    // because it packs what the generator has just written.
    for (const auto& folder : {first, second}) {
        ASSERT_EQ(run_generator(folder), 0);
        ASSERT_EQ(run(KELMORA_RESOURCE_PACKER, folder), 0);
    }
    // expected_files lists only what the generator writes, so the two archives the packer adds are
    // appended here to be compared as well.
    std::vector<std::string> files = expected_files();
    files.push_back("se.dat");
    files.push_back("image.dat");
    for (const std::string& file : files) {
        const auto a = read_file(first / file);
        // An empty read is treated as failure so that a file missing from both folders cannot pass
        // as two equal empty vectors.
        ASSERT_FALSE(a.empty()) << file;
        EXPECT_EQ(a, read_file(second / file)) << file;
    }
}

TEST(Generator, WritesExactlyTheOwedFiles) {
    std::string why;
    // On failure make_resource_files leaves its reason in why, and the result tests false; the
    // ASSERT prints why.
    const auto files = resgen::make_resource_files(why);
    ASSERT_TRUE(files) << why;
    std::vector<std::string> paths;
    for (const auto& file : *files) paths.push_back(file.path);
    // The whole vector is compared, so an extra, missing or reordered path each fails.
    EXPECT_EQ(paths, expected_files());
}

TEST(Generator, StageHoldsTheCurrentFiles) {
    std::string why;
    const auto files = resgen::make_resource_files(why);
    ASSERT_TRUE(files) << why;
    for (const auto& file : *files) {
        // A stage folder left over from older generator code fails here, because the bytes are
        // made afresh and compared with what is on disk.
        EXPECT_EQ(read_file(resgen_test::stage_dir() / file.path), file.bytes) << file.path;
    }
}

// Two runs a second apart would still agree; a stamp must not slip in.
TEST(Generator, PicturesCarryNoTimeOrTextChunk) {
    std::string why;
    const auto files = resgen::make_resource_files(why);
    ASSERT_TRUE(files) << why;
    for (const auto& file : *files) {
        if (file.path.rfind("image/", 0) != 0) continue;
        const auto& png = file.bytes;
        std::size_t at = 8;  // after the signature
        // Each PNG chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC.
        // The next chunk therefore starts at at + 12 + length; for example, an IHDR of length 13
        // moves at from 8 to 33. The loop needs 8 bytes to read the length and the type.
        while (at + 8 <= png.size()) {
            const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                       (std::size_t{png[at + 2]} << 8) | png[at + 3];
            const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
            EXPECT_TRUE(type == "IHDR" || type == "sRGB" || type == "IDAT" || type == "IEND")
                << file.path << " holds a " << type << " chunk";
            at += 12 + length;
        }
        // Landing exactly on the end proves the chunk lengths tile the file, with nothing
        // truncated or trailing.
        EXPECT_EQ(at, png.size()) << file.path;
    }
}

TEST(Generator, RefusesAFolderItCannotWrite) {
    const TempFolder folder;
    // A plain file where the se folder must go.
    std::ofstream(folder.path() / "se") << "x";
    // The generator cannot make the se folder over a plain file, so it must report failure with a
    // nonzero status.
    EXPECT_NE(run_generator(folder.path()), 0);
}

// The packer's line says which folder it did not pack and why, so a build
// that stops there can be mended without a debugger.
TEST(Packer, SaysWhichFolderItDidNotPackAndWhy) {
    const TempFolder stage;
    std::filesystem::create_directories(stage.path() / "se");
    // se is a real folder, but image is a plain file, so the packer's message must name image.
    std::ofstream(stage.path() / "image") << "x";
    const std::filesystem::path said = stage.path() / "said.txt";
    const std::string command =
        std::string("'") + KELMORA_RESOURCE_PACKER + "' '" + stage.path().string() + "' 2>'" + said.string() + "'";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> line = read_file(said);
    EXPECT_EQ(std::string(line.begin(), line.end()),
              "kelmora_pack: cannot pack " + stage.path().string() + "/image: not a folder\n");
}

TEST(Generator, SampleSettingsAreFiveIntegersInRange) {
    const std::string text = resgen::sample_settings;
    std::vector<int> values;
    std::size_t start = 0;
    // Only text ending in '\n' becomes a value, and std::stoi throws on a line with no number,
    // which fails the test.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        values.push_back(std::stoi(text.substr(start, end - start)));
    }
    ASSERT_EQ(values.size(), 5u);
    EXPECT_TRUE(values[0] >= 1 && values[0] <= 25);
    EXPECT_TRUE(values[1] >= 1 && values[1] <= 25);
    EXPECT_TRUE(values[2] >= 1 && values[2] <= 15);
    EXPECT_TRUE(values[3] == 0 || values[3] == 1);
    EXPECT_TRUE(values[4] == 0 || values[4] == 1);
}

}  // namespace
