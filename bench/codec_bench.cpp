// The LZ codec against the peers a user would pick instead, on the same bytes
// in the same run. Figures to watch (ratios of the medians):
// - ARC_Decode at least 3.5x zlib uncompress and 0.30x LZ4_decompress_safe;
// - the decoder's bound checks cost at most 10 % (Decode/Arc against
//   Decode/ArcUnchecked, the same decoder with the checks compiled out);
// - ARC_Encode at least 0.35x zstd level 19;
// - every adversarial 1 MiB input encodes in under 25 s.
// Data sets: 0 = the Calgary and Canterbury corpora (every file of both,
// each compressed on its own, as archive entries are; unpacked into a
// temporary folder and skipped when the tarballs are absent); 1 = a
// synthetic set (16-bit PCM with silence, RGBA pixels, zero runs).
// Counters: the compressed size of the whole set, and its ratio to the input.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/codec.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One benchmark input: the files, each compressed on its own as an archive entry is, and `total`,
// their summed uncompressed size, which is the base of every throughput and ratio figure.
struct DataSet {
    std::vector<Bytes> files;
    std::size_t total = 0;
};

void add(DataSet& set, Bytes bytes) {
    set.total += bytes.size();
    set.files.push_back(std::move(bytes));
}

// Each tarball is unpacked into one temporary folder and every regular file below it becomes one
// entry. A missing tarball, or one `tar` fails on, is skipped and the other is still used. With
// neither, the set is empty and `usable` skips the benchmark.
DataSet read_corpus() {
    DataSet set;
    // KELMORA_SHARED_DIR must be a string literal. It is joined to "/corpus" at compile time, as
    // it is in `usable`'s message.
    const std::filesystem::path shared = KELMORA_SHARED_DIR "/corpus";
    const support::TempFolder temp;
    const std::string folder = temp.path().string();
    for (const char* tarball : {"calgary.tar.gz", "cantrbry.tar.gz"}) {
        const std::filesystem::path path = shared / tarball;
        if (!std::filesystem::exists(path)) continue;
        const std::string command = "tar xzf '" + path.string() + "' -C '" + folder + "'";
        if (std::system(command.c_str()) != 0) continue;
    }
    // The files are read here, inside this function, while `temp` still holds the extracted tree.
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    // Directory iteration order is unspecified, so sorting keeps file order, and with it the
    // per-file results, the same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        add(set, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return set;
}

DataSet synthetic() {
    DataSet set;
    // The fixed seed makes the set identical in every run. One generator feeds both the PCM noise
    // and the zero runs, so changing how many draws the PCM loop makes changes the zero-run data
    // too.
    std::mt19937 random(1);
    Bytes pcm;  // a 440 Hz tone at 44.1 kHz, with a second of silence after each second of sound
    for (int i = 0; i < 4 * 44100; ++i) {
        // Four seconds of samples: seconds 1 and 3 (i from 44100 to 88199, and from 132300 to
        // 176399) are silent. The result is 352800 bytes.
        const bool silent = (i / 44100) % 2 == 1;
        // The amplitude of 8000 plus at most 63 of noise stays inside int16 range.
        const auto sample = static_cast<std::int16_t>(silent ? 0 : 8000.0 * std::sin(i * 0.0627) + random() % 64);
        // Samples are stored low byte first, as little-endian PCM.
        pcm.push_back(static_cast<std::uint8_t>(sample));
        pcm.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    add(set, std::move(pcm));
    Bytes pixels;  // 512x512 RGBA: flat areas, a gradient and an opaque alpha
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // 64x64 tiles are flat where the tile coordinates sum to a multiple of 3. For x=70,
            // y=10 the sum is 1+0, so that pixel takes the gradient (35, 5, (70^10)&0xFF). The
            // image is 512*512*4 bytes, 1 MiB.
            const bool flat = (x / 64 + y / 64) % 3 == 0;
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(flat ? 40 : x / 2), static_cast<std::uint8_t>(flat ? 90 : y / 2),
                           static_cast<std::uint8_t>(flat ? 200 : (x ^ y) & 0xFF), 0xFF});
        }
    add(set, std::move(pixels));
    Bytes zeros(1 << 20);  // zero runs with sparse values
    // About one byte in 200 draws a random value; that value can itself be 0.
    for (auto& byte : zeros) byte = random() % 200 == 0 ? static_cast<std::uint8_t>(random()) : 0;
    add(set, std::move(zeros));
    return set;
}

// Both statics are initialised the first time control passes them, so the first call builds the
// corpus and the synthetic set whichever one is asked for. Later calls reuse them.
const DataSet& data_set(int which) {
    static const DataSet corpus = read_corpus();
    static const DataSet made = synthetic();
    return which == 0 ? corpus : made;
}

// ---------------------------------------------------------------- the codecs

