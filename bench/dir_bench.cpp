// The directory layer against loose files. Figures to watch (ratios within
// one run):
// - open + read + close of a 64 KiB entry of an archive already open, stored
//   and compressed, against the same bytes as a loose file: at most 1.3x for
//   the stored one (the entry is read through the archive's own handle, so
//   it costs no open of its own);
// - the first open of a 1,000-entry archive (table read, unscrambled and
//   validated, then closed again);
// - opening and closing one file of a 1,000-entry directory inside an open
//   archive (the lookup) against a loose 1 KiB open-read-close: at most 1x;
// - a loose 64 KiB file through the directory layer against the plain-file
//   layer: at most 3x (the walk's probes for an archive of each ancestor
//   folder are the difference);
// - a loose 1 KiB file through the layer under a folder whose parent holds
//   100,000 entries against the same under a parent holding nothing else:
//   at most 1.5x (the probes' folded lookups list a folder once, not once an
//   open).
// Loose files are measured twice: through the directory layer (which walks
// the path for an archive first) and through the plain-file layer alone.
// Paths are absolute, so the benchmarks leave the current directory alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/dir.h"
#include "archive/stream_table.h"
#include "archive/writer.h"
#include "platform/file.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// Text-like bytes that the codec compresses.
std::vector<std::uint8_t> prose(std::size_t n) {
    static const char* const words[] = {"column ", "arithmetic ", "drill ", "row ", "carry ", "borrow ", "sum\n"};
    std::vector<std::uint8_t> bytes;
    std::uint32_t x = 7;
    while (bytes.size() < n) {
        x = x * 1103515245u + 12345u;
        for (const char* c = words[(x >> 16) % 7]; *c != 0 && bytes.size() < n; ++c) bytes.push_back(*c);
    }
    return bytes;
}

arc::writer::ArchiveEntry entry(const std::string& path, std::vector<std::uint8_t> contents, bool compress) {
    arc::writer::ArchiveEntry made;
    made.path = path;
    made.contents = std::move(contents);
    made.compress = compress;
    return made;
}

struct Stage {
    support::TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    std::u16string root;  // the folder as a UTF-16 path

    Stage() {
        temp.make_folder("loose");
        const std::string posix = folder.string();
        root = std::u16string(posix.begin(), posix.end());
        SetArchiveExtension("dat");
        arc::writer::write_file(folder / "pack.dat",
                                arc::writer::write_archive(
                                    {entry("stored.bin", noise(65536), false), entry("packed.bin", prose(65536), true)})
                                    .bytes);
        arc::writer::write_file(folder / "loose" / "stored.bin", noise(65536));
        arc::writer::write_file(folder / "loose" / "small.bin", noise(1024));
        std::vector<arc::writer::ArchiveEntry> many;
        char name[32];
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(name, sizeof name, "f%04d.bin", i);
            many.push_back(entry(name, noise(1024), false));
        }
        arc::writer::write_file(folder / "big.dat", arc::writer::write_archive(many).bytes);
    }
    std::u16string path(const char16_t* relative) const { return root + u"/" + relative; }
};

Stage& stage() {
    static Stage instance;
    return instance;
}

