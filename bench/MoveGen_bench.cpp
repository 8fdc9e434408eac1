#include <benchmark/benchmark.h>

#include <array>

#include "Moves/MoveGen.h"

using namespace zandrel;

namespace {

// The start position, a middle game with both castlings open, and a
// position in check (evasions).
constexpr std::array<const char*, 3> fixedFens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",
};

const MyPos& fixedPosition(int64_t i) {
    static const std::array<MyPos, 3> positions = [] {
        std::array<MyPos, 3> a{};
        for (size_t k = 0; k < a.size(); ++k) a[k] = updatePos(posFromFen(fixedFens[k]));
        return a;
    }();
    return positions[i];
}

// The node layer's full list: the evasions in check, otherwise promotions,
// captures, quiet moves and castling.
inline int allMoves(const MyPos& p, PairList& pairs) {
    pairs.clear();
    CastleList castles;
    genMoveLists(p, colorToMove(p), pairs, castles);
    return pairs.size() + castles.size();
}

}  // namespace

static void BM_GenAllMoves(benchmark::State& state) {
    const MyPos& p = fixedPosition(state.range(0));
    PairList pairs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        benchmark::DoNotOptimize(allMoves(p, pairs));
        benchmark::ClobberMemory();
    }
    state.counters["moves"] = allMoves(p, pairs);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenAllMoves)->DenseRange(0, 2);

// The any-move test that the static value asks.
static void BM_GenMoveAll(benchmark::State& state) {
    const MyPos& p = fixedPosition(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        benchmark::DoNotOptimize(genMoveAll(p, colorToMove(p)));
    }
}
BENCHMARK(BM_GenMoveAll)->DenseRange(0, 2);
