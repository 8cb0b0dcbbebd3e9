// ARC_KeyConv over 64 KiB against memcpy of the same size, in one run: the
// unscramble runs over every byte read out of an archive, so it should cost
// about what a copy does (goal: at least 5 GB/s).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "archive/key.h"

namespace {

constexpr std::size_t block = 64 * 1024;

void BM_KeyConv64KiB(benchmark::State& state) {
    std::vector<unsigned char> data(block, 0x5A);
    unsigned char key[ARC_KEY_SIZE];
    ARC_KeyCreate(nullptr, key);
    const std::int64_t position = state.range(0);
    for (auto _ : state) {
        ARC_KeyConv(data.data(), static_cast<std::int64_t>(data.size()), position, key);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}
BENCHMARK(BM_KeyConv64KiB)->Arg(0)->Arg(7);

void BM_Memcpy64KiB(benchmark::State& state) {
    std::vector<unsigned char> source(block, 0x5A), destination(block);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), block);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block));
}
BENCHMARK(BM_Memcpy64KiB);

}  // namespace
