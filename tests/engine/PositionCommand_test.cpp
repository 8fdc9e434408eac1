/*
 * Checks how a position command, a start position or FEN plus a list of moves, becomes a game
 * position or is refused with a PositionError. The fixture turns move texts into moves and passes
 * them to buildGamePosition together with a prior engine state, from which the new one takes its
 * shared tables. The tests then read the side to move, the board, the en passant right or the
 * error text. The last test takes built positions further and asks for any legal move, which needs
 * the en passant right as well as the state.
 */
#include "engine/PositionCommand.h"

#include <gtest/gtest.h>

#include "engine/EngineContext.h"
#include "support/NodeFixture.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

// Reads a move without knowing the board: castling and en passant also come out as normal moves,
// so e1c1 is just 4 to 2 and buildGamePosition has to recognise it. The text must have at least
// four characters; a fifth names the promotion piece.
Move mv(std::string_view t) {
    Move m = makeNormalMove(t[0] - 'a' + 8 * (t[1] - '1'), t[2] - 'a' + 8 * (t[3] - '1'));
    return t.size() > 4 ? makePromoFromChar(t[4], m) : m;
}

std::vector<Move> mvs(std::initializer_list<std::string_view> texts) {
    std::vector<Move> out;
    for (auto t : texts) out.push_back(mv(t));
    return out;
}

class PositionCommand : public ::testing::Test {
protected:
    GamePosition build(const uci::PosSpec& from, std::initializer_list<std::string_view> moves) {
        return buildGamePosition(from, mvs(moves), current, ctx);
    }
    // The reason a command is refused, or "" when it is played.
    std::string refusal(const char* fen, std::initializer_list<std::string_view> moves) {
        // Only PositionError counts as a refusal; another exception leaves this function and fails
        // the test.
        try {
            build(uci::Pos{fen}, moves);
            return "";
        } catch (const PositionError& e) {
            return e.what();
        }
    }

    RecordingCtx ctx;
    // Must stay declared before current, whose initialiser uses it: members are initialised in
    // order of declaration.
    TransTab table{uint64_t{1} << 18};
    MyState current = stateFromFen(table, startFen);
};

}  // namespace

TEST(PosSpecColor, SideFromTheSecondWord) {
    EXPECT_EQ(posSpecColor(uci::StartPos{}), White);
    EXPECT_EQ(posSpecColor(uci::Pos{"8/8/8/8/8/8/8/8 b - - 0 1"}), Black);
    // Leading and repeated blanks do not shift the words, and the side may be written out.
    EXPECT_EQ(posSpecColor(uci::Pos{"  8/8/8/8/8/8/8/8   white"}), White);
    // An unknown side, a missing second word and an empty text are all refused.
    for (const char* bad : {"8/8/8/8/8/8/8/8 x - - 0 1", "8/8/8/8/8/8/8/8", ""}) {
        try {
            posSpecColor(uci::Pos{bad});
            // Reached only when nothing was thrown.
            ADD_FAILURE() << bad;
        } catch (const PositionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Wrong fen: ") + bad);
        }
    }
}

TEST_F(PositionCommand, MovesArePlayedAndCounted) {
    const GamePosition g = build(uci::StartPos{}, {"e2e4", "e7e5"});
    // The stack holds the first position and one more per move: 1 + 2 = 3.
    ASSERT_EQ(g.state.stack.size(), 3u);
    EXPECT_EQ(g.toMove, White);
    EXPECT_EQ(g.state.mstats.nodes, 2);
    // The contents are compared here and the pointers on the next line: the table must be both
    // blank and not the one that current uses.
    EXPECT_EQ(*g.state.hist, History{});
    EXPECT_NE(g.state.hist, current.hist);  // a new table
    EXPECT_EQ(g.state.hash, current.hash);  // the same transposition table
    EXPECT_EQ(g.state.evalst, current.evalst);
    EXPECT_EQ(build(uci::StartPos{}, {"e2e4"}).toMove, Black);
    // The side comes from the FEN and flips with each move, so one move by Black leaves White to
    // move.
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/8/8/8/8/4K3 b - - 0 1"}, {"e8d8"}).toMove, White);
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/8/8/8/8/4K3 b - - 0 1"}, {}).toMove, Black);
}

