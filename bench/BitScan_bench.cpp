/*
 * Times popLsb by emptying 1024 random bitboards built from a fixed seed.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "Moves/GenMagics.h"

using namespace zandrel;

// Walks random bitboards square by square, as the generators do.
static void BM_SquareWalk(benchmark::State& state) {
    std::mt19937_64 rng(1);
    std::vector<Bitboard> boards(1024);
    // The AND keeps a bit one time in four, so about 16 of 64 squares are set.
    for (auto& b : boards) b = rng() & rng();
    for (auto _ : state) {
        for (Bitboard b : boards) {
            int32_t acc = 0;
            while (b) acc += popLsb(b);
            benchmark::DoNotOptimize(acc);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boards.size()));
}
BENCHMARK(BM_SquareWalk);
