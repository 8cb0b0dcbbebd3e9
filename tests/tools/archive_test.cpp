// The stage's archives: se.dat and image.dat hold every generated file of
// their folder, byte for byte, read back through the directory layer (the
// road the drill's loaders take) from a folder where no loose file exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/stream_table.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/resource_files.h"

namespace {

std::vector<std::uint8_t> read_through_layer(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());  // the resource paths are ASCII
    const std::uintptr_t handle = ARC_DIR_Open(wide.c_str(), 0, 1, 0);
    if (handle == 0) return {};
    ARC_DIR_Seek(handle, 0, 2);
    const std::int64_t size = ARC_DIR_Tell(handle);
    ARC_DIR_Seek(handle, 0, 0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && ARC_DIR_Read(bytes.data(), static_cast<std::uint32_t>(size), 1, handle) != 1) bytes.clear();
    ARC_DIR_Close(handle);
    return bytes;
}

TEST(StageArchives, HoldEveryResourceOfTheirFolder) {
    const support::TempFolder scratch;
    const auto& folder = scratch.path();
    for (const char* archive : {"se.dat", "image.dat"}) {
        std::filesystem::copy_file(resgen_test::stage_dir() / archive, folder / archive);
    }
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ASSERT_EQ(ARC_DIR_Initialize(), 0);
    SetArchiveExtension("dat");

    for (const std::string& file : resgen_test::expected_files()) {
        if (file.rfind("se/", 0) != 0 && file.rfind("image/", 0) != 0) continue;
        const auto expected = resgen_test::read_file(resgen_test::stage_dir() / file);
        ASSERT_FALSE(expected.empty()) << file;
        EXPECT_EQ(read_through_layer(file), expected) << file;
    }
    ARC_DIR_Terminate();
    ASSERT_EQ(chdir(here), 0);
}

}  // namespace
