// A node's move list and its walk: over the scripted node layer, which
// lists all at once, and over the node layer, which puts the second list off.
#include "Search/MovePicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NodeFixture.h"
#include "support/ScriptedNode.h"
#include "support/SearchFixture.h"

namespace zandrel {
namespace {

using testing::line;
using testing::NodeFixture;
using testing::ScriptedNode;

template <typename N>
std::vector<Move> walk(MovePicker<N>& picker) {
    std::vector<Move> out;
    for (Move m; picker.next(m);) out.push_back(m);
    return out;
}

TEST(MovePicker, PresetMoveFirstListKillersSecondList) {
    ScriptedNode n;
    n.pos(0).first = {1, 2};
    n.pos(0).second = {3, 4, 5, 4};
    struct Case {
        const char* what;
        PathMoves preset;
        Killer killer;
        int32_t d, ply;
        bool f;
        const char* generated;
        std::vector<Move> order;
    };
    const Case cases[] = {
        {"the lists as they are", line({}), noKiller, 3, 0, false, "genMoves 3 0 F", {1, 2, 3, 4, 5, 4}},
        // Only 4 is legal: it comes after the first list and leaves the second once.
        {"a legal killer", line({}), twoKillers(9, 0, 4, 0), 2, 19, true, "genMoves 2 19 T", {1, 2, 4, 3, 5, 4}},
        // The preset move goes first and leaves its list once; the rest of
        // the line plays no part; a killer in the first list stands twice.
        {"a preset move", line({5, 1}), oneKiller(2, 0), 2, 0, false, "genMoves 2 0 T", {5, 1, 2, 2, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        MovePicker<ScriptedNode> picker(n, c.preset, c.killer, c.d, c.ply, c.f);
        EXPECT_EQ(n.log.back(), c.generated) << c.what;
        EXPECT_EQ(picker.front(), c.order.front()) << c.what;
        EXPECT_EQ(walk(picker), c.order) << c.what;
        Move m = 0;
        EXPECT_FALSE(picker.next(m)) << c.what;  // the walk stays at its end
    }
    // The root's list: no killers, the full capture order.
    const MoveList root = rootMoves(n, line({4}), 6, 0);
    EXPECT_EQ(n.log.back(), "genMoves 6 0 T");
    EXPECT_EQ(std::vector<Move>(root.begin(), root.end()), (std::vector<Move>{4, 1, 2, 3, 5, 4}));
}

TEST(MovePicker, PeekShowsTheNextListedMove) {
    ScriptedNode n;
    MovePicker<ScriptedNode> none(n, line({}), noKiller, 1, 0, false);
    Move m = 0;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.peek(m));
    EXPECT_FALSE(none.next(m));
    n.pos(0).first = {7, 8};
    MovePicker<ScriptedNode> two(n, line({}), noKiller, 1, 0, false);
    ASSERT_TRUE(two.peek(m));
    EXPECT_EQ(m, 7u);
    ASSERT_TRUE(two.next(m) && two.peek(m));
    EXPECT_EQ(m, 8u);
    ASSERT_TRUE(two.next(m));
    EXPECT_FALSE(two.peek(m));
}

// Over the node layer the second list waits for the walk: the moves in
// front of it come first with nothing generated past them, then the whole
// list is what the eager composition gives.
TEST(MovePicker, TheSecondListWaitsForTheWalk) {
    const Move e2e4 = makeNormalMove(12, 28), g1f3 = makeNormalMove(6, 21), b1c3 = makeNormalMove(1, 18);
    NodeFixture f("r1bqkbnr/pppp1ppp/2n5/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 3");
    for (const Killer& k : {noKiller, oneKiller(g1f3, 0), twoKillers(b1c3, 0, e2e4, 0)}) {
        MoveList eager;
        MovePicker<Node>::listEagerly(f.node, line({g1f3}), k, 2, 3, true, eager);
        MovePicker<Node> picker(f.node, line({g1f3}), k, 2, 3, true);
        std::vector<Move> front;
        Move m = 0;
        while (picker.peek(m)) {
            ASSERT_TRUE(picker.next(m));
            front.push_back(m);
        }
        // The preset move, the capture d4e5, the killers.
        EXPECT_EQ(front.size(), 2u + static_cast<size_t>(k.count));
        std::vector<Move> all = front;
        for (Move x : walk(picker)) all.push_back(x);
        EXPECT_EQ(all, std::vector<Move>(eager.begin(), eager.end()));
    }
}

}  // namespace
}  // namespace zandrel
