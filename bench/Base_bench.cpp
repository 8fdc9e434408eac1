// The node layer's speed: perft through its move lists and doMove, each made
// position evaluated as the search reads it, and doMove + undoMove pairs.
#include <benchmark/benchmark.h>

#include <random>

#include "../tests/support/NodeFixture.h"

namespace zandrel {
namespace {

// Leaf count as nodePerft counts it, each move made as a search move (its
// evaluation deferred, the repetition and fifty-move checks run) and each
// position it makes given its static value through staticVal, which runs
// the deferred evaluation, as the search does.
int64_t evaluatedPerft(Node& node, int depth) {
    const MoveLists lists = node.genMoves(0, 0, false);
    int64_t total = 0;
    for (const MoveList* list : {&lists.first, &lists.second})
        for (Move m : *list) {
            if (node.doMove(m, false) == Illegal) continue;
            benchmark::DoNotOptimize(node.staticVal());
            total += depth == 1 ? 1 : evaluatedPerft(node, depth - 1);
            node.undoMove();
        }
    return total;
}

void perftBench(benchmark::State& state, const char* fen, int depth) {
    ensureMagicTables();
    testing::NodeFixture f(fen);
    int64_t nodes = 0;
    for (auto _ : state) {
        const int64_t before = f.node.curNodes();
        benchmark::DoNotOptimize(evaluatedPerft(f.node, depth));
        nodes += f.node.curNodes() - before;
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_NodePerftStart(benchmark::State& state) {
    perftBench(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4);
}
BENCHMARK(BM_NodePerftStart)->Unit(benchmark::kMillisecond);

void BM_NodePerftKiwipete(benchmark::State& state) {
    perftBench(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3);
}
BENCHMARK(BM_NodePerftKiwipete)->Unit(benchmark::kMillisecond);

// A random game of legal moves through the node layer, then doMove and
// undoMove of each move from its position.
void BM_DoUndo(benchmark::State& state) {
    ensureMagicTables();
    testing::NodeFixture f;
    std::mt19937 rng(7);
    std::vector<std::vector<Move>> path;  // the legal moves at each ply
    std::vector<Move> game;               // the move played at each ply
    for (int ply = 0; ply < 120; ++ply) {
        const MoveLists lists = f.node.genMoves(0, 0, false);
        std::vector<Move> legal;
        for (const MoveList* l : {&lists.first, &lists.second})
            for (Move m : *l)
                if (f.node.doMove(m, true) != Illegal) {
                    legal.push_back(m);
                    f.node.undoMove();
                }
        if (legal.empty()) break;
        path.push_back(legal);
        game.push_back(legal[rng() % legal.size()]);
        f.node.doMove(game.back(), true);
    }
    // Walk back along the game, trying every legal move of every position.
    int64_t pairs = 0;
    for (auto _ : state) {
        for (size_t i = path.size(); i-- > 0;) {
            f.node.undoMove();
            for (Move m : path[i]) {
                benchmark::DoNotOptimize(f.node.doMove(m, false));
                f.node.undoMove();
            }
            pairs += static_cast<int64_t>(path[i].size());
        }
        state.PauseTiming();
        for (Move m : game) f.node.doMove(m, true);
        state.ResumeTiming();
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoUndo);

}  // namespace
}  // namespace zandrel