void open_read_close(benchmark::State& state, const std::u16string& path) {
    std::vector<std::uint8_t> buffer(65536);
    for (auto _ : state) {
        std::uintptr_t handle = ARC_DIR_Open(path.c_str(), 0, 1, 0);
        if (handle == 0) {
            state.SkipWithError("open failed");
            return;
        }
        ARC_DIR_Seek(handle, 0, 2);
        std::int64_t size = ARC_DIR_Tell(handle);
        ARC_DIR_Seek(handle, 0, 0);
        benchmark::DoNotOptimize(ARC_DIR_Read(buffer.data(), static_cast<std::uint32_t>(size), 1, handle));
        ARC_DIR_Close(handle);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}

// The same through the plain-file layer alone: no walk, no table.
void plain_open_read_close(benchmark::State& state, const std::u16string& path, std::uint32_t size) {
    std::vector<std::uint8_t> buffer(size);
    for (auto _ : state) {
        DWORD_PTR handle = ReadOnlyFileAccessOpen(path.c_str(), 0, 1, 0);
        if (handle == 0) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(ReadOnlyFileAccessRead(buffer.data(), size, 1, handle));
        ReadOnlyFileAccessClose(handle);
    }
}

void BM_Dir64KStoredEntry(benchmark::State& state) { open_read_close(state, stage().path(u"pack/stored.bin")); }
void BM_Dir64KCompressedEntry(benchmark::State& state) { open_read_close(state, stage().path(u"pack/packed.bin")); }
void BM_Dir64KLooseFile(benchmark::State& state) { open_read_close(state, stage().path(u"loose/stored.bin")); }

void BM_Plain64KLooseFile(benchmark::State& state) {
    plain_open_read_close(state, stage().path(u"loose/stored.bin"), 65536);
}

void BM_DirFirstOpenOf1000EntryArchive(benchmark::State& state) {
    std::u16string probe = u"Z:" + stage().root + u"/BIG.dat";
    for (char16_t& c : probe) {
        if (c == u'/') c = u'\\';
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    }
    probe.replace(probe.size() - 3, 3, u"dat");
    for (auto _ : state) {
        int slot = ARC_DIR_OpenArchive(probe.c_str(), nullptr, 0, 0, 0, -1, 0, 0);
        if (slot == -1) {
            state.SkipWithError("archive open failed");
            return;
        }
        arc::release_archive_use(slot);
        ARC_DIR_CloseWaitArchive();
    }
}

void BM_DirLookupIn1000EntryDirectory(benchmark::State& state) {
    std::u16string path = stage().path(u"big/f0977.bin");
    for (auto _ : state) {
        std::uintptr_t handle = ARC_DIR_Open(path.c_str(), 0, 1, 0);
        if (handle == 0) {
            state.SkipWithError("open failed");
            return;
        }
        ARC_DIR_Close(handle);
    }
}

// Open, read 1 KiB and close through the directory layer.
void dir_1k_open_read_close(benchmark::State& state, const std::u16string& path) {
    char buffer[1024];
    for (auto _ : state) {
        std::uintptr_t handle = ARC_DIR_Open(path.c_str(), 0, 1, 0);
        if (handle == 0) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(ARC_DIR_Read(buffer, 1024, 1, handle));
        ARC_DIR_Close(handle);
    }
}

void BM_Dir1KLooseOpenReadClose(benchmark::State& state) {
    dir_1k_open_read_close(state, stage().path(u"loose/small.bin"));
}

void BM_Plain1KLooseFile(benchmark::State& state) {
    plain_open_read_close(state, stage().path(u"loose/small.bin"), 1024);
}

// Two parents of a folder that holds a 1 KiB file: "wide" also holds 100,000
// empty files, "narrow" nothing else. Built once a process, when first asked.
struct ParentStage {
    ParentStage() {
        const std::filesystem::path& folder = stage().folder;
        for (const char* parent : {"narrow", "wide"}) {
            std::filesystem::create_directories(folder / parent / "sub");
            arc::writer::write_file(folder / parent / "sub" / "small.bin", noise(1024));
        }
        char name[32];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(name, sizeof name, "e%06d", i);
            const int descriptor = ::open((folder / "wide" / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (descriptor >= 0) ::close(descriptor);
        }
    }
};

void open_read_close_under(benchmark::State& state, const char16_t* relative) {
    static ParentStage parents;
    dir_1k_open_read_close(state, stage().path(relative));
}

void BM_Dir1KLooseUnderNarrowParent(benchmark::State& state) { open_read_close_under(state, u"narrow/sub/small.bin"); }
void BM_Dir1KLooseUnderWideParent(benchmark::State& state) { open_read_close_under(state, u"wide/sub/small.bin"); }

BENCHMARK(BM_Dir64KStoredEntry);
BENCHMARK(BM_Dir64KCompressedEntry);
BENCHMARK(BM_Dir64KLooseFile);
BENCHMARK(BM_Plain64KLooseFile);
BENCHMARK(BM_DirFirstOpenOf1000EntryArchive);
BENCHMARK(BM_DirLookupIn1000EntryDirectory);
BENCHMARK(BM_Dir1KLooseOpenReadClose);
BENCHMARK(BM_Plain1KLooseFile);
BENCHMARK(BM_Dir1KLooseUnderNarrowParent);
BENCHMARK(BM_Dir1KLooseUnderWideParent);

}  // namespace
