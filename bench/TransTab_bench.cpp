#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "Hash/TransTab.h"

using namespace zandrel;

namespace {

// Keys in `cells` cells of a table of `entries` entries, four to a cell (one
// in the largest table, whose key list would otherwise outgrow the table), stored once so that every probe finds its
// entry, and walked in a shuffled order so that no prefetcher guesses the next cell. Generation 1, as at the first
// "go": a zeroed entry is then of an older generation and free for the taking.
struct Setup {
    TransTab table;
    Cache c;
    std::vector<uint64_t> keys;

    Setup(uint64_t entries, uint64_t cells) : table(entries), c(newGen(table.cache())) {
        std::mt19937_64 rng(42);
        const uint64_t count = std::min<uint64_t>(uint64_t{1} << 22, 4 * cells);
        for (uint64_t i = 0; i < count; ++i) {
            // An odd multiplier visits every cell once before any twice.
            const uint64_t cell = (i * 0x9E3779B97F4A7C15ULL) & (cells - 1);
            keys.push_back((rng() & c.mimask) | (cell << 2) | (rng() & 3));
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        for (uint64_t k : keys) writeCache(c, k, 5, 1, 17, 0x31C, 1000);
        for (uint64_t k : keys)
            if (!readCache(c, k)) throw std::logic_error("bench setup: key lost");
    }
};

// Argument 0: log2 of the table's entries; argument 1: log2 of the cells the
// keys touch (256 cells = 16 KB stays in the first-level cache).
void BM_TTProbe(benchmark::State& state) {
    Setup s(uint64_t{1} << state.range(0), uint64_t{1} << state.range(1));
    const Cache c = s.c;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readCache(c, s.keys[i]));
        i = i + 1 == s.keys.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TTStore(benchmark::State& state) {
    Setup s(uint64_t{1} << state.range(0), uint64_t{1} << state.range(1));
    Cache c = s.c;
    size_t i = 0;
    int32_t n = 0;
    for (auto _ : state) {
        writeCache(c, s.keys[i], 7, 2, n & 1023, 0x35C, n);
        ++n;
        i = i + 1 == s.keys.size() ? 0 : i + 1;
        if (i == 0) c = newGen(c);  // stores of a new generation
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
}

// 2^18 entries (4 MB) with 16 KB in use; the default 2^19 (8 MB) in full;
// 2^24 entries (256 MB) in full, beyond every cache level.
#define TT_SIZES Args({18, 8})->Args({19, 17})->Args({24, 22})

}  // namespace

BENCHMARK(BM_TTProbe)->TT_SIZES;
BENCHMARK(BM_TTStore)->TT_SIZES;