TEST_F(PositionCommand, SpecialGameMoves) {
    // Long castling with b1 attacked is legal chess; the king does not cross b1.
    GamePosition g = build(uci::Pos{"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1"}, {"e1c1"});
    // Square 3 is d1, where the rook lands when the king goes to c1; this shows that e1c1 was
    // played as castling and not as a plain king move.
    EXPECT_EQ(squareContents(g.state.current(), 3), Busy(White, Rook));
    // En passant after a double step, and an under-promotion.
    g = build(uci::Pos{"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1"}, {"e2e4", "f4e3"});
    // Square 28 is e4: the pawn that made the double step is gone, though the capture landed on
    // e3.
    EXPECT_EQ(squareContents(g.state.current(), 28), Empty);
    g = build(uci::Pos{"4k3/P7/8/8/8/8/8/4K3 w - - 0 1"}, {"a7a8n"});
    EXPECT_EQ(squareContents(g.state.current(), 56), Busy(White, Knight));
}

TEST_F(PositionCommand, RefusedCommands) {
    // The number in a message counts from 1 over the moves of both sides. After d7d5 the right to
    // take on d6 lasts for White's next move only; e1e2 lets it lapse, so e5d6 is refused as move
    // 4. An empty list of moves tests the FEN alone.
    const struct {
        const char* fen;
        std::initializer_list<std::string_view> moves;
        const char* reason;  // the start of the message
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e7e5", "g1f3"}, ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e5"}, "Illegal move e2e5 (move 1)"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e2e4"}, "Illegal move e2e4 (move 2)"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e7e5"}, "Illegal move e7e5"},  // not its turn
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e3e4"}, "Illegal move e3e4"},  // empty square
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4q"}, "Illegal move e2e4q"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", {"e1f1"}, ""},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", {"e1e2", "a1a2", "e2d1"}, ""},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", {"e1f1"}, "Illegal move e1f1"},     // into check
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", {"e1g1"}, "Illegal move e1g1"},   // out of check
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", {"e1g1"}, "Illegal move e1g1"},   // across f1
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", {"e1g1"}, "Illegal move e1g1"},     // no right
        {"4k3/8/8/4PNp1/8/8/8/4K3 w - - 0 1", {"e5g6"}, "Illegal move e5g6"},  // no en passant two files over
        // En passant only with the right, from the FEN or the move before.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", {"e5d6"}, "Illegal move e5d6 (move 1)"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}, ""},
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}, "Illegal move e5d6"},  // d5 cannot come from d7
        {"4k3/8/3P4/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}, "Illegal move e5d6"},  // d6 taken
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", {"e5d6"}, "Illegal move e5d6"},    // the wrong side's rank
        {"4k3/8/8/3pP3/8/8/8/4K3 w - f6 0 1", {"e5d6"}, "Illegal move e5d6"},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6"}, ""},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e1e2", "e8e7", "e5d6"}, "Illegal move e5d6 (move 4)"},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d6", "e1e2", "d6d5", "e5d6"}, "Illegal move e5d6 (move 4)"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", {"d4e3"}, ""},
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", {"b5c6"}, "Illegal move b5c6"},  // bares the king
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, ""},
        {"4k3/8/8/8/8/8/8/4K3 w", {}, "Wrong fen"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", {}, "Wrong fen"},
        {"4k3/8/9/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", {}, "Wrong fen: 4k3/8/8/8/8/8/8/K3K3 w - - 0 1: White has 2 kings"},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},  // Black in check, White to move
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},
    };
    for (const auto& c : cases) {
        const std::string why = refusal(c.fen, c.moves);
        // An empty reason needs its own branch: every text begins with "", so the prefix test
        // below would accept any refusal.
        if (*c.reason == 0)
            EXPECT_EQ(why, "") << c.fen;
        else
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.fen << " gave " << why;
    }
}

