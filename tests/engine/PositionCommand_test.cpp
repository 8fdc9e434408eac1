#include "engine/PositionCommand.h"

#include <gtest/gtest.h>

#include "engine/EngineContext.h"
#include "support/NodeFixture.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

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
        try {
            build(uci::Pos{fen}, moves);
            return "";
        } catch (const PositionError& e) {
            return e.what();
        }
    }

    RecordingCtx ctx;
    TransTab table{uint64_t{1} << 18};
    MyState current = stateFromFen(table, startFen);
};

}  // namespace

TEST(PosSpecColor, SideFromTheSecondWord) {
    EXPECT_EQ(posSpecColor(uci::StartPos{}), White);
    EXPECT_EQ(posSpecColor(uci::Pos{"8/8/8/8/8/8/8/8 b - - 0 1"}), Black);
    EXPECT_EQ(posSpecColor(uci::Pos{"  8/8/8/8/8/8/8/8   white"}), White);
    for (const char* bad : {"8/8/8/8/8/8/8/8 x - - 0 1", "8/8/8/8/8/8/8/8", ""}) {
        try {
            posSpecColor(uci::Pos{bad});
            ADD_FAILURE() << bad;
        } catch (const PositionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Wrong fen: ") + bad);
        }
    }
}

TEST_F(PositionCommand, MovesArePlayedAndCounted) {
    const GamePosition g = build(uci::StartPos{}, {"e2e4", "e7e5"});
    ASSERT_EQ(g.state.stack.size(), 3u);
    EXPECT_EQ(g.toMove, White);
    EXPECT_EQ(g.state.mstats.nodes, 2);
    EXPECT_EQ(*g.state.hist, History{});
    EXPECT_NE(g.state.hist, current.hist);  // a new table
    EXPECT_EQ(g.state.hash, current.hash);  // the same transposition table
    EXPECT_EQ(g.state.evalst, current.evalst);
    EXPECT_EQ(build(uci::StartPos{}, {"e2e4"}).toMove, Black);
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/8/8/8/8/4K3 b - - 0 1"}, {"e8d8"}).toMove, White);
    EXPECT_EQ(build(uci::Pos{"4k3/8/8/8/8/8/8/4K3 b - - 0 1"}, {}).toMove, Black);
}

TEST_F(PositionCommand, SpecialGameMoves) {
    // Long castling with b1 attacked is legal chess; the king does not cross b1.
    GamePosition g = build(uci::Pos{"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1"}, {"e1c1"});
    EXPECT_EQ(squareContents(g.state.current(), 3), Busy(White, Rook));
    // En passant after a double step, and an under-promotion.
    g = build(uci::Pos{"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1"}, {"e2e4", "f4e3"});
    EXPECT_EQ(squareContents(g.state.current(), 28), Empty);
    g = build(uci::Pos{"4k3/P7/8/8/8/8/8/4K3 w - - 0 1"}, {"a7a8n"});
    EXPECT_EQ(squareContents(g.state.current(), 56), Busy(White, Knight));
}

TEST_F(PositionCommand, RefusedCommands) {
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
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", {"e1f1"}, "Illegal move e1f1"},                // into check
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", {"e1g1"}, "Illegal move e1g1"},              // out of check
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", {"e1g1"}, "Illegal move e1g1"},              // across f1
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", {"e1g1"}, "Illegal move e1g1"},                // no right
        {"4k3/8/8/4PNp1/8/8/8/4K3 w - - 0 1", {"e5g6"}, "Illegal move e5g6"},             // no en passant two files over
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, ""},
        {"4k3/8/8/8/8/8/8/4K3 w", {}, "Wrong fen"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", {}, "Wrong fen"},
        {"4k3/8/9/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", {}, "Wrong fen: 4k3/8/8/8/8/8/8/K3K3 w - - 0 1: White has 2 kings"},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},                              // Black in check, White to move
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", {}, "Wrong fen"},
    };
    for (const auto& c : cases) {
        const std::string why = refusal(c.fen, c.moves);
        if (*c.reason == 0)
            EXPECT_EQ(why, "") << c.fen;
        else
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.fen << " gave " << why;
    }
}
