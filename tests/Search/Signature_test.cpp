// The search signature pinned: node count, score and move of every signature
// position, and their total. A change that moves any of them changes what the
// search does; it needs its own reason, and these figures are then taken anew
// from `tests/signature`.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Config/Config.h"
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

}  // namespace
}  // namespace zandrel::testing
