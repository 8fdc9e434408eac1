// The search signature pinned: node count, score and move of every signature
// position, and their total. A change that moves any of them changes what the
// search does; it needs its own reason, and these figures are then taken anew
// from `tests/signature`.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "Config/Config.h"
#include "Search/Albeta.h"
#include "Search/SearchBridge.h"
#include "Struct/Context.h"
#include "support/Signature.h"

namespace zandrel::testing {
namespace {

struct Pinned {
    int64_t nodes;
    int32_t score;
    const char* move;
};

// In the order of signaturePositions.
constexpr Pinned pinned[] = {
    {363193, -108, "g2g3"}, {237945, 28, "e2a6"},  {355930, 40, "c4d5"}, {25684, 28, "b1c3"},
    {302193, 24, "c2c3"},   {101292, 696, "b7f3"}, {130116, 24, "c3d5"}, {172207, 636, "a5a3"},
    {82204, -376, "c3b2"},  {92355, 12, "h2h3"},   {22301, 28, "f2e3"},  {27185, 220, "f4f5"},
    {40728, -1352, "h7h6"}, {20238, 256, "g2g4"},  {20493, -372, "e6e7"}, {3861, 352, "h7h5"},
};
constexpr int64_t pinnedTotal = 1997925;

TEST(Signature, EveryPositionAndTheTotalKeepTheirCounts) {
    static_assert(std::size(pinned) == std::size(signaturePositions));
    ensureMagicTables();
    int64_t total = 0;
    for (size_t i = 0; i < std::size(pinned); ++i) {
        const SignaturePos& sp = signaturePositions[i];
        const SignatureResult r = signatureSearch(sp);
        EXPECT_EQ(r.nodes, pinned[i].nodes) << sp.name;
        EXPECT_EQ(r.score, pinned[i].score) << sp.name;
        EXPECT_EQ(r.move, pinned[i].move) << sp.name;
        total += r.nodes;
    }
    EXPECT_EQ(total, pinnedTotal);
}

// The engine searches each depth through searchOneDepth instead: the same
// window, with origin texts and a random choice among near-equal root moves.
// Fed at every depth what the core's loop feeds its own search, and working
// on a table and history of its own, it searches the same tree, so the
// figures above pin the engine's search too. (Its chosen line is random.)
TEST(Signature, TheEnginesDepthSearchVisitsTheSameNodes) {
    ensureMagicTables();
    for (const SignaturePos& sp : signaturePositions) {
        const std::string_view name = sp.name;
        if (name != "startpos" && name != "bishop-ending" && name != "pawn-ending") continue;
        const SilentCtx silent;
        const TransTab coreTable(uint64_t{1} << 18), engineTable(uint64_t{1} << 18);
        MyState core = stateFromFen(coreTable, sp.fen), engine = stateFromFen(engineTable, sp.fen);
        Ctx ctx(nullptr, WallTime{1700000000, 0}, 0, "",
                Chg{defaultGConfig(), false, nullptr, MyState{}, std::nullopt, 0, White});
        const DepthSearch entry = searchEntry(silent);
        int depths = 0;
        const DepthSearch both = [&](MyState& s, const ABC& abc) {
            const int64_t before = s.mstats.nodes, engineBefore = engine.mstats.nodes;
            SearchResult r = entry(s, abc);
            DepthResult e = searchOneDepth(ctx, abc.maxdepth, 0, std::move(engine), abc.lastscore, abc.lastpv,
                                           abc.rootmvs);
            EXPECT_EQ(e.state.mstats.nodes - engineBefore, s.mstats.nodes - before)
                << sp.name << " depth " << abc.maxdepth;
            engine = std::move(e.state);
            ++depths;
            return r;
        };
        deepenToDepth(both, core, sp.depth, 24, true);
        EXPECT_EQ(depths, sp.depth) << sp.name;
    }
}

// The node layer over a search that it watches, every operation passed on:
// after a doFutileMove that may leave its child unmade (any result but
// Exten 1 and Illegal), only undoMove may follow, as the node layer
// requires.
class WatchedNode {
public:
    using Deferral = DeferredQuiet;

