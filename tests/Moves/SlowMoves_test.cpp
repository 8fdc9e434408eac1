// The reference generator itself, checked on counts from stockfish's
// "go perft" less the moves this engine does not generate.
#include "support/SlowMoves.h"

#include <gtest/gtest.h>

using namespace zandrel;
using namespace zandrel::testing;

TEST(SlowMoves, PerftUnderTheEngineRules) {
    for (const PerftCase& c : enginePerftCases)
        EXPECT_EQ(perftWith(updatePos(posFromFen(c.fen)), c.depth, slowLegalMoves), c.nodes) << c.fen;
}
