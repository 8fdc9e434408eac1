/*
 * Checks the search's node interface at compile time and at run time. The static assertions decide
 * which types satisfy NodeOps, then a small recursive search runs over a counter-backed node that
 * passes. That node forwards its messages to a recording context, where the test reads them back.
 * The remaining tests pin down move results, the empty table entry and the move list's limit.
 */
#include "Search/AlbetaTypes.h"

#include <gtest/gtest.h>

#include "Moves/BaseTypes.h"
#include "Moves/Board.h"

using namespace zandrel;

namespace {

// The smallest node class with every operation of the interface: a counter
// stands for the position stack.
struct CountingNode {
    // Must be set before inform or isTimeout, which dereference it; the walk itself calls neither.
    const CtxMon* ctx = nullptr;
    int32_t depth = 0;
    int64_t nodes = 0;

    int32_t staticVal() { return 0; }
    int32_t materVal() { return 0; }
    MoveLists genMoves(int32_t, int32_t, bool) { return {}; }
    MoveList genTactMoves() { return {}; }
    bool legalMove(Move) { return true; }
    bool killCandidate(Move, Move) { return false; }
    bool moveQuery(Move, Move) { return false; }
    bool inCheck() { return false; }
    DoResult doMove(Move m, bool) {
        // Counts attempts, illegal ones included: a three-ply walk makes 3 * (1 + 2 + 4) = 21.
        ++nodes;
        if (m == 0) return Illegal;
        ++depth;
        return Exten(0);
    }
    void undoMove() { --depth; }
    void histUpdate(bool, int32_t, int32_t, Move) {}
    void doNullMove() { ++depth; }
    TTRead ttRead() { return ttNoEntry; }
    void ttStore(int32_t, int32_t, int32_t, Move, int64_t) {}
    int64_t curNodes() { return nodes; }
    void inform(const SearchMes& m) { ctx->informCtx(m); }
    RootResult choose(bool, const std::vector<RootResult>& rs) { return rs.front(); }
    bool isTimeout(int64_t limit) { return ctx->timeCtx() > limit; }
};

struct MissingTimeout {
    int32_t staticVal();
};

struct RecordingCtx : CtxMon {
    // Mutable because informCtx is const yet has to append.
    mutable std::vector<SearchMes> seen;
    int64_t now = 0;
    void informCtx(const SearchMes& m) const override { seen.push_back(m); }
    int64_t timeCtx() const override { return now; }
};

// What a search templated on the interface looks like.
template <NodeOps N>
int64_t walk(N& node, int plies) {
    if (plies == 0) return 1;
    int64_t leaves = 0;
    for (Move m : {Move{0}, Move{0x31C}, Move{0x35C}}) {
        // An illegal move left depth unchanged, so it must skip undoMove too, or depth would drift
        // below zero.
        if (node.doMove(m, false).kind == DoKind::Illegal) continue;
        leaves += walk(node, plies - 1);
        node.undoMove();
    }
    return leaves;
}

}  // namespace

static_assert(NodeOps<CountingNode>);
static_assert(!NodeOps<MissingTimeout>);
static_assert(!NodeOps<int>);
static_assert(std::is_trivially_copyable_v<DoResult> && sizeof(DoResult) == 8);

TEST(AlbetaTypes, MoveResults) {
    EXPECT_EQ(Exten(1), (DoResult{DoKind::Exten, 1}));
    EXPECT_EQ(Final(0).kind, DoKind::Final);
    EXPECT_NE(Exten(0), Final(0));
    EXPECT_EQ(Illegal.kind, DoKind::Illegal);
}

TEST(AlbetaTypes, NoEntryDiffersFromEveryStoredEntry) {
    EXPECT_EQ(ttNoEntry, (TTRead{-1, 0, 0, 0, 0}));
    EXPECT_EQ(TTRead{}.ttDepth, 0);  // a stored depth 0 is an entry
    EXPECT_NE(ttNoEntry, TTRead{});
}

TEST(AlbetaTypes, SearchTemplatedOnTheInterface) {
    RecordingCtx ctx;
    CountingNode node{&ctx};
    // Move 0 is refused, leaving two moves per ply: 2 * 2 * 2 = 8 leaves.
    EXPECT_EQ(walk(node, 3), 8);
    // Back at zero only if every accepted doMove was undone.
    EXPECT_EQ(node.depth, 0);
    node.inform(BestMv{12, 3, 5000000000LL, {0x31C}});
    ASSERT_EQ(ctx.seen.size(), 1u);
    EXPECT_EQ(std::get<BestMv>(ctx.seen[0]).bmNodes, 5000000000LL);  // node counts beyond 32 bits
}

TEST(AlbetaTypes, MoveListCapacity) {
    MoveList l;
    // Fills the list exactly, so the push at the end of the test is the first one beyond capacity
    // and has to throw.
    for (int i = 0; i < MoveList::capacity; ++i) l.push(static_cast<Move>(i));
    EXPECT_EQ(l.size, MoveList::capacity);
    EXPECT_GE(MoveList::capacity, PairList::capacity);  // any generated pair list fits
    EXPECT_EQ(l[255], 255u);
    EXPECT_THROW(l.push(0), FatalError);
}