    WatchedNode(const NodeDict& dict, MyState& state) : node_(dict, state) {}

    int32_t staticVal() { return look().staticVal(); }
    int32_t materVal() { return look().materVal(); }
    MoveLists genMoves(int32_t d, int32_t ply, bool flag) { return look().genMoves(d, ply, flag); }
    MoveList genTactMoves() { return look().genTactMoves(); }
    bool legalMove(Move m) { return look().legalMove(m); }
    bool killCandidate(Move a, Move b) { return look().killCandidate(a, b); }
    bool moveQuery(Move a, Move b) { return look().moveQuery(a, b); }
    bool inCheck() { return look().inCheck(); }
    DoResult doMove(Move m, bool quiescence) { return look().doMove(m, quiescence); }
    DoResult doFutileMove(Move m) {
        const DoResult r = look().doFutileMove(m);
        unmade_ = r != Illegal && r != Exten(1);
        unmadeCount += unmade_;
        return r;
    }
    void undoMove() {
        unmade_ = false;
        node_.undoMove();
    }
    void histUpdate(bool flag, int32_t d, int32_t slot, Move m) { look().histUpdate(flag, d, slot, m); }
    void doNullMove() { look().doNullMove(); }
    TTRead ttRead() { return look().ttRead(); }
    void ttStore(int32_t d, int32_t type, int32_t score, Move m, int64_t nodes) {
        look().ttStore(d, type, score, m, nodes);
    }
    int64_t curNodes() { return look().curNodes(); }
    void inform(const SearchMes& message) { look().inform(message); }
    RootResult choose(bool flag, const std::vector<RootResult>& results) { return look().choose(flag, results); }
    bool isTimeout(int64_t limit) { return look().isTimeout(limit); }
    bool genFirstMoves(int32_t d, bool flag, MoveList& out) { return look().genFirstMoves(d, flag, out); }
    void deferQuiet(DeferredQuiet& later, MoveList& out, int32_t d, int32_t ply, std::span<const Move> drop) {
        look().deferQuiet(later, out, d, ply, drop);
    }
    void prefetchChild(Move m) { look().prefetchChild(m); }

    int64_t unmadeCount = 0, breaches = 0;

private:
    Node& look() {
        breaches += unmade_;
        return node_;
    }
    Node node_;
    bool unmade_ = false;
};

TEST(Signature, FutileChildrenAreOnlyTakenBack) {
    ensureMagicTables();
    int64_t unmade = 0;
    for (size_t i = 0; i < std::size(pinned); ++i) {
        const SignaturePos& sp = signaturePositions[i];
        if (pinned[i].nodes > 100000) continue;  // the shorter searches suffice
        const SilentCtx silent;
        const NodeDict dict = makeNodeDict(silent);
        const TransTab table(uint64_t{1} << 18);
        MyState state = stateFromFen(table, sp.fen);
        int64_t breaches = 0;
        const DepthSearch watched = [&](MyState& s, const ABC& abc) {
            WatchedNode node(dict, s);
            OriginTree tree;
            SearchResult r = Albeta<WatchedNode, false>(node, tree).search(abc);
            unmade += node.unmadeCount;
            breaches += node.breaches;
            return r;
        };
        const SearchResult r = deepenToDepth(watched, state, sp.depth, 24, true);
        EXPECT_EQ(state.mstats.nodes, pinned[i].nodes) << sp.name;
        EXPECT_EQ(r.score, pinned[i].score) << sp.name;
        EXPECT_EQ(breaches, 0) << sp.name;
    }
    EXPECT_GT(unmade, 10000);
}

}  // namespace
}  // namespace zandrel::testing
