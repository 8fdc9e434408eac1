// The principal-variation search and the null-move search over the
// scripted node layer.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Search/Albeta.h"
#include "support/AlbetaInside.h"
#include "support/ScriptedNode.h"
#include "support/SearchFixture.h"

namespace zandrel {
namespace {

using testing::ScriptedNode;
using testing::ScriptPos;

using Fixture = testing::SearchFixture;
using testing::alphaOf;
using testing::betaOf;
using testing::cutParent;
using testing::parentOf;
using testing::pvParent;

// The depths of the searches of the position `ply` plies below where the
// search began, from the genMoves calls made there.
std::vector<int> searchDepthsAt(const ScriptedNode& n, int ply) {
    std::vector<int> out;
    for (const std::string& c : n.calls("genMoves ")) {
        int d = 0, p = 0;
        char f = 0;
        if (std::sscanf(c.c_str(), "genMoves %d %d %c", &d, &p, &f) == 3 && p == ply) out.push_back(d);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Node entry and end

TEST(PvNode, EntryCases) {
    // Depth 0: the quiescence score with its label; no null move, no list.
    {
        Fixture f;
        f.n.pos(0).value = -36;
        const Path p = f.s.pvNodeSearch(cutParent, alphaOf(-100), betaOf(100), 0, {}, 2);
        EXPECT_EQ(p.pathScore, -36);
        EXPECT_EQ(f.tree.text(p.pathOrig), "pvQSearch 1:-36");
        EXPECT_EQ(f.n.count("genMoves"), 0);
    }
    // A PV node never tries the null move; a cut node with allowance 0 neither.
    for (auto [parent, allow, nulls] : {std::tuple{pvParent, 2, 0}, {cutParent, 0, 0}, {cutParent, 1, 1}}) {
        Fixture f;
        f.n.link(0, 1, f.n.add(ScriptPos{0}));
        f.s.pvNodeSearch(parent, alphaOf(-100), betaOf(100), 4, {}, allow);
        EXPECT_EQ(f.n.count("doNullMove"), nulls);
    }
    // A refuting null move, and an abort raised in the null-move search,
    // give the score-only beta.
    {
        Fixture f;
        f.n.nullValue = -5000;
        f.n.link(0, 1, f.n.add(ScriptPos{0}));
        const Path p = f.s.pvNodeSearch(cutParent, alphaOf(-100), betaOf(100), 4, {}, 2);
        EXPECT_EQ(p.pathScore, 100);
        EXPECT_EQ(f.tree.text(p.pathOrig), "onlyScore from Beta");
        EXPECT_EQ(f.n.count("genMoves 4"), 0);
    }
    {
        Fixture f;
        AlbetaInside::state(f.s).abort = true;
        f.n.link(0, 1, f.n.add(ScriptPos{0}));
        const Path p = f.s.pvNodeSearch(pvParent, alphaOf(-100), betaOf(100), 3, {}, 2);
        EXPECT_EQ(p.pathScore, 100);
        EXPECT_EQ(f.n.count("genMoves"), 0);
    }
    // No moves: the static value.
    {
        Fixture f;
        f.n.pos(0).value = 12;
        const Path p = f.s.pvNodeSearch(pvParent, alphaOf(-100), betaOf(100), 3, {}, 2);
        EXPECT_EQ(p.pathScore, 12);
        EXPECT_EQ(f.tree.text(p.pathOrig), "static: 12");
        EXPECT_EQ(f.n.count("ttStore"), 0);
    }
}

TEST(PvNode, AllIllegalGivesMateOrStalemateClamped) {
    struct Case {
        bool check;
        int32_t a, b, want;
        bool store;
    };
    const Case cases[] = {
        {true, -100, 100, -100, true},       // mated below alpha: alpha, a true upper bound
        {true, -30000, 100, -20000, false},  // mated inside the window: alpha is no upper bound
        {false, 40, 100, 40, true},          // stalemate below alpha
        {false, -100, 100, 0, false},        // stalemate inside: alpha is no upper bound
        {false, -100, -40, -40, false},      // stalemate above beta
    };
    for (const Case& c : cases) {
        Fixture f;
        f.n.pos(0).check = c.check;
        f.n.pos(0).first = {5, 6};
        const Path p = f.s.pvNodeSearch(pvParent, alphaOf(c.a), betaOf(c.b), 2, {}, 2);
        EXPECT_EQ(p.pathScore, c.want) << c.check << " " << c.a;
        EXPECT_EQ(f.n.calls("ttStore"), c.store
                                            ? std::vector<std::string>{"ttStore 2 0 " + std::to_string(c.a) + " 5 0"}
                                            : std::vector<std::string>{})
            << c.check << " " << c.a;
    }
}

TEST(PvNode, MoveResultsStoresAndHistory) {
    // alpha 0, beta 100, depth 2: move 1 fails low, move 2 is a new best at
    // 40, move 3 (searched with a zero window, then the full window) cuts at 200.
    Fixture f;
    f.n.link(0, 1, f.n.add(ScriptPos{50}));
    f.n.link(0, 2, f.n.add(ScriptPos{-40}));
    f.n.link(0, 3, f.n.add(ScriptPos{-200}));
    f.n.link(0, 4, f.n.add(ScriptPos{-300}));
    const Path p = f.s.pvNodeSearch(pvParent, alphaOf(0), betaOf(100), 2, {}, 2);
    EXPECT_EQ(f.n.calls("ttStore"), (std::vector<std::string>{"ttStore 2 2 40 2 1", "ttStore 2 1 200 3 1"}));
    EXPECT_EQ(f.n.calls("histUpdate"), (std::vector<std::string>{"histUpdate T 2 0 3"}));
    EXPECT_EQ(f.n.count("doMove 4"), 0);
    EXPECT_EQ(p.pathScore, 100);
    EXPECT_EQ(p.pathMoves, PathMoves::cons(3, PathMoves{}));
    EXPECT_EQ(p.pathDepth, 1);
    EXPECT_EQ(f.tree.text(p.pathOrig), "(static: -200) <+> (Beta)");
    // Move 3's child was searched at depth 1 twice: zero window, then PV.
    EXPECT_EQ(searchDepthsAt(f.n, 1), (std::vector<int>{1, 1, 1, 1}));
}

TEST(PvNode, FailLowStoresTheFirstMoveAndReturnsAlpha) {
    Fixture f;
    f.n.pos(0).first = {9};  // Illegal, but the first listed move
    f.n.link(0, 1, f.n.add(ScriptPos{50}));
    f.n.link(0, 2, f.n.add(ScriptPos{60}));
    Path alpha = alphaOf(0);
    alpha.pathDepth = 3;
    const Path p = f.s.pvNodeSearch(pvParent, alpha, betaOf(100), 2, {}, 2);
    EXPECT_EQ(f.n.calls("ttStore"), (std::vector<std::string>{"ttStore 3 0 0 9 2"}));
    EXPECT_EQ(p.pathScore, 0);
    EXPECT_EQ(p.pathOrig, origAlpha);  // alpha is deeper than the best move's path
}

TEST(PvNode, ClockCheckBeforeTheFirstMove) {
    Fixture f;
    f.s.resetState(3, false, 10);
    f.n.clock = 11;
    f.n.link(0, 1, f.n.add(ScriptPos{-50}));
    const Path p = f.s.pvNodeSearch(pvParent, alphaOf(0), betaOf(100), 2, {}, 2);
    EXPECT_EQ(p.pathOrig, origAlpha);
    EXPECT_EQ(f.n.count("doMove"), 0);
    EXPECT_EQ(f.n.count("ttStore"), 0);
    EXPECT_EQ(f.n.infoStrings(), (std::vector<std::string>{"Albeta: search abort!"}));
}

// ---------------------------------------------------------------------------
// The child search of one move

struct ChildFixture : Fixture {
    // Node 0, move 1 to child C (one quiet move to G); G has static value gv
    // and one quiet move to H (static hv), which only a full search sees.
    ChildFixture(int32_t gv, int32_t hv) {
        const int c = n.add(), g = n.add(ScriptPos{gv}), h = n.add(ScriptPos{hv});
        n.link(0, 1, c);
        n.link(c, 2, g);
        n.link(g, 3, h, Exten(0), true);
        n.doMove(1, false);
        AlbetaInside::state(s).absdp = 1;
        n.log.clear();
    }
    Path search(bool forpv, TTRead entry, int dd, int nd) {
        NSt nst;
        nst.crtnt = NodeType::PVNode;
        nst.nxtnt = forpv ? NodeType::PVNode : NodeType::CutNode;
        nst.forpv = forpv;
        nst.cursc = alphaOf(0);
        return AlbetaInside::searchChild(s, nst, entry, dd, nd, scorePath(-100, origBeta));
    }
};

TEST(PvChild, SearchLadder) {
    struct Case {
        const char* what;
        bool forpv;
        int32_t gv, hv, dd, nd;
        std::vector<int> depths;
        int32_t score;
    };
    const Case cases[] = {
        {"first moves: full window at dd only", true, 40, 40, 1, 2, {1}, 40},
        {"zero window not above alpha", false, -40, -40, 1, 2, {1}, 0},
        {"unreduced, above alpha: PV re-search", false, 40, -40, 2, 2, {2, 2}, 40},
        {"reduced, full depth not above alpha", false, 40, 40, 1, 2, {1, 2}, 0},
        {"reduced, full depth above alpha: PV re-search", false, 40, -40, 1, 2, {1, 2, 2}, 40},
    };
    for (const Case& c : cases) {
        ChildFixture f(c.gv, c.hv);
        const Path p = f.search(c.forpv, ttNoEntry, c.dd, c.nd);
        EXPECT_EQ(searchDepthsAt(f.n, 1), c.depths) << c.what;
        EXPECT_EQ(p.pathScore <= 0 ? 0 : p.pathScore, c.score) << c.what;
    }
}

TEST(PvChild, TableAnswers) {
    struct Case {
        int32_t depth, type, score;
        bool answer;
    };
    // Alpha 0, child depth 2; the score is the child's, so its negation is
    // the node's.
    const Case cases[] = {
        {2, 2, 500, true}, {1, 2, 500, false}, {2, 0, -4, true},  {2, 0, 0, false},
        {2, 1, 0, true},   {2, 1, 4, true},    {2, 1, -4, false}, {3, 3, 0, false},
    };
    for (const Case& c : cases) {
        ChildFixture f(40, 40);
        const Path p = f.search(false, TTRead{c.depth, c.type, c.score, 77, 13}, 2, 2);
        EXPECT_EQ(f.n.count("genMoves"), c.answer ? 0 : 2) << c.depth << " " << c.type << " " << c.score;
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRSuc, c.answer ? 13u : 0u);
        if (c.answer) {
            EXPECT_EQ(p.pathScore, -c.score);
            EXPECT_EQ(p.pathDepth, c.depth);
            // An upper bound's move (type 0) is no reply of the child.
            EXPECT_EQ(p.pathMoves, c.type == 0 ? PathMoves{} : PathMoves::cons(77, PathMoves{})) << c.type;
            EXPECT_EQ(f.tree.text(p.pathOrig), "TT");
        }
    }
    // A full-window child with no line to follow reads the table again (and
    // so does its own full-window child).
    ChildFixture f(40, 40);
    f.search(true, ttNoEntry, 1, 1);
    EXPECT_EQ(f.n.count("ttRead"), 2);
    EXPECT_EQ(AlbetaInside::state(f.s).stats.sRetr, 2u);
}

TEST(PvChild, QuiescenceChildCountsItsEntry) {
    // A full-window child of depth 0 follows no line, yet its entry is read
    // once and counted as at any other depth: a stored depth above 0 is a
    // success, whatever the bound, and the entry changes no result.
    struct Case {
        std::optional<TTRead> entry;
        uint64_t suc;
    };
    const Case cases[] = {{std::nullopt, 0}, {TTRead{0, 2, 300, 2, 5}, 0}, {TTRead{3, 0, -300, 2, 5}, 1},
                          {TTRead{3, 1, 300, 2, 5}, 1}, {TTRead{31, 2, 300, 2, 5}, 1}};
    ChildFixture plain(40, 40);
    const Path expected = plain.search(true, ttNoEntry, 0, 0);
    for (const Case& c : cases) {
        ChildFixture f(40, 40);
        if (c.entry) f.n.table[f.n.current()] = *c.entry;
        const Path p = f.search(true, ttNoEntry, 0, 0);
        EXPECT_EQ(f.n.count("ttRead"), 1);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRetr, 1u);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRSuc, c.suc);
        EXPECT_EQ(p.pathScore, expected.pathScore);
        EXPECT_EQ(p.pathMoves, expected.pathMoves);
    }
}

// ---------------------------------------------------------------------------
// Null-move search

TEST(NullMove, Cases) {
    struct Case {
        int32_t d;
        bool check;
        int32_t nullValue;
        bool want;
        int nulls;
    };
    // Bound 40: the reply must leave the passing side at least 32.
    const Case cases[] = {
        {3, false, -1000, false, 0}, {4, true, -1000, false, 0}, {4, false, -32, true, 1},
        {4, false, -28, false, 1},   {6, false, -31, false, 1},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.n.pos(0).check = c.check;
        f.n.nullValue = c.nullValue;
        EXPECT_EQ(f.s.nullMoveSearch(cutParent, betaOf(40), c.d, 2), c.want) << c.d << " " << c.nullValue;
        EXPECT_EQ(f.n.count("doNullMove"), c.nulls);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodes, static_cast<uint64_t>(c.nulls));
        if (c.d == 3) {
            EXPECT_TRUE(f.n.log.empty());
        }
        if (c.nulls) {
            EXPECT_EQ(searchDepthsAt(f.n, 0).back(), c.d - 3);
        }
        EXPECT_EQ(f.n.stack.size(), 1u);
    }
}

