/*
 * Times completePos on four fixed positions, which are parsed from FEN once and kept. Since
 * completePos changes the position it is given, the benchmark works on its own copy and leaves the
 * shared list as parsed.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Moves/Board.h"

using namespace zandrel;

namespace {

const std::vector<MyPos>& fixedPositions() {
    static const std::vector<MyPos> positions = [] {
        std::vector<MyPos> v;
        for (const char* fen : {
                 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                 "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                 "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             })
            v.push_back(posFromFen(fen));
        return v;
    }();
    return positions;
}

}  // namespace

// Completing a position from its planes: piece sets, attack sets, check.
static void BM_CompletePos(benchmark::State& state) {
    std::vector<MyPos> positions = fixedPositions();
    for (auto _ : state) {
        for (MyPos& p : positions) {
            // After the first round the input is a position this loop has already completed.
            completePos(p);
            benchmark::DoNotOptimize(p.check);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}
BENCHMARK(BM_CompletePos);
