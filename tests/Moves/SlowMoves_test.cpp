// The reference generator itself, checked on counts from stockfish's
// "go perft" less the moves this engine does not generate.
#include "support/SlowMoves.h"

#include <gtest/gtest.h>

using namespace zandrel;
using namespace zandrel::testing;

namespace {

int64_t slowPerft(const MyPos& p, int depth) {
    if (depth == 0) return 1;
    int64_t n = 0;
    for (Move m : slowLegalMoves(p)) n += slowPerft(slowMakeMove(p, m), depth - 1);
    return n;
}

}  // namespace

TEST(SlowMoves, PerftUnderTheEngineRules) {
    struct Case {
        const char* fen;
        int depth;
        int64_t nodes;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2037},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2810},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1373},
    };
    for (const auto& c : cases) EXPECT_EQ(slowPerft(updatePos(posFromFen(c.fen)), c.depth), c.nodes) << c.fen;
}
