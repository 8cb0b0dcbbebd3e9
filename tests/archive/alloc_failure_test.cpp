// Allocation failure: KitAlloc made to fail on its first, second, ... call of
// one whole road (open an archive, open a stored and a compressed file in
// it, read them, close), until the road makes no more calls than the
// failure's number. Every failure must be reported by the step that met it
// (an open or a stream that fails), never by wrong bytes, and once the road
// is closed nothing it allocated may be left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/dir.h"
#include "archive/stream.h"
#include "archive/stream_table.h"
#include "platform/instruments.h"
#include "tests/archive/dir_fixture.h"

namespace arc::test {
namespace {

const std::vector<std::uint8_t>& stored_bytes() {
    static const std::vector<std::uint8_t> bytes = pattern_bytes(700, 5);
    return bytes;
}
const std::vector<std::uint8_t>& compressed_bytes() {
    static const std::vector<std::uint8_t> bytes(3000, 'k');
    return bytes;
}

struct Expected {
    const char* name;  // inside the archive
    const std::vector<std::uint8_t>* bytes;
};
const Expected files[] = {{"a.txt", &stored_bytes()}, {"lz.bin", &compressed_bytes()}};

// What one road saw: each file read back whole, or refused.
struct Outcome {
    int refused = 0;
    int read = 0;
};

// `data` read whole through an archive stream; false when the stream does
// not open.
bool read_stream(ARCHIVE& archive, const char* name, std::vector<std::uint8_t>& data) {
    ARCHIVE_STREAM stream;
    if (ARC_STREAM_Initialize(&stream, &archive, name, 0) != 0) return false;
    std::uint8_t buffer[256];
    for (std::uint32_t got; (got = ARC_STREAM_Read(&stream, buffer, sizeof buffer)) != 0;) {
        data.insert(data.end(), buffer, buffer + got);
    }
    ARC_STREAM_Terminate(&stream);
    return true;
}

enum class Road { file, whole_file, memory_copy, directory_layer };

struct RoadCase {
    const char* name;
    Road road;
};
const RoadCase roads[] = {
    {"archive_from_file", Road::file},
    {"archive_whole_file_in_memory", Road::whole_file},
    {"archive_from_memory_copy", Road::memory_copy},
    {"directory_layer", Road::directory_layer},
};

class AllocFailure : public DirFolder, public testing::WithParamInterface<RoadCase> {
protected:
    void SetUp() override {
        DirFolder::SetUp();
        WriterOptions options;
        options.version = 6;
        ArchiveEntry stored = entry("a.txt", stored_bytes(), false);
        ArchiveEntry compressed = entry("lz.bin", compressed_bytes(), true);
        archive_bytes_ = put_archive("data.dat", {stored, compressed}, options).bytes;
        ASSERT_EQ(SetArchiveExtension("dat"), 0);
    }

    // One whole road, each file's outcome checked.
    Outcome run_road(Road road) {
        Outcome outcome;
        auto check = [&outcome](bool opened, const std::vector<std::uint8_t>& data, const Expected& file) {
            if (!opened) {
                ++outcome.refused;
                return;
            }
            ++outcome.read;
            EXPECT_EQ(data, *file.bytes) << file.name << ": a failure read as success";
        };
        if (road == Road::directory_layer) {
            for (const Expected& file : files) {
                const std::u16string path = u"data/" + std::u16string(file.name, file.name + std::strlen(file.name));
                bool opened = false;
                const std::vector<std::uint8_t> data = load(path.c_str(), &opened);
                check(opened, data, file);
            }
            ARC_DIR_Terminate();
            return outcome;
        }
        ARCHIVE archive;
        ARC_Initialize(&archive);
        const std::u16string path = (folder() / "data.dat").u16string();
        std::vector<std::uint8_t> image = archive_bytes_;
        int result = -1;
        switch (road) {
            case Road::file:
                result = ARC_OpenArchiveFromFile(&archive, path.c_str(), nullptr);
                break;
            case Road::whole_file:
                result = ARC_OpenArchiveFromFileUseMem(&archive, path.c_str(), nullptr, 0);
                break;
            default:
                result = ARC_OpenArchiveFromMem(&archive, image.data(), static_cast<int>(image.size()), 1, 0, nullptr,
                                                nullptr);
                break;
        }
        EXPECT_TRUE(result == 0 || result == -1);
        if (result != 0) {
            outcome.refused = static_cast<int>(std::size(files));
            return outcome;
        }
        for (const Expected& file : files) {
            std::vector<std::uint8_t> data;
            const bool opened = read_stream(archive, file.name, data);
            check(opened, data, file);
        }
        ARC_CloseArchive(&archive);
        return outcome;
    }

    std::vector<std::uint8_t> archive_bytes_;
};

TEST_P(AllocFailure, EveryFailingAllocationIsACleanErrorWithoutLeak) {
    const Road road = GetParam().road;
    const std::size_t blocks = platform::test::live_allocations();
    const std::size_t before = platform::test::allocation_calls();
    const Outcome clean = run_road(road);
    const std::size_t calls = platform::test::allocation_calls() - before;
    ASSERT_EQ(clean.read, static_cast<int>(std::size(files)));
    ASSERT_EQ(platform::test::live_allocations(), blocks);
    ASSERT_GT(calls, 0u);

    int refusals = 0;
    for (std::size_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const std::size_t start = platform::test::allocation_calls();
        platform::test::fail_nth_allocation(n);
        const Outcome outcome = run_road(road);
        platform::test::fail_nth_allocation(0);
        const std::size_t made = platform::test::allocation_calls() - start;
        ASSERT_EQ(platform::test::live_allocations(), blocks);
        if (made < n) {
            // The road is done before the n-th call: every one was swept.
            EXPECT_EQ(outcome.read, static_cast<int>(std::size(files)));
            break;
        }
        // The failed call cost at least one file.
        EXPECT_GT(outcome.refused, 0);
        refusals += outcome.refused;
        ASSERT_LT(n, 10'000u) << "the road never ends";
    }
    EXPECT_GT(refusals, 0);
    std::printf("%s: %zu allocations swept\n", GetParam().name, calls);
}

INSTANTIATE_TEST_SUITE_P(Roads, AllocFailure, testing::ValuesIn(roads),
                         [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace arc::test
