// The shared node support, the quiescence search and the zero-window search
// over the scripted node layer.
#include <gtest/gtest.h>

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

constexpr Move T = tacticalFlag;

using Fixture = testing::SearchFixture;
using testing::alphaOf;
using testing::betaOf;
using testing::line;
using testing::cutParent;
using testing::parentOf;
using testing::pvParent;

// ---------------------------------------------------------------------------
// Node support

TEST(NodeSupport, FutilityTestsInOrder) {
    struct Case {
        int32_t d, alpha, value;
        bool check, want;
        int calls;  // node calls made
    };
    const Case cases[] = {
        {0, 0, -1000, false, false, 0},       {4, 0, -1000, false, false, 0}, {2, 19745, 0, false, false, 0},
        {2, -19745, -30000, false, false, 0}, {1, 0, -275, false, true, 2},   {1, 0, -274, false, false, 2},
        {3, 0, -1000, true, false, 1},        {3, 19744, 0, false, true, 2},  {2, 0, -425, false, true, 2},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.n.pos(0).value = c.value;
        f.n.pos(0).check = c.check;
        EXPECT_EQ(AlbetaInside::isFutile(f.s, c.d, scorePath(c.alpha, origAlpha)), c.want) << c.d << " " << c.alpha << " " << c.value;
        EXPECT_EQ(static_cast<int>(f.n.log.size()), c.calls) << c.d << " " << c.alpha;
    }
}

TEST(NodeSupport, RetrieveStatsCounting) {
    struct Case {
        bool entry;
        TTRead e;
        uint64_t suc;
        bool move;
    };
    const Case cases[] = {{false, {}, 0, false},
                          {true, {0, 2, 5, 77, 9}, 0, false},
                          {true, {3, 0, 5, 77, 9}, 1, false},
                          {true, {3, 1, 5, 77, 9}, 1, true},
                          {true, {3, 2, 5, 77, 9}, 1, true}};
    for (const Case& c : cases) {
        Fixture f;
        if (c.entry) f.n.table[0] = c.e;
        const PathMoves r = AlbetaInside::retrieveStats(f.s);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRetr, 1u);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRSuc, c.suc);
        EXPECT_EQ(r, c.move ? line({77}) : line({}));
    }
}

TEST(NodeSupport, KillerUpdateNeedsDepthAReplyAndACandidate) {
    Fixture f;
    // Move 10 and its child's result: the reply 20 and the line after it.
    Path child = scorePath(37, origEmpty);
    child.pathMoves = line({20, 30, 40, 50});
    EXPECT_EQ(AlbetaInside::updateKiller(f.s, 1, 10, child, noKiller), noKiller);
    EXPECT_EQ(f.n.count("killCandidate"), 0);
    EXPECT_EQ(AlbetaInside::updateKiller(f.s, 5, 10, scorePath(37, origEmpty), noKiller), noKiller);
    EXPECT_EQ(AlbetaInside::updateKiller(f.s, 2, 10, child, noKiller), oneKiller(20, -37));
    EXPECT_EQ(f.n.calls("killCandidate"), (std::vector<std::string>{"killCandidate 10 20"}));
    f.n.killCandidateRule = [](Move, Move) { return false; };
    EXPECT_EQ(AlbetaInside::updateKiller(f.s, 2, 10, child, oneKiller(3, 1)), oneKiller(3, 1));
}

// ---------------------------------------------------------------------------
// Quiescence search

TEST(Quiescence, StandPatDeltaAndQuietPositions) {
    struct Case {
        int32_t a, b, value;
        bool gen;  // captures asked for
        int32_t want;
    };
    const Case cases[] = {
        {0, 100, 100, false, 100},                                     // stand pat at beta
        {0, 100, -1101, false, 0},                                     // delta
        {0, 100, -1100, true, 0},                                      // just inside the delta margin
        {INT32_MIN + 1000, 0, INT32_MIN + 2, true, INT32_MIN + 1000},  // delta test skipped
        {-50, 50, 20, true, 20},                                       // no captures: the value
        {-50, 50, -60, true, -50},                                     // no captures: alpha
    };
    for (const Case& c : cases) {
        Fixture f;
        f.n.pos(0).value = c.value;
        EXPECT_EQ(f.s.pvQSearch(c.a, c.b, 0), c.want) << c.value;
        EXPECT_EQ(f.n.count("genTactMoves"), c.gen ? 1 : 0) << c.value;
        EXPECT_EQ(f.n.log[0], "staticVal");
        EXPECT_EQ(f.n.log[1], "inCheck");
    }
}