Bytes arc_encode(const Bytes& in) {
    // The output is sized by encode_bound before encoding. A non-positive result from ARC_Encode
    // leaves an empty stream.
    Bytes out(arc::encode_bound(static_cast<std::uint32_t>(in.size())));
    const int size = ARC_Encode(in.data(), static_cast<std::uint32_t>(in.size()), out.data());
    out.resize(size > 0 ? size : 0);
    return out;
}

Bytes zlib_encode(const Bytes& in) {
    // compress2 overwrites `size` with the real compressed length, which the resize then keeps.
    uLongf size = compressBound(in.size());
    Bytes out(size);
    compress2(out.data(), &size, in.data(), in.size(), 6);
    out.resize(size);
    return out;
}

Bytes lz4hc_encode(const Bytes& in) {
    Bytes out(LZ4_compressBound(static_cast<int>(in.size())));
    const int size = LZ4_compress_HC(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(in.size()), static_cast<int>(out.size()), 9);
    // LZ4_compress_HC returns 0 when it fails, which leaves an empty stream.
    out.resize(size);
    return out;
}

Bytes zstd_encode(const Bytes& in, int level) {
    Bytes out(ZSTD_compressBound(in.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level));
    return out;
}

enum class Codec { arc, zlib, lz4, zstd };

// Each file of a set compressed once by a codec, for the decoders.
const std::vector<Bytes>& compressed(int which, Codec codec) {
    // The cache is keyed by data set and codec, so each pair is encoded once per process however
    // many decode benchmarks and arguments ask for it.
    static std::map<std::pair<int, Codec>, std::vector<Bytes>> cache;
    // try_emplace inserts an empty vector only on the first request. `fresh` is true just then,
    // and only then does the set get filled.
    auto [it, fresh] = cache.try_emplace({which, codec});
    if (fresh) {
        for (const Bytes& file : data_set(which).files) {
            switch (codec) {
                case Codec::arc:
                    it->second.push_back(arc_encode(file));
                    break;
                case Codec::zlib:
                    it->second.push_back(zlib_encode(file));
                    break;
                case Codec::lz4:
                    it->second.push_back(lz4hc_encode(file));
                    break;
                case Codec::zstd:
                    // Level 3 is used for the decode streams, matching the "Zstd3" name. The
                    // encode benchmark uses level 19 instead.
                    it->second.push_back(zstd_encode(file, 3));
                    break;
            }
        }
    }
    return it->second;
}

// Only the corpus can be empty; the synthetic set always has three files.
bool usable(benchmark::State& state, const DataSet& set) {
    if (!set.files.empty()) return true;
    state.SkipWithError("corpus not found: " KELMORA_SHARED_DIR "/corpus");
    return false;
}

void report(benchmark::State& state, const DataSet& set, const std::vector<Bytes>& streams) {
    std::size_t size = 0;
    for (const Bytes& stream : streams) size += stream.size();
    // Throughput is counted in uncompressed bytes for both encoders and decoders, so their figures
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.total));
    state.counters["compressed"] = static_cast<double>(size);
    // Compressed over input size: 0.35 means the set shrank to 35 %. For Memcpy the streams are
    // the files themselves, so the ratio is 1.
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(set.total);
}

// ---------------------------------------------------------------- decoding

template <Codec codec>
void BM_Decode(benchmark::State& state) {
    // The argument picks the data set: 0 is the corpus and 1 is the synthetic set.
    const int which = static_cast<int>(state.range(0));
    const DataSet& set = data_set(which);
    if (!usable(state, set)) return;
    const std::vector<Bytes>& streams = compressed(which, codec);
    std::vector<Bytes> outputs;
    // Outputs are allocated at each file's original size before timing, so the loop measures
    // decoding and no allocation.
    for (const Bytes& file : set.files) outputs.emplace_back(file.size());
    // One decompression context, created whatever the codec, is reused across every zstd call so
    // that no call allocates its own.
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const Bytes& in = streams[i];
            Bytes& out = outputs[i];
            if constexpr (codec == Codec::arc) {
                // ARC_Decode is given only the two buffers, while the other decoders are also
                // given sizes.
                benchmark::DoNotOptimize(ARC_Decode(in.data(), out.data()));
            } else if constexpr (codec == Codec::zlib) {
                // `size` is reset to the buffer size before each call, because uncompress
                // overwrites it with the decoded length.
                uLongf size = out.size();
                benchmark::DoNotOptimize(uncompress(out.data(), &size, in.data(), in.size()));
            } else if constexpr (codec == Codec::lz4) {
                benchmark::DoNotOptimize(
                    LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
                                        static_cast<int>(in.size()), static_cast<int>(out.size())));
            } else {
                benchmark::DoNotOptimize(ZSTD_decompressDCtx(context, out.data(), out.size(), in.data(), in.size()));
            }
        }
        // ClobberMemory makes the decoded bytes count as used, so the writes into `outputs` cannot
        // be optimised away.
        benchmark::ClobberMemory();
    }
    ZSTD_freeDCtx(context);
    // Checked after timing, so the comparison adds nothing to the measured time. A mismatch fails
    // the whole benchmark.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] != set.files[i]) state.SkipWithError("a decoder did not give the input back");
    report(state, set, streams);
}

