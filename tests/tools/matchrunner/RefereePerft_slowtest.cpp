// The referee's move rules against stockfish's "go perft" on positions from
// random games, chosen where castling, en passant or a promotion is possible.
#include <gtest/gtest.h>

#include <random>

#include "support/OutsideProgram.h"
#include "tools/matchrunner/EngineProcess.h"
#include "tools/matchrunner/Referee.h"

namespace zandrel::match {
namespace {

using namespace std::chrono_literals;

// Plays seeded random games through the referee, keeps the positions where special finds a
// castling, en passant or promotion among the legal moves, plus one every forty plies, and
// compares three-ply leaf counts with Stockfish's. special has to see the board before the move is
// played, since it looks up the piece on the from square.
bool special(const RefBoard& b, const RefMove& m) {
    const Piece p = pieceAt(b, m.from);
    return m.promo != Pawn || (p == King && std::abs(m.to - m.from) == 2) || (p == Pawn && m.to == b.epTarget);
}

std::vector<RefBoard> samplePositions() {
    std::vector<RefBoard> out;
    // The cap of 150 is checked only between games, so the last game can take the total past it.
    for (uint32_t seed = 1; seed <= 40 && out.size() < 150; ++seed) {
        std::mt19937 rng(seed);
        RefGame game;
        for (int32_t ply = 0; ply < 400 && game.verdict().outcome == GameOutcome::Ongoing; ++ply) {
            const RefMoveList moves = legalMoves(game.board());
            bool wanted = ply % 40 == 0;
            for (const RefMove& m : moves) wanted |= special(game.board(), m);
            if (wanted) out.push_back(game.board());
            // An ongoing verdict implies a legal move, as mate and stalemate end the game, so the
            // modulus is not zero.
            game.play(moves.items[rng() % moves.size]);
        }
    }
    return out;
}

TEST(RefereePerftOracle, AgreesWithStockfish) {
    ZANDREL_OUTSIDE_PROGRAM(stockfish, "stockfish");
    StopSwitch stop;
    EngineProcess sf(LaunchSpec{stockfish, {}, ""});
    const auto limit = [] { return Clock::now() + 20s; };
    const std::vector<RefBoard> positions = samplePositions();
    ASSERT_GE(positions.size(), 100u);
    int32_t promotions = 0, enPassant = 0, castles = 0;
    for (const RefBoard& b : positions) {
        for (const RefMove& m : legalMoves(b)) {
            promotions += m.promo != Pawn;
            enPassant += pieceAt(b, m.from) == Pawn && m.to == b.epTarget;
            castles += pieceAt(b, m.from) == King && std::abs(m.to - m.from) == 2;
        }
        const std::string fen = fenOf(b);
        ASSERT_TRUE(sf.send("position fen " + fen, limit()));
        ASSERT_TRUE(sf.send("go perft 3", limit()));
        std::string line;
        uint64_t count = 0;
        // Lines before the total are skipped. If the engine stops answering, count stays 0 and the
        // comparison below fails for a position that has leaves at depth 3.
        while (sf.readLine(line, limit(), stop) == EngineProcess::Read::Line) {
            if (line.rfind("Nodes searched: ", 0) == 0) {
                count = std::stoull(line.substr(16));
                break;
            }
        }
        EXPECT_EQ(perft(b, 3), count) << fen;
    }
    // Without these checks a sample that no longer reached the special moves would still pass.
    EXPECT_GT(promotions, 0);
    EXPECT_GT(enPassant, 0);
    EXPECT_GT(castles, 0);
    sf.shutdown(2s);
}

}  // namespace
}  // namespace zandrel::match
