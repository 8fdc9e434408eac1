#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Moves/Base.h"
#include "Moves/Board.h"
#include "Moves/MoveGen.h"

using namespace zandrel;

namespace {

struct Step {
    MyPos pos;
    Move move;
};

// The positions and moves of random games from the start position (fixed
// seed), 1000 steps in all: every move the search would make, castling and
// promotions included.
const std::vector<Step>& gameSteps() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> v;
        std::mt19937_64 rng(7);
        MyPos p = updatePos(startFenPos());
        int length = 0;
        while (v.size() < 1000) {
            const Color c = colorToMove(p);
            PairList pairs;
            CastleList castles;
            genMoveLists(p, c, pairs, castles);
            std::vector<Move> legal;
            auto tryMove = [&](Move m) {
                const MyPos q = doFromToMove(m, p);
                if (!(q.check & ownPieces(q, c))) legal.push_back(m);
            };
            for (const SquarePair& pr : pairs) {
                tryMove(pairMove(p, pr, 0));
            }
            for (Move m : castles) tryMove(m);
            if (legal.empty() || ++length > 200) {
                p = updatePos(startFenPos());
                length = 0;
                continue;
            }
            const Move m = legal[rng() % legal.size()];
            v.push_back({p, m});
            p = doFromToMove(m, p);
        }
        return v;
    }();
    return steps;
}

}  // namespace

// Making a move onto a position stack slot: the search's path.
static void BM_DoFromToMoveInto(benchmark::State& state) {
    const std::vector<Step>& steps = gameSteps();
    MyPos out;
    for (auto _ : state) {
        for (const Step& s : steps) {
            doFromToMoveInto(s.move, s.pos, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}
BENCHMARK(BM_DoFromToMoveInto);

// The same returning the new position by value.
static void BM_DoFromToMove(benchmark::State& state) {
    const std::vector<Step>& steps = gameSteps();
    for (auto _ : state) {
        for (const Step& s : steps) {
            MyPos q = doFromToMove(s.move, s.pos);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}
BENCHMARK(BM_DoFromToMove);