TEST(Quiescence, InCheck) {
    // No evasion: the mated value clamped.
    {
        Fixture f;
        f.n.pos(0) = ScriptPos{-20000, true};
        EXPECT_EQ(f.s.pvQSearch(-100, 100, 0), -100);
        EXPECT_EQ(f.n.calls("genMoves"), (std::vector<std::string>{"genMoves 0 0 F"}));
    }
    // Counter at the limit: -4 clamped, nothing made.
    for (auto [a, b, want] : {std::tuple{-10, 10, -4}, {0, 10, 0}, {-20, -8, -8}}) {
        Fixture f;
        f.n.pos(0) = ScriptPos{0, true};
        f.n.link(0, 1 | T, f.n.add(ScriptPos{50}));
        EXPECT_EQ(f.s.pvQSearch(a, b, 2), want);
        EXPECT_EQ(f.n.count("doMove"), 0);
    }
    // One evasion lowers the counter, two keep it, three or more raise it:
    // seen from a child in check with one evasion, which stops at 2.
    for (auto [evasions, q, childMoves] : {std::tuple{5, 1, 0}, {2, 1, 1}, {3, 0, 1}, {3, 1, 0}}) {
        Fixture f;
        f.n.pos(0) = ScriptPos{0, true};
        const int child = f.n.add(ScriptPos{0, true});
        f.n.link(child, 7 | T, f.n.add(ScriptPos{0}));
        for (int i = 0; i < evasions; ++i) f.n.link(0, static_cast<Move>(i + 1) | T, child);
        f.n.logging = true;
        f.s.pvQSearch(-1000, 1000, q);
        // The child of the first evasion makes its move only below the limit.
        const auto moves = f.n.calls("doMove");
        EXPECT_EQ(moves.size() > 1 && moves[1] == "doMove " + std::to_string(7 | T) + " q" ? 1 : 0, childMoves)
            << evasions << " " << q;
    }
}

TEST(Quiescence, MoveLoopFailHardAndFinal) {
    // A capture answered Final 0.
    {
        Fixture f;
        f.n.pos(0).tact = {1 | T, 2 | T};
        f.n.pos(0).results[1 | T] = {Final(0), f.n.add()};
        f.n.pos(0).results[2 | T] = {Exten(0), f.n.add(ScriptPos{-40})};
        EXPECT_EQ(f.s.pvQSearch(-10, 50, 0), 40);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodes, 2u);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodesQS, 2u);
        EXPECT_EQ(f.n.count("undoMove"), 2);
        EXPECT_EQ(AlbetaInside::state(f.s).absdp, 0);
    }
    {
        Fixture f;
        f.n.pos(0).value = -20;
        f.n.pos(0).tact = {1 | T, 2 | T};
        f.n.pos(0).results[1 | T] = {Final(0), f.n.add()};
        EXPECT_EQ(f.s.pvQSearch(-10, 0, 0), 0);
        EXPECT_EQ(f.n.count("doMove"), 1);
    }
    // A child answering far above beta gives exactly beta; Illegal counts nothing.
    {
        Fixture f;
        f.n.pos(0).tact = {3 | T, 1 | T};
        f.n.pos(0).results[1 | T] = {Exten(1), f.n.add(ScriptPos{-900})};
        EXPECT_EQ(f.s.pvQSearch(-10, 50, 0), 50);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodes, 1u);
    }
}