// ---------------------------------------------------------------------------
// Short-path check

TEST(ShortPath, TruthTableAndMessage) {
    Path p = scorePath(7, origTT);
    p.pathMoves = PathMoves::cons(1, PathMoves::cons(2, PathMoves::cons(3, PathMoves::cons(4, PathMoves{}))));
    struct Case {
        NodeType t;
        bool isShort, abort;
        int32_t d;
        bool report;
    };
    const Case cases[] = {
        {NodeType::PVNode, false, false, 4, false},  {NodeType::PVNode, false, false, 5, true},
        {NodeType::CutNode, false, false, 9, false}, {NodeType::AllNode, false, false, 9, false},
        {NodeType::PVNode, true, false, 9, false},   {NodeType::PVNode, false, true, 9, false},
        {NodeType::PVNode, false, false, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        AlbetaInside::state(f.s).isShort = c.isShort;
        AlbetaInside::state(f.s).abort = c.abort;
        AlbetaInside::shortPathCheck(f.s, c.t, c.d, "cpl 8", p);
        EXPECT_EQ(f.n.messages.size(), c.report ? 1u : 0u) << c.d;
        EXPECT_EQ(AlbetaInside::state(f.s).isShort, c.isShort || c.report);
        EXPECT_EQ(AlbetaInside::state(f.s).abort, c.abort);
        if (c.report) {
            EXPECT_EQ(f.n.infoStrings()[0],
                      "Short - cpl 8 : d = 5, path = Path {pathScore = 7, pathDepth = 0, pathMoves = Seq {unseq = "
                      "[a1b1,a1c1,a1d1,a1e1]}, pathOrig = \"TT\"}");
        }
    }
}

// ---------------------------------------------------------------------------
// Properties

TEST(PvNode, FullWindowEqualsNegamaxOnRandomTrees) {
    std::mt19937 rng(11);
    for (int t = 0; t < 300; ++t) {
        Fixture f(3);
        f.n.logging = false;
        const int depth = 1 + t % 5;
        testing::randomTree(f.n, 0, depth + 1, 4, rng);
        const Path p = f.s.pvNodeSearch(pvParent, alphaOf(fullWindowLow), betaOf(fullWindowHigh), depth, {}, 2);
        EXPECT_EQ(p.pathScore, testing::negamax(f.n, 0, depth)) << "tree " << t;
        EXPECT_EQ(f.n.stack.size(), 1u);
    }
}

TEST(PvNode, MutualRecursionThroughNullMovesOnADepth7Tree) {
    std::mt19937 rng(5);
    Fixture f(7);
    f.n.logging = false;
    testing::randomTree(f.n, 0, 8, 3, rng);
    // Null moves lead into trees of their own, refuting or not.
    const int count = static_cast<int>(f.n.positions.size());
    for (int i = 0; i < count; ++i) {
        const int np = f.n.add();
        testing::randomTree(f.n, np, 4, 3, rng);
        f.n.pos(i).nullChild = np;
    }
    f.n.logging = true;
    ScriptedNode plain = f.n;  // the same tree, searched without origin labels
    const Path p = f.s.nullWindowSearch(cutParent, betaOf(0), 7, {}, 2);
    EXPECT_GT(f.n.count("doNullMove"), 0);
    EXPECT_EQ(f.n.stack.size(), 1u);

    Albeta<ScriptedNode, false> s2(plain, f.tree);
    s2.resetState(7, false, 0);
    const Path q = s2.nullWindowSearch(cutParent, betaOf(0), 7, {}, 2);
    EXPECT_EQ(q.pathScore, p.pathScore);
    EXPECT_EQ(q.pathMoves, p.pathMoves);
    EXPECT_EQ(AlbetaInside::state(s2).stats, AlbetaInside::state(f.s).stats);
    EXPECT_EQ(plain.log, f.n.log);
}

}  // namespace
}  // namespace zandrel