// The same decoder with its bound checks compiled out: what the checks cost.
void BM_DecodeArcUnchecked(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const DataSet& set = data_set(which);
    if (!usable(state, set)) return;
    const std::vector<Bytes>& streams = compressed(which, Codec::arc);
    std::vector<Bytes> outputs;
    for (const Bytes& file : set.files) outputs.emplace_back(file.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < streams.size(); ++i)
            benchmark::DoNotOptimize(arc::decode<arc::DecodeChecks::unchecked>(streams[i].data(), streams[i].size(),
                                                                               outputs[i].data(), outputs[i].size()));
        benchmark::ClobberMemory();
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] != set.files[i]) state.SkipWithError("the unchecked decoder did not give the input back");
    report(state, set, streams);
}

// The ceiling: copying the decoded bytes.
void BM_DecodeMemcpy(benchmark::State& state) {
    const DataSet& set = data_set(static_cast<int>(state.range(0)));
    if (!usable(state, set)) return;
    std::vector<Bytes> outputs;
    for (const Bytes& file : set.files) outputs.emplace_back(file.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < set.files.size(); ++i)
            std::memcpy(outputs[i].data(), set.files[i].data(), set.files[i].size());
        benchmark::ClobberMemory();
    }
    // Passing the files as the streams reports their own sizes as "compressed".
    report(state, set, set.files);
}

BENCHMARK(BM_Decode<Codec::arc>)->Name("Codec/Decode/Arc")->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeArcUnchecked)->Name("Codec/Decode/ArcUnchecked")->Arg(0)->Arg(1);
BENCHMARK(BM_Decode<Codec::zlib>)->Name("Codec/Decode/Zlib")->Arg(0)->Arg(1);
BENCHMARK(BM_Decode<Codec::lz4>)->Name("Codec/Decode/Lz4")->Arg(0)->Arg(1);
BENCHMARK(BM_Decode<Codec::zstd>)->Name("Codec/Decode/Zstd3")->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeMemcpy)->Name("Codec/Decode/Memcpy")->Arg(0)->Arg(1);

// ---------------------------------------------------------------- encoding

template <Codec codec>
void BM_Encode(benchmark::State& state) {
    const DataSet& set = data_set(static_cast<int>(state.range(0)));
    if (!usable(state, set)) return;
    // Each iteration reassigns every stream, so output allocation is part of the timed cost. The
    // reported sizes come from the last iteration.
    std::vector<Bytes> streams(set.files.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < set.files.size(); ++i) {
            if constexpr (codec == Codec::arc)
                streams[i] = arc_encode(set.files[i]);
            else if constexpr (codec == Codec::zlib)
                streams[i] = zlib_encode(set.files[i]);
            else if constexpr (codec == Codec::lz4)
                streams[i] = lz4hc_encode(set.files[i]);
            else
                streams[i] = zstd_encode(set.files[i], 19);
        }
    }
    report(state, set, streams);
}

BENCHMARK(BM_Encode<Codec::arc>)->Name("Codec/Encode/Arc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<Codec::zlib>)->Name("Codec/Encode/Zlib6")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<Codec::lz4>)->Name("Codec/Encode/Lz4Hc9")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<Codec::zstd>)->Name("Codec/Encode/Zstd19")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Inputs that make long chains of equal keys: 1 MiB each, one value, two
// symbols at random, zero runs cut by single values, and short periods.
Bytes adversarial(int shape) {
    // Seeding with the shape number makes each shape the same input in every run.
    std::mt19937 random(static_cast<std::uint32_t>(shape));
    Bytes in(1 << 20);
    for (std::size_t i = 0; i < in.size(); ++i) {
        switch (shape) {
            case 0:
                in[i] = 0x55;
                break;
            case 1:
                in[i] = "ab"[random() & 1];
                break;
            case 2:
                // Every 8196th byte, at i = 8195, 16391 and so on, is a value from 1 to 255 and
                // never 0, so each zero run really is cut.
                in[i] = i % 8196 == 8195 ? static_cast<std::uint8_t>(1 + random() % 255) : 0;
                break;
            case 3:
                // The period is 2 + (i>>14)%15, from 2 to 16, and it changes every 16384 bytes.
                // The first block alternates 0 and 37, and the next has period 3: 0, 37, 74.
                in[i] = static_cast<std::uint8_t>((i % (2 + (i >> 14) % 15)) * 37);
                break;
        }
    }
    return in;
}

void BM_EncodeAdversarial(benchmark::State& state) {
    // The input is built once, outside the timed loop.
    const Bytes in = adversarial(static_cast<int>(state.range(0)));
    Bytes stream;
    for (auto _ : state) stream = arc_encode(in);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["compressed"] = static_cast<double>(stream.size());
}

// DenseRange(0, 3) runs each of the four shapes as its own benchmark, labelled "shape".
BENCHMARK(BM_EncodeAdversarial)
    ->Name("Codec/EncodeAdversarial1MiB")
    ->ArgName("shape")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