// The clock is read at the first step of a depth (not of depth 1, which
// starts unchecked) and then once the node layer's count reaches the next
// multiple of 256, also when it has jumped past it.
TEST(Quiescence, ClockCheck) {
    for (auto [draft, sNodes, timeout] : {std::tuple{1, 0u, false}, {1, 4096u, true}, {2, 0u, true}}) {
        Fixture f(draft);
        f.s.resetState(draft, false, 500);
        AlbetaInside::state(f.s).stats.sNodes = sNodes;
        f.n.clock = 501;
        f.n.pos(0).tact = {1 | T, 2 | T};
        f.n.pos(0).results[1 | T] = {Exten(0), f.n.add(ScriptPos{-10})};
        f.n.pos(0).results[2 | T] = {Exten(0), f.n.add(ScriptPos{-10})};
        const int32_t v = f.s.pvQSearch(-100, 100, 0);
        EXPECT_EQ(AlbetaInside::state(f.s).abort, timeout);
        EXPECT_EQ(f.n.count("isTimeout"), timeout ? 1 : 0);
        if (timeout) {
            EXPECT_EQ(v, 100);
            EXPECT_EQ(f.n.count("doMove"), 0);
            EXPECT_EQ(f.n.infoStrings(), (std::vector<std::string>{"Albeta: search abort!"}));
        } else {
            EXPECT_EQ(v, 10);
            EXPECT_TRUE(f.n.messages.empty());
        }
    }
    for (const int64_t resumeAt : {253, 256, 300}) {  // two moves from 253 stay below 256
        Fixture f(2);
        f.s.resetState(2, false, 500);
        f.n.clock = 500;
        f.n.pos(0).tact = {1 | T, 2 | T};
        f.n.pos(0).results[1 | T] = {Exten(0), f.n.add(ScriptPos{-10})};
        f.n.pos(0).results[2 | T] = {Exten(0), f.n.add(ScriptPos{-10})};
        EXPECT_EQ(f.s.pvQSearch(-100, 100, 0), 10);  // checked at its first step, in time
        ASSERT_EQ(f.n.count("isTimeout"), 1);
        f.n.clock = 501;
        f.n.nodes = resumeAt;
        const int32_t v = f.s.pvQSearch(-100, 100, 0);
        const bool due = resumeAt >= 256;
        EXPECT_EQ(f.n.count("isTimeout"), due ? 2 : 1) << resumeAt;
        EXPECT_EQ(AlbetaInside::state(f.s).abort, due) << resumeAt;
        EXPECT_EQ(v, due ? 100 : 10) << resumeAt;
    }
}

// ---------------------------------------------------------------------------
// Zero-window search

TEST(ZeroWindow, DepthZeroAndNodeEntry) {
    // Depth 0 and below: the quiescence score, whatever the allowance.
    for (int32_t d : {0, -3}) {
        Fixture f;
        f.n.pos(0).value = 8;
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), d, line({}), 2);
        EXPECT_EQ(p.pathScore, 36);
        EXPECT_EQ(f.tree.text(p.pathOrig), "pvQSearch 21:36");
        EXPECT_EQ(f.n.count("doNullMove"), 0);
    }
    // No moves: the static value, even outside the window.
    {
        Fixture f;
        f.n.pos(0) = ScriptPos{-20000, true};
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 2, line({}), 2);
        EXPECT_EQ(p.pathScore, -20000);
        EXPECT_EQ(f.tree.text(p.pathOrig), "static: -20000");
    }
    // A null-move cut answers exactly the bound; allowance 0 never tries.
    {
        Fixture f;
        f.n.nullValue = -10000;
        f.n.link(0, 1, f.n.add());
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 4, line({}), 1);
        EXPECT_EQ(p.pathScore, 40);
        EXPECT_TRUE(p.pathMoves.empty());
        EXPECT_EQ(f.tree.text(p.pathOrig), "onlyScore from Beta");
        EXPECT_EQ(f.n.count("genMoves"), 1);  // the null move's reply only
        Fixture g;
        g.n.nullValue = -10000;
        g.n.link(0, 1, g.n.add());
        g.s.nullWindowSearch(cutParent, betaOf(40), 4, line({}), 0);
        EXPECT_EQ(g.n.count("doNullMove"), 0);
    }
}

TEST(ZeroWindow, MoveLoopCallOrderAndFailLowStore) {
    Fixture f;
    const int c1 = f.n.add(ScriptPos{-10}), c2 = f.n.add(ScriptPos{-20});
    f.n.link(0, 1, c1);
    f.n.link(0, 2, c2);
    const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 1, line({}), 0);
    const std::vector<std::string> want = {
        "genMoves 1 0 F",     "inCheck",   "staticVal",              // futility test
        "doMove 1",           "staticVal", "inCheck",   "undoMove",  // the child stands pat
        "doMove 2",           "staticVal", "inCheck",   "undoMove",
        "ttStore 1 0 36 1 2",  // fail low: first move, nodes since the list
    };
    EXPECT_EQ(f.n.log, want);
    EXPECT_EQ(p.pathScore, 36);
    EXPECT_EQ(f.tree.text(p.pathOrig), "Beta <-:> 4");
    EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodes, 2u);
}

