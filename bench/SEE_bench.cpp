/*
 * Times seeEntry on six middle-game positions, prepared once through updatePos before the timing
 * starts. A second, untimed pass adds up the captures that the two lists hold, to show how much
 * work one round does.
 */
#include <benchmark/benchmark.h>

#include <array>

#include "Moves/Board.h"
#include "Moves/SEE.h"

using namespace zandrel;

namespace {

// Middle games with contact between the armies, so that most positions have
// defended targets and exchanges to evaluate.
constexpr std::array<const char*, 6> middleGameFens = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R b KQkq - 0 7",
    "r2q1rk1/pp2ppbp/2np1np1/8/2PNP1b1/2N1B3/PP2BPPP/R2QK2R w KQ - 3 9",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12",
    "3r1rk1/p4ppp/1pn1bq2/2p5/2P1N3/1P2PQ2/P4PPP/2R2RK1 b - - 2 19",
};

const std::array<MyPos, middleGameFens.size()>& middleGames() {
    static const std::array<MyPos, middleGameFens.size()> positions = [] {
        std::array<MyPos, middleGameFens.size()> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = updatePos(posFromFen(middleGameFens[i]));
        return a;
    }();
    return positions;
}

}  // namespace

// Both capture lists of the side to move (items processed = seeEntry calls).
static void BM_SeeEntry(benchmark::State& state) {
    const auto& positions = middleGames();
    // Reused for all calls without being cleared here, so the capture count relies on seeEntry
    // starting both lists afresh.
    SeeLists lists;
    for (auto _ : state) {
        for (const MyPos& p : positions) {
            seeEntry(p, colorToMove(p), lists);
            benchmark::DoNotOptimize(lists);
            benchmark::ClobberMemory();
        }
    }
    int captures = 0;
    for (const MyPos& p : positions) {
        seeEntry(p, colorToMove(p), lists);
        captures += lists.nonLosing.size() + lists.losing.size();
    }
    // A plain total for one pass over the positions, whatever the number of iterations.
    state.counters["captures"] = captures;
    // The counting pass is left out: 1000 iterations give 6000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}
BENCHMARK(BM_SeeEntry);
