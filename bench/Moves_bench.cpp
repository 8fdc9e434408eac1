#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Moves/Moves.h"

using namespace zandrel;

namespace {

struct Probe {
    Bitboard occ;
    Square s;
};

// Random squares under random occupancies of about a quarter of the board.
const std::vector<Probe>& probes() {
    static const std::vector<Probe> ps = [] {
        std::mt19937_64 rng(42);
        std::vector<Probe> out(4096);
        for (auto& p : out) p = {rng() & rng(), static_cast<Square>(rng() % 64)};
        return out;
    }();
    return ps;
}

template <Bitboard (*Lookup)(Bitboard, Square)>
void lookups(benchmark::State& state) {
    const auto& ps = probes();
    for (auto _ : state) {
        Bitboard acc = 0;
        for (const Probe& p : ps) acc ^= Lookup(p.occ, p.s);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ps.size()));
}

void BM_RookAttacks(benchmark::State& state) { lookups<rookAttacks>(state); }
void BM_BishopAttacks(benchmark::State& state) { lookups<bishopAttacks>(state); }
void BM_QueenAttacks(benchmark::State& state) { lookups<queenAttacks>(state); }

// Each lookup's occupancy depends on the previous answer, as when attack
// sets feed one another: the latency of one lookup, not the throughput.
void BM_QueenAttacksChained(benchmark::State& state) {
    const auto& ps = probes();
    for (auto _ : state) {
        Bitboard acc = 0;
        for (const Probe& p : ps) acc = queenAttacks(p.occ ^ (acc & 0x0000000000FF0000ULL), p.s);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ps.size()));
}

// Both sliding tables from the descriptors, as at start-up.
void BM_BuildMagicTables(benchmark::State& state) {
    for (auto _ : state) {
        auto b = buildMagicTables(bishopDescriptor);
        auto r = buildMagicTables(rookDescriptor);
        benchmark::DoNotOptimize(b.table.data());
        benchmark::DoNotOptimize(r.table.data());
    }
}

}  // namespace

BENCHMARK(BM_RookAttacks);
BENCHMARK(BM_BishopAttacks);
BENCHMARK(BM_QueenAttacks);
BENCHMARK(BM_QueenAttacksChained);
BENCHMARK(BM_BuildMagicTables)->Unit(benchmark::kMillisecond);