TEST(ZeroWindow, IllegalMovesKeepTheMoveNumberAndTheLine) {
    Fixture f;
    const int c = f.n.add();
    f.n.pos(0).first = {1, 2};  // both Illegal
    f.n.link(0, 3, c);
    f.n.link(c, 9, f.n.add(ScriptPos{0}));
    f.n.pos(c).first.push_back(8);  // the line's move
    f.n.pos(c).results[8] = {Exten(0), f.n.add(ScriptPos{0})};
    f.s.nullWindowSearch(cutParent, betaOf(40), 2, line({1, 8}), 0);
    // The child of move 3 starts with 8 (the rest of the line).
    const auto gens = f.n.calls("doMove");
    ASSERT_GE(gens.size(), 4u);
    EXPECT_EQ(gens[0], "doMove 1");
    EXPECT_EQ(gens[3], "doMove 8");
}

TEST(ZeroWindow, FutilityExtensionAndReduction) {
    // A futile node: quiet moves are made and counted, not searched.
    {
        Fixture f;
        f.n.pos(0).value = -1000;
        const int quiet = f.n.add(ScriptPos{0}), capture = f.n.add(ScriptPos{0}), check = f.n.add(ScriptPos{0, true});
        f.n.link(0, 1, quiet);
        f.n.link(0, 2 | T, capture);
        f.n.link(0, 3, check, Exten(1));
        f.s.nullWindowSearch(cutParent, betaOf(40), 2, line({}), 0);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sNodes, 3u);
        EXPECT_EQ(f.n.count("undoMove"), 3);
        EXPECT_EQ(f.n.count("genMoves"), 3);  // the node's, the capture's and the checking move's child
    }
    // Extensions stop at 3 used: the checking child then has depth 1.
    for (auto [used, childDepth] : {std::pair{2, 2}, {3, 1}}) {
        Fixture f;
        const int c = f.n.add();
        f.n.link(0, 1, c, Exten(1));
        f.n.link(c, 5, f.n.add());
        AlbetaInside::state(f.s).usedext = used;
        f.s.nullWindowSearch(cutParent, betaOf(40), 2, line({}), 0);
        EXPECT_EQ(f.n.calls("genMoves")[1], "genMoves " + std::to_string(childDepth) + " 1 T") << used;
        EXPECT_EQ(AlbetaInside::state(f.s).usedext, used);
    }
    // Reduction: the second quiet move at depth 3 goes to depth 1; not with
    // a mate bound, not for a move giving check.
    for (auto [b, check, depth] : {std::tuple{40, false, 1}, {19745, false, 2}, {40, true, 2}}) {
        Fixture f;
        f.n.pos(0).value = 19600;  // not futile
        const int c1 = f.n.add(ScriptPos{0}), c2 = f.n.add(ScriptPos{0, check});
        f.n.link(0, 1, c1);
        f.n.link(0, 2, c2);
        f.s.nullWindowSearch(cutParent, betaOf(b), 3, line({}), 0);
        const auto gens = f.n.calls("genMoves");
        ASSERT_EQ(gens.size(), 3u);
        EXPECT_EQ(gens[1], "genMoves 2 1 T");
        EXPECT_EQ(gens[2], "genMoves " + std::to_string(depth) + " 1 T") << b << " " << check;
    }
}