TEST(FenEnPassant, OnlyASquareTheLastMoveCanHavePassed) {
    // A square is kept only if the last move can have been a double step over it. For d6 (3 + 8 *
    // 5 = 43) with White to move, a black pawn must stand on d5, and d6 and d7 must be empty. The
    // rank must suit the side to move, so d3 (19) counts only for Black.
    const struct {
        const char* fen;
        std::optional<Square> square;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 43},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 19},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", 43},  // a right that no pawn can use
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", std::nullopt},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", std::nullopt},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6 0 1", std::nullopt},
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6 0 1", std::nullopt},  // its own pawn in front
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", std::nullopt},
        {"4k3/3r4/8/3pP3/8/8/8/4K3 w - d6 0 1", std::nullopt},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d66 0 1", std::nullopt},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - i6 0 1", std::nullopt},
    };
    // The text supplies the en passant field and the position supplies the pieces to test it
    // against.
    for (const auto& c : cases) EXPECT_EQ(fenEnPassant(c.fen, updatePos(posFromFen(c.fen))), c.square) << c.fen;
    // This board allows d6, as the first case shows, so the missing field alone is the cause of
    // the empty result.
    const MyPos p = updatePos(posFromFen(cases[0].fen));
    EXPECT_EQ(fenEnPassant("4k3/8/8/3pP3/8/8/8/4K3 w -", p), std::nullopt);  // no fourth field
}

TEST_F(PositionCommand, TheRightLastsOneMove) {
    // Without moves the right from the FEN is kept; a move that is not a double step clears it.
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}, {}).enPassant, 43);
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}, {"e1e2"}).enPassant, std::nullopt);
    // 20 is e3, the square passed over. It is recorded although no black pawn stands near enough
    // to use it.
    EXPECT_EQ(build(uci::StartPos{}, {"e2e4"}).enPassant, 20);
    EXPECT_EQ(build(uci::StartPos{}, {"e2e4", "g8f6"}).enPassant, std::nullopt);
    EXPECT_EQ(build(uci::StartPos{}, {"e2e3"}).enPassant, std::nullopt);
    const GamePosition g = build(uci::Pos{"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"}, {"e5d6"});
    // Square 35 is d5, beside the capturing pawn's start and not its target, so it has to be
    // emptied separately.
    EXPECT_EQ(squareContents(g.state.current(), 35), Empty);  // the d5 pawn is taken
    EXPECT_EQ(squareContents(g.state.current(), 43), Busy(White, Pawn));
}

// The move a GUI gets when the search has none: en passant where it is the
// only move, none in mate and stalemate.
TEST_F(PositionCommand, AnyLegalGameMove) {
    // The third and fourth rows share one board and differ only in the right to d6, which alone
    // decides between e5d6 and no move. The last two are mate and stalemate, which give the same
    // empty result, so a caller must tell them apart by other means.
    const struct {
        const char* fen;
        std::initializer_list<std::string_view> moves;
        const char* move;  // "" for none
    } cases[] = {
        {"8/8/7R/k7/2pN4/2K5/1P6/3B4 w - - 0 1", {"b2b4"}, "c4b3"},
        {"5r2/3p3k/2p5/1n2P3/4K3/r7/8/8 b - - 0 1", {"d7d5"}, "e5d6"},
        {"8/8/4n3/3pP3/8/6b1/5k2/7K w - d6 0 1", {}, "e5d6"},
        {"8/8/4n3/3pP3/8/6b1/5k2/7K w - - 0 1", {}, ""},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", {}, ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, ""},
    };
    for (const auto& c : cases) {
        const GamePosition g = build(uci::Pos{c.fen}, c.moves);
        // The right is held beside the state in GamePosition, so it has to be passed along;
        // without it an only move by en passant would be missed.
        const std::optional<Move> m = anyLegalGameMove(g.state, g.enPassant, ctx);
        EXPECT_EQ(m ? showMove(*m) : "", c.move) << c.fen;
    }
    const GamePosition start = build(uci::StartPos{}, {});
    const std::optional<Move> m = anyLegalGameMove(start.state, std::nullopt, ctx);
    ASSERT_TRUE(m.has_value());
    // Which move comes back is left open, so it is replayed from the start position to prove it
    // legal. The temporary string lives until the end of the full expression, which keeps c_str()
    // valid during the call.
    EXPECT_EQ(refusal(std::string(startFen).c_str(), {showMove(*m)}), "");
    // A default state, with no position built into it, must give no move.
    EXPECT_EQ(anyLegalGameMove(MyState{}, std::nullopt, ctx), std::nullopt);
}
