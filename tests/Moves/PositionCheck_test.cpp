#include "Moves/PositionCheck.h"

#include <gtest/gtest.h>

#include "Moves/Board.h"

using namespace zandrel;

namespace {

struct Case {
    const char* fen;
    const char* reason;  // "" when the position can be played
};

// Each faulty position differs from a playable neighbour by one piece or the side to move.
const Case cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", ""},
    // The side to move may be in check; the other side may not.
    {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", ""},
    {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", "the side not to move is in check"},
    {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
    {"8/8/8/8/8/8/8/4K3 w - - 0 1", "Black has 0 kings"},
    {"4k3/8/8/8/8/8/8/8 b - - 0 1", "White has 0 kings"},
    {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "White has 2 kings"},
    {"k3k3/8/8/8/8/8/8/4K3 w - - 0 1", "Black has 2 kings"},
    {"8/8/8/8/8/8/3k4/4K3 w - - 0 1", "the kings stand on adjacent squares"},
    {"8/8/8/8/8/8/8/3kK3 b - - 0 1", "the kings stand on adjacent squares"},
    {"8/8/8/8/8/8/8/k6K w - - 0 1", ""},  // a1 and h1 wrap-around is not adjacency
    {"7k/K7/8/8/8/8/8/8 w - - 0 1", ""},
    {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "a pawn stands on the first or last rank"},
    {"4k2p/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on the first or last rank"},
    {"P3k3/8/8/8/8/8/8/4K3 b - - 0 1", "a pawn stands on the first or last rank"},
    {"4k3/P7/8/8/8/8/7p/4K3 w - - 0 1", ""},
};

}  // namespace

TEST(PlayabilityError, TableOfPositions) {
    for (const Case& c : cases) {
        const MyPos p = updatePos(posFromFen(c.fen));
        EXPECT_EQ(playabilityError(p), c.reason) << c.fen;
    }
}