TEST(ZeroWindow, TableCutsPerEntryType) {
    struct Case {
        TTRead e;
        bool cut;
    };
    // Bound 40: the child's entry seen from the node (its score negated,
    // types 0 and 1 swapped).
    const Case cases[] = {
        {{5, 0, -100, 9, 77}, true},  // upper bound for the child: 100 >= 40
        {{5, 0, -40, 9, 77}, true},  {{5, 0, -36, 9, 77}, false},
        {{5, 1, -36, 9, 77}, true},  // lower bound for the child: 36 < 40
        {{5, 1, -40, 9, 77}, false}, {{5, 2, 0, 9, 77}, true},  {{5, 2, -40, 9, 77}, true},
        {{0, 2, 0, 9, 77}, false},  // too shallow for depth 1
        {{3, 3, 0, 9, 77}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const int child = f.n.add(ScriptPos{0});
        f.n.link(0, 1, child);
        f.n.table[child] = c.e;
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 2, line({}), 0);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRetr, 1u);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRSuc, c.cut ? 77u : 0u) << c.e.ttType << " " << c.e.ttScore;
        EXPECT_EQ(f.n.count("genMoves"), c.cut ? 1 : 2) << c.e.ttType << " " << c.e.ttScore;
        if (c.cut && -c.e.ttScore >= 40) {
            EXPECT_EQ(p.pathScore, 40);
            // The child's upper bound has no move to go on with: its move
            // is only the first one listed there.
            EXPECT_EQ(p.pathMoves, c.e.ttType == 0 ? line({1}) : line({1, 9})) << c.e.ttType;
            EXPECT_EQ(p.pathDepth, c.e.ttDepth + 1);
        }
    }
    // With a bound off the multiples of 4, an upper bound between b - 4 and
    // b does not answer (it would cut the node).
    {
        Fixture f;
        const int child = f.n.add(ScriptPos{0});
        f.n.link(0, 1, child);
        f.n.table[child] = TTRead{5, 1, -40, 9, 77};
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(42), 2, line({}), 0);
        EXPECT_EQ(AlbetaInside::state(f.s).stats.sRSuc, 0u);
        EXPECT_LT(p.pathScore, 42);
    }
    // A shallow entry still gives its move to the child (types 0 and 2 of the child).
    Fixture f;
    const int child = f.n.add(ScriptPos{0});
    f.n.link(0, 1, child);
    f.n.pos(child).first = {4, 9};
    f.n.table[child] = TTRead{1, 0, 0, 9, 5};
    f.s.nullWindowSearch(cutParent, betaOf(40), 3, line({}), 0);
    EXPECT_EQ(f.n.calls("doMove")[1], "doMove 9");
}

TEST(ZeroWindow, CutStoresAndHistory) {
    // A cut at depth 3 by a path of depth 5 stores depth 5; the node stores
    // no fail-low entry after it.
    Fixture f;
    const int child = f.n.add(ScriptPos{0});
    f.n.link(0, 1, child);
    f.n.link(0, 2, f.n.add());
    f.n.table[child] = TTRead{4, 2, -100, 9, 3};
    AlbetaInside::state(f.s).absdp = 30;
    const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 3, line({}), 0);
    EXPECT_EQ(f.n.calls("ttStore"), (std::vector<std::string>{"ttStore 5 1 100 1 1"}));
    EXPECT_EQ(f.n.calls("histUpdate"), (std::vector<std::string>{"histUpdate T 3 19 1"}));
    EXPECT_EQ(p.pathScore, 40);
    EXPECT_EQ(f.tree.text(p.pathOrig), "(TT) <+> (Beta)");
    EXPECT_EQ(f.n.count("doMove 2"), 0);
}

TEST(ZeroWindow, CutByAScoreBetweenTheBounds) {
    // Bound 42 (not a multiple of 4) and a move scoring 40: the cut keeps 40.
    Fixture f;
    const int child = f.n.add(ScriptPos{0});
    f.n.link(0, 1, child);
    f.n.table[child] = TTRead{4, 2, -40, 9, 3};
    const Path p = f.s.nullWindowSearch(cutParent, betaOf(42), 3, line({}), 0);
    EXPECT_EQ(p.pathScore, 40);
    EXPECT_EQ(f.n.calls("ttStore"), (std::vector<std::string>{"ttStore 5 1 40 1 1"}));
}

TEST(ZeroWindow, StoredDepthsClampTo31) {
    Fixture f;
    const int child = f.n.add(ScriptPos{0});
    f.n.link(0, 1, child);
    f.n.table[child] = TTRead{31, 2, -100, 9, 3};
    f.s.nullWindowSearch(cutParent, betaOf(40), 3, line({}), 0);
    EXPECT_EQ(f.n.calls("ttStore"), (std::vector<std::string>{"ttStore 31 1 100 1 1"}));
}

