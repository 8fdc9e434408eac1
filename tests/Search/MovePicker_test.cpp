// A node's move list and its walk: over the scripted node layer, which
// lists all at once, and over the node layer, which puts the second list off.
#include "Search/MovePicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NodeFixture.h"
#include "support/ScriptedNode.h"
#include "support/SearchFixture.h"
#include "support/SquareText.h"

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
        CaptureOrder captures;
        const char* generated;
        std::vector<Move> order;
    };
    constexpr CaptureOrder byDepth = CaptureOrder::ByDepth, exchange = CaptureOrder::Exchange;
    const Case cases[] = {
        {"the lists as they are", line({}), noKiller, 3, 0, byDepth, "genMoves 3 0 F", {1, 2, 3, 4, 5, 4}},
        // Only 4 is legal: it comes after the first list and leaves the second once.
        {"a legal killer", line({}), twoKillers(9, 0, 4, 0), 2, 19, exchange, "genMoves 2 19 T", {1, 2, 4, 3, 5, 4}},
        // The preset move goes first and leaves its list once; the rest of
        // the line plays no part; a killer in the first list stands twice.
        {"a preset move", line({5, 1}), oneKiller(2, 0), 2, 0, byDepth, "genMoves 2 0 T", {5, 1, 2, 2, 3, 4, 4}},
    };
    for (const Case& c : cases) {
        MovePicker<ScriptedNode> picker(n, c.preset, c.killer, c.d, c.ply, c.captures);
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
    MovePicker<ScriptedNode> none(n, line({}), noKiller, 1, 0, CaptureOrder::ByDepth);
    Move m = 0;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.peek(m), Peeked::Done);
    EXPECT_FALSE(none.next(m));
    n.pos(0).first = {7, 8};
    MovePicker<ScriptedNode> two(n, line({}), noKiller, 1, 0, CaptureOrder::ByDepth);
    ASSERT_EQ(two.peek(m), Peeked::Listed);
    EXPECT_EQ(m, 7u);
    ASSERT_TRUE(two.next(m));
    ASSERT_EQ(two.peek(m), Peeked::Listed);
    EXPECT_EQ(m, 8u);
    ASSERT_TRUE(two.next(m));
    EXPECT_EQ(two.peek(m), Peeked::Done);
}

// Over the node layer the second list waits for the walk: the moves in
// front of it come first, peek then finds the second list deferred, and the
// walk goes on into it. The orders are the rule of the list applied by hand:
// the preset move, the capture, the legal killers, then the quiet moves,
// h2 first by its history counter, the rest in generation order, less the
// killers and the preset move.
TEST(MovePicker, TheSecondListWaitsForTheWalk) {
    auto mv = [](const char* t) { return makeNormalMove(testing::sq(t), testing::sq(t + 2)); };
    struct Case {
        Killer killer;
        size_t front;
        const char* order;
    };
    const Case cases[] = {
        {noKiller, 2, "b1c3 d4e5 g1h2 b1d2 b1a3 d4d5 g1f1 g1h1 g1f2 g1g2"},
        {oneKiller(mv("g1g2"), 0), 3, "b1c3 d4e5 g1g2 g1h2 b1d2 b1a3 d4d5 g1f1 g1h1 g1f2"},
        // b1c3 is the preset move as well: listed twice, as the header says.
        {twoKillers(mv("d4d5"), 0, mv("b1c3"), 0), 4, "b1c3 d4e5 d4d5 b1c3 g1h2 b1d2 b1a3 g1f1 g1h1 g1f2 g1g2"},
        // Kg1-g3 is no move here: only the legal killer is listed.
        {twoKillers(mv("g1g3"), 0, mv("d4d5"), 0), 3, "b1c3 d4e5 d4d5 g1h2 b1d2 b1a3 g1f1 g1h1 g1f2 g1g2"},
    };
    for (const Case& c : cases) {
        NodeFixture f("4k3/8/8/4p3/3P4/8/8/1N4K1 w - - 0 1");
        toHist(*f.state.hist, true, testing::sq("g1"), testing::sq("h2"), 3);
        MovePicker<Node> picker(f.node, line({mv("b1c3")}), c.killer, 2, 3, CaptureOrder::ByDepth);
        std::vector<Move> listed;
        Move m = 0;
        while (picker.peek(m) == Peeked::Listed) {
            ASSERT_TRUE(picker.next(m));
            listed.push_back(m);
        }
        EXPECT_EQ(listed.size(), c.front) << showMoveList(listed);
        EXPECT_EQ(picker.peek(m), Peeked::Deferred) << showMoveList(listed);
        for (Move x : walk(picker)) listed.push_back(x);
        std::string order;
        for (Move x : listed) order += (order.empty() ? "" : " ") + showMove(x);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(picker.peek(m), Peeked::Done);
    }
}

}  // namespace
}  // namespace zandrel
