// The node layer's move rules: exact leaf counts under this engine's rules
// (queen promotions only, no en passant, no queen-side castling across an
// attacked b1 or b8), and the root moves of many positions against another
// engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/FenText.h"
#include "support/NodeFixture.h"
#include "support/OutsideProgram.h"
#include "support/ReferenceMoves.h"
#include "support/SlowMoves.h"

namespace zandrel {
namespace {

using testing::NodeFixture;

// Each row holds a position, a depth and its leaf count. The same position at growing depths helps
// to locate an error: if depth 1 passes and depth 2 fails, the fault lies in the replies. The
// rules show in the numbers: in the last position d7xc8 counts once, as a queen, so the root has
// 41 moves where four promotion pieces would give 44.
const testing::PerftCase quickCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 20},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2, 400},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1, 48},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2037},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 1, 14},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 2, 191},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2810},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43087},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 1, 6},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 2, 222},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 7855},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 1, 41},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1373},
};

TEST(NodePerft, LeafCountsUnderTheEnginesRules) {
    for (const auto& c : quickCases) {
        NodeFixture f(c.fen);
        EXPECT_EQ(testing::nodePerft(f.node, c.depth), c.nodes) << c.fen << " depth " << c.depth;
        // The walk makes and undoes moves on one shared state, so a single remaining entry shows
        // that the makes and undos balanced.
        EXPECT_EQ(f.state.stack.size(), 1u);
    }
}

TEST(NodePerft, ProgramPrintsTheCount) {
    // The single quotes keep the FEN, which contains spaces, together as one argument, with the
    // depth as the next.
    const testing::ProgramRun run = testing::runProgram(
        std::string(ZANDREL_PERFT_PROGRAM) + " 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' 3");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "8902\n");
    // A bad FEN and then a missing depth must both give a nonzero status. The run above has
    // already shown that the program starts, so a failed launch is not mistaken for a refusal.
    EXPECT_NE(std::system((std::string(ZANDREL_PERFT_PROGRAM) + " 'not a fen' 2 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(ZANDREL_PERFT_PROGRAM) + " x 2>/dev/null").c_str()), 0);
}

TEST(NodePerft, RootMovesMatchAnotherEngine) {
    ZANDREL_OUTSIDE_PROGRAM(stockfish, "stockfish");
    std::vector<std::string> fens;
    testing::forRandomGamePositions(2026, 1200, [&](const MyPos& p) { fens.push_back(testing::toFen(p)); });
    std::ifstream epd(std::string(ZANDREL_TEST_DATA) + "/perft.epd");
    for (std::string line; std::getline(epd, line);) {
        if (line.empty()) continue;
        // Only the text before the first semicolon is the position; without one, find returns npos
        // and substr keeps the whole line.
        MyPos p = posFromFen(line.substr(0, line.find(';')));
        completePos(p);
        fens.push_back(testing::toFen(p));
    }
    ASSERT_GE(fens.size(), 1200u);
    const auto reference = testing::referenceRootMoves(stockfish, fens);
    // This must stop the test, because the loop below indexes both lists with the same i.
    ASSERT_EQ(reference.size(), fens.size());
    size_t listed = 0;
    for (const auto& moves : reference) listed += moves.size();
    // For 1200 positions this asks for more than 24000 moves.
    EXPECT_GT(listed, 20 * fens.size());  // the reference did answer
    for (size_t i = 0; i < fens.size(); ++i) {
        const auto ours = testing::nodeRootMoves(fens[i]);
        EXPECT_EQ(ours, reference[i]) << fens[i];
        // EXPECT_EQ does not end the loop, and one wrong rule would fail in many positions, so
        // only the first mismatch is printed.
        if (ours != reference[i]) break;
    }
}

}  // namespace
}  // namespace zandrel