TEST(ZeroWindow, NoLegalMoveAnswersMateOrStalemateAndStoresOnlyTrueBounds) {
    struct Case {
        bool check;
        int32_t b;
        int32_t want;
        bool store;
    };
    const Case cases[] = {
        {true, -19996, -20000, true},   // b - 4 <= -20000 <= b: mated
        {true, 40, 36, true},           // -20000 < b - 4: the alpha path
        {true, -20008, -20008, false},  // -20000 > b: the bound; b - 4 is no upper bound
        {false, 4, 0, true},            // stalemate at b - 4: a true upper bound
        {false, 2, 0, false},           // stalemate above b - 4: no fail-low bound
        {false, 40, 36, true},          // 0 < b - 4: alpha, a true upper bound
        {false, -40, -40, false},       // 0 > b
    };
    for (const Case& c : cases) {
        Fixture f;
        f.n.pos(0).check = c.check;
        f.n.pos(0).first = {1, 2};  // both Illegal
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(c.b), 2, line({}), 0);
        EXPECT_EQ(p.pathScore, c.want) << c.check << " " << c.b;
        EXPECT_EQ(f.n.calls("ttStore"),
                  c.store ? std::vector<std::string>{"ttStore 2 0 " + std::to_string(c.b - 4) + " 1 0"}
                          : std::vector<std::string>{})
            << c.check << " " << c.b;
    }
}

// The first step of a depth reads the clock: past the limit it aborts
// before any move and stores nothing; in time, the search goes on and
// stores its bound.
TEST(ZeroWindow, ClockCheckAtTheFirstStepAndNoStoreWhileAborted) {
    for (const bool late : {true, false}) {
        Fixture f;
        f.s.resetState(2, false, 100);
        f.n.clock = late ? 101 : 100;
        f.n.link(0, 1, f.n.add());
        const Path p = f.s.nullWindowSearch(cutParent, betaOf(40), 1, line({}), 0);
        EXPECT_EQ(AlbetaInside::state(f.s).abort, late);
        EXPECT_EQ(f.n.count("isTimeout"), 1);
        EXPECT_EQ(f.n.count("doMove"), late ? 0 : 1);
        EXPECT_EQ(f.n.count("ttStore"), late ? 0 : 1);
        if (late) {
            EXPECT_EQ(f.n.infoStrings(), (std::vector<std::string>{"Albeta: search abort!"}));
            EXPECT_EQ(p.pathScore, 36);
        }
    }
    // A set cancel flag aborts like a timeout, also without a time limit.
    std::atomic<bool> cancel{true};
    ScriptedNode n;
    OriginTree tree;
    Albeta<ScriptedNode> s(n, tree, &cancel);
    s.resetState(2, false, 0);
    n.link(0, 1, n.add());
    s.nullWindowSearch(cutParent, betaOf(40), 1, line({}), 0);
    EXPECT_TRUE(AlbetaInside::state(s).abort);
    EXPECT_EQ(n.count("isTimeout"), 0);
}

TEST(ZeroWindow, ShortPathReportedOnceAtPVChildren) {
    Fixture f;
    const int c = f.n.add(ScriptPos{0});
    f.n.link(0, 1, c);
    f.n.link(0, 2, f.n.add(ScriptPos{0}));
    f.s.nullWindowSearch(pvParent, betaOf(40), 3, line({}), 0);
    const auto texts = f.n.infoStrings();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Short - cpl 9 : d = 2, path = Path {pathScore = 0, pathDepth = 0, pathMoves = Seq {unseq = []}, "
              "pathOrig = \"static: 0\"}");
    EXPECT_TRUE(AlbetaInside::state(f.s).isShort);
}

TEST(ZeroWindow, AgreesWithNegamaxOnRandomTrees) {
    std::mt19937 rng(7);
    for (int t = 0; t < 300; ++t) {
        Fixture f(3);
        f.n.logging = false;
        const int depth = 1 + t % 5;
        testing::randomTree(f.n, 0, depth + 1, 4, rng);
        const int32_t v = testing::negamax(f.n, 0, depth);
        for (int32_t b : {v - 8, v - 4, v, v + 4, v + 8}) {
            f.n.table.clear();
            f.s.resetState(3, false, 0);
            const Path p = f.s.nullWindowSearch(cutParent, betaOf(b), depth, line({}), 2);
            EXPECT_EQ(p.pathScore >= b, v >= b) << "tree " << t << " v " << v << " b " << b;
            EXPECT_EQ(f.n.stack.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace zandrel
