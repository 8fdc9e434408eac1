/*
 * Times posEval on sixteen middle-game positions. They are parsed from FEN and passed through
 * updatePos on the first call of middleGames, so none of that falls inside the timed loop. One
 * constant evaluation state and one feature list serve all the calls.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Eval/Eval.h"
#include "Moves/Board.h"

using namespace zandrel;

namespace {

// Middle-game positions from common openings, both sides to move.
const std::vector<MyPos>& middleGames() {
    static const std::vector<MyPos> positions = [] {
        std::vector<MyPos> v;
        for (const char* fen : {
                 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                 "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                 "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                 "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                 "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8",
                 "r2q1rk1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB3PPP/R2QKB1R w KQ - 1 9",
                 "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 11",
                 "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12",
                 "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/2P2N1P/PPBN1PP1/R1BQR1K1 w - - 0 14",
                 "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R b KQkq - 0 7",
                 "3r1rk1/p4ppp/1pn1bq2/2p5/2P1N3/1P2PQ2/P4PPP/2R2RK1 b - - 2 19",
                 "r4rk1/pp3ppp/2n1b3/q1pp4/3P4/P1PBPN2/2Q2PPP/R4RK1 w - - 0 15",
                 "2kr3r/ppp2ppp/2n1bn2/2b1p3/4P3/2NP1N2/PPP1BPPP/R1B2RK1 w - - 4 9",
                 "r2q1rk1/pp2ppbp/2np1np1/8/2PNP1b1/2N1B3/PP2BPPP/R2QK2R w KQ - 3 9",
                 "r1b1k2r/ppq2ppp/2nbpn2/3p4/3P4/2NBPN2/PPQ2PPP/R1B1K2R w KQkq - 2 8",
                 "4rrk1/pp1n1pp1/1qp1p2p/3pP3/3P4/2PB1N1P/PPQ2PP1/4RRK1 w - - 0 18",
             })
            v.push_back(updatePos(posFromFen(fen)));
        return v;
    }();
    return positions;
}

}  // namespace

// The static score and features of one position (items processed = positions).
static void BM_PosEval(benchmark::State& state) {
    const std::vector<MyPos>& positions = middleGames();
    // Built from the parameter table before the loop, so the rate covers evaluation alone.
    const EvalState es = defaultEvalState(engineParamTable);
    FeatList feats;
    for (auto _ : state) {
        for (const MyPos& p : positions) {
            // The side to move is White in fourteen of the positions and Black in two.
            benchmark::DoNotOptimize(posEval(p, colorToMove(p), es, feats));
            // DoNotOptimize covers the returned score; this barrier covers what the call leaves in
            // memory, such as feats, which nothing here reads.
            benchmark::ClobberMemory();
        }
    }
    // One iteration is a pass over all sixteen, so 1000 iterations count as 16000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}
BENCHMARK(BM_PosEval);
