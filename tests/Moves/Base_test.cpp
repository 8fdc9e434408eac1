#include "Moves/Base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "FatalText.h"
#include "Moves/MoveGen.h"
#include "Moves/SEE.h"
#include "support/NodeFixture.h"

namespace zandrel {
namespace {

using testing::failureOf;
using testing::NodeFixture;

constexpr Square sq(const char* s) { return static_cast<Square>((s[0] - 'a') + 8 * (s[1] - '1')); }
constexpr Move mv(const char* s) { return makeNormalMove(sq(s), sq(s + 2)); }
constexpr Move queenPromo(const char* s) { return mv(s) | 0xE000; }

// ---------------------------------------------------------------------------
// State and simple queries

TEST(NodeState, MovesAndNullMovesUndoneRestoreTheStackAndKeepTheCount) {
    NodeFixture f;
    const PosStack before = f.state.stack;
    ASSERT_EQ(f.node.doMove(mv("e2e4"), false), Exten(0));
    f.node.doNullMove();
    ASSERT_EQ(f.node.doMove(mv("d2d4"), false), Exten(0));
    ASSERT_EQ(f.node.doMove(mv("a3a4"), false), Illegal);  // not pushed, but counted
    for (int i = 0; i < 3; ++i) f.node.undoMove();
    EXPECT_EQ(f.state.stack, before);
    EXPECT_EQ(f.node.curNodes(), 3);
}

TEST(NodeState, MaterialFromTheSideToMoveAndCheck) {
    NodeFixture white("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    NodeFixture black("4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    EXPECT_EQ(white.node.materVal(), 500);
    EXPECT_EQ(black.node.materVal(), -500);
    EXPECT_FALSE(white.node.inCheck());
    NodeFixture checked("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
    EXPECT_TRUE(checked.node.inCheck());
}

// Each search starts from the game's state with its own table generation
// and its own node count.
TEST(NodeState, NewGenStateAdvancesTheGenerationAndClearsTheNodes) {
    NodeFixture f;
    for (auto [from, to] : {std::pair{5u, 6u}, std::pair{63u, 0u}}) {
        f.state.hash.gen = from;
        f.state.mstats.nodes = 12345;
        const MyState next = newGenState(f.state);
        EXPECT_EQ(next.hash.gen, to);
        EXPECT_EQ(next.mstats.nodes, 0);
        EXPECT_EQ(next.hash.memory, f.state.hash.memory);
        EXPECT_EQ(next.hash.mask, f.state.hash.mask);
        EXPECT_EQ(next.stack, f.state.stack);
        EXPECT_EQ(next.hist, f.state.hist);
        EXPECT_EQ(next.evalst, f.state.evalst);
    }
}

TEST(NodeState, EmptyStackStopsWithAMessage) {
    NodeFixture f;
    f.state.stack.clear();
    EXPECT_NE(failureOf([&] { f.node.inCheck(); }), "");
    EXPECT_NE(failureOf([&] { f.node.undoMove(); }), "");
    EXPECT_NE(failureOf([&] { f.node.doMove(mv("e2e4"), false); }), "");
    EXPECT_EQ(failureOf([&] { f.node.doNullMove(); }), "doNullMove");
}

// ---------------------------------------------------------------------------
// Tables

TEST(NodeTables, TranspositionEntriesReadBackAndReplace) {
    NodeFixture f;
    EXPECT_EQ(f.node.ttRead(), ttNoEntry);
    const Move m = mv("e2e4") | tacticalFlag;
    f.node.ttStore(5, 1, -120, m, 4000);
    EXPECT_EQ(f.node.ttRead(), (TTRead{5, 1, -120, m, 4000}));
    f.node.ttStore(2, 0, 40000, mv("d2d4"), 7);
    EXPECT_EQ(f.node.ttRead(), (TTRead{2, 0, -25536, mv("d2d4"), 7}));
    f.node.doMove(mv("e2e4"), false);
    EXPECT_EQ(f.node.ttRead(), ttNoEntry);
}

TEST(NodeTables, HistoryRecordsQuietMovesOnly) {
    NodeFixture f("4k3/8/8/8/8/8/4p3/4K1N1 w - - 0 1");
    const History before = *f.state.hist;
    f.node.histUpdate(true, 0, 3, mv("e1e2"));  // a capture
    f.node.histUpdate(false, 9, 7, mv("e1e2"));
    EXPECT_EQ(*f.state.hist, before);

    History expected = before;
    toHist(expected, true, sq("g1"), sq("f3"), 3);
    f.node.histUpdate(true, 0, 3, mv("g1f3"));
    EXPECT_EQ(*f.state.hist, expected);
    toHist(expected, true, sq("g1"), sq("f3"), 3);
    f.node.histUpdate(true, 12345, 3, mv("g1f3"));  // the second argument plays no part
    EXPECT_EQ(*f.state.hist, expected);
}

// ---------------------------------------------------------------------------
// Move tests

TEST(NodeMoveTests, RememberedMovesAreTestedWithoutKindsOrFlag) {
    NodeFixture f("r3k3/1P6/8/3pP3/8/8/8/R3K2R w KQq - 0 1");
    EXPECT_FALSE(f.node.legalMove(0));
    EXPECT_TRUE(f.node.legalMove(mv("a1a7")));
    EXPECT_TRUE(f.node.legalMove(mv("a1a7") | tacticalFlag));
    EXPECT_FALSE(f.node.legalMove(mv("a1b2")));
    EXPECT_FALSE(f.node.legalMove(queenPromo("b7b8")));
    EXPECT_FALSE(f.node.legalMove(castleWhiteShort));
    EXPECT_FALSE(f.node.legalMove(makeEnPasMove(sq("e5"), sq("d6"), sq("d5"))));
}

TEST(NodeMoveTests, KillerCandidatesAndPieceColours) {
    NodeFixture f("4k3/8/8/3p4/4P3/8/8/4K1N1 w - - 0 1");
    EXPECT_FALSE(f.node.killCandidate(mv("g1e2"), mv("e1e2")));  // same target
    EXPECT_TRUE(f.node.killCandidate(mv("e4d5"), mv("g1f3")));
    EXPECT_FALSE(f.node.killCandidate(mv("g1f3"), mv("e4d5")));  // black piece on the target
    EXPECT_FALSE(f.node.killCandidate(mv("g1f3"), mv("e1e4")));  // white piece on the target
    EXPECT_TRUE(f.node.killCandidate(mv("g1f3"), mv("e4f5")));
    EXPECT_FALSE(f.node.moveQuery(mv("e1e2"), mv("g1f3")));
    EXPECT_TRUE(f.node.moveQuery(mv("e1e2"), mv("d5d4")));
    EXPECT_TRUE(f.node.moveQuery(mv("a1a2"), mv("g1f3")));
    EXPECT_TRUE(f.node.moveQuery(mv("g1f3"), mv("a1a2")));
}

TEST(NodeMoveTests, QuiescenceMoves) {
    NodeFixture start;
    EXPECT_TRUE(start.node.genTactMoves().empty());

    // Promotions first (queen words, no flag), then the non-losing exchanges;
    // the pawn's capture onto a8 stays a promotion and is not repeated.
    NodeFixture f("r3k3/1P6/8/3p4/4P3/8/8/4K3 w - - 0 1");
    const MoveList moves = f.node.genTactMoves();
    const std::vector<Move> got(moves.begin(), moves.end());
    EXPECT_EQ(got, (std::vector<Move>{queenPromo("b7a8"), queenPromo("b7b8"), mv("e4d5") | tacticalFlag}));

    // In check: the evasions, all tactical; one that reaches the last rank
    // becomes a queen promotion.
    NodeFixture check("1r2k3/P7/8/8/8/8/8/1K6 w - - 0 1");
    const MoveList evasions = check.node.genTactMoves();
    PairList pairs;
    genMoveFCheck(check.pos(), White, pairs);
    ASSERT_EQ(evasions.size, pairs.size());
    for (int i = 0; i < evasions.size; ++i) {
        EXPECT_TRUE(moveIsTactical(evasions[i]));
        const bool promotes = pairs[i].src == sq("a7");
        EXPECT_EQ(evasions[i] & moveKindMask, promotes ? 0xE000u : 0u) << showMove(evasions[i]);
    }
    EXPECT_NE(std::find(evasions.begin(), evasions.end(), queenPromo("a7b8") | tacticalFlag), evasions.end());
}

// ---------------------------------------------------------------------------
// Making moves

TEST(NodeDoMove, MoveIntoCheckIsIllegalSilently) {
    NodeFixture f("4k3/8/8/8/8/8/4r3/R3K3 w - - 0 1");
    const auto before = f.state.stack;
    EXPECT_EQ(f.node.doMove(mv("e1d2"), false), Illegal);
    EXPECT_EQ(f.state.stack, before);
    EXPECT_EQ(f.node.curNodes(), 1);
    EXPECT_TRUE(f.ctx.messages.empty());
}

TEST(NodeDoMove, ImpossibleMovesAreReported) {
    NodeFixture empty;
    EXPECT_EQ(empty.node.doMove(mv("a3a4"), false), Illegal);
    std::vector<std::string> lines = empty.ctx.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Illegal move or position: move = a3a4, il = True, kc = False\n");
    EXPECT_EQ(lines[1], "Stack:\n" + showPos(empty.pos()));
    EXPECT_EQ(empty.node.curNodes(), 1);

    NodeFixture king("4k2R/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(king.node.doMove(mv("h8e8"), false), Illegal);
    lines = king.ctx.logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Illegal move or position: move = h8e8, il = False, kc = True\n");
    EXPECT_EQ(lines[1], "Illegal position (after the move):\n" + showPos(doFromToMove(mv("h8e8"), king.pos())));
    EXPECT_EQ(lines[2], "Stack:\n" + showPos(king.pos()));
    EXPECT_EQ(king.state.stack.size(), 1u);
}

TEST(NodeDoMove, SpecialWordsThatDoNotFitAreIllegalInSearch) {
    struct Case {
        const char* fen;
        Move m;
        bool fits;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castleWhiteShort, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castleWhiteLong | tacticalFlag, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", castleWhiteShort, false},     // no right
        {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", castleWhiteShort, false},   // path blocked
        {"r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", castleWhiteShort, false},  // path attacked
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castleBlackShort, false},    // not the side to move
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", queenPromo("b7b8"), true},
        {"4k3/8/1P6/8/8/8/8/4K3 w - - 0 1", queenPromo("b6b7"), false},  // not from the seventh rank
        {"4k3/1N6/8/8/8/8/8/4K3 w - - 0 1", queenPromo("b7b8"), false},  // not a pawn
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", queenPromo("b2b1"), true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", makeEnPasMove(sq("e5"), sq("d6"), sq("d5")), true},
        {"4k3/8/8/3nP3/8/8/8/4K3 w - - 0 1", makeEnPasMove(sq("e5"), sq("d6"), sq("d5")), false},
    };
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        const DoResult r = f.node.doMove(c.m, false);
        EXPECT_EQ(r != Illegal, c.fits) << c.fen << " " << showMove(c.m);
        EXPECT_EQ(f.state.stack.size(), c.fits ? 2u : 1u) << c.fen;
    }
}

// Seven quiet moves with counters at ply 1 and at the slot that the deep
// plies share: lowest counter first, equal counters in generation order,
// the extreme counters compared as numbers, the moves without a counter
// last as generated; the list's head stays.
TEST(NodeGenMoves, QuietMovesFollowTheCountersOfTheirPly) {
    NodeFixture f;
    History& h = *f.state.hist;
    const char* const generated[] = {"a2a3", "b2b3", "c2c3", "d2d4", "e2e4", "f2f3", "g1f3"};
    PairList quiet;
    for (const char* m : generated) quiet.push(SquarePair{sq(m), sq(m + 2)});
    auto set = [&](const char* m, int slot, int32_t v) { h[histIndex(sq(m), sq(m + 2), slot)] = v; };
    set("a2a3", 1, 5), set("b2b3", 1, INT32_MIN), set("c2c3", 1, -3), set("d2d4", 1, 5);
    set("f2f3", 1, INT32_MAX), set("g1f3", 1, -3);
    set("e2e4", 19, 1), set("a2a3", 19, 4);
    struct Case {
        int32_t ply;
        std::vector<const char*> order;
    };
    const Case cases[] = {
        {1, {"b2b3", "c2c3", "g1f3", "a2a3", "d2d4", "f2f3", "e2e4"}},
        {0, {"a2a3", "b2b3", "c2c3", "d2d4", "e2e4", "f2f3", "g1f3"}},
        {19, {"e2e4", "a2a3", "b2b3", "c2c3", "d2d4", "f2f3", "g1f3"}},
        {20, {"e2e4", "a2a3", "b2b3", "c2c3", "d2d4", "f2f3", "g1f3"}},
        {40, {"e2e4", "a2a3", "b2b3", "c2c3", "d2d4", "f2f3", "g1f3"}},
    };
    for (const Case& c : cases) {
        MoveList out;
        out.push(mv("h2h4"));
        appendByHistory(h, c.ply, quiet, out);
        std::vector<Move> want{mv("h2h4")};
        for (const char* m : c.order) want.push_back(mv(m));
        EXPECT_EQ(std::vector<Move>(out.begin(), out.end()), want) << "ply " << c.ply;
    }
}

TEST(NodeGenMoves, QuietMovesThatDoNotFitStop) {
    NodeFixture f;
    PairList quiet;
    for (Square s = 0; s < 10; ++s) quiet.push(SquarePair{s, static_cast<Square>(s + 8)});
    toHist(*f.state.hist, true, 0, 8, 0);
    MoveList out;
    out.size = MoveList::capacity - 5;
    EXPECT_EQ(failureOf([&] { appendByHistory(*f.state.hist, 0, quiet, out); }), "MoveList: too many moves");
    MoveList fits;
    fits.size = MoveList::capacity - 10;
    appendByHistory(*f.state.hist, 0, quiet, fits);
    EXPECT_EQ(fits.size, MoveList::capacity);
    EXPECT_EQ(fits.items[MoveList::capacity - 10], mv("a1a2"));  // the one with a counter first
}

TEST(NodeDoMove, Extensions) {
    struct Case {
        const char* fen;
        Move move;
        DoResult result;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", mv("e2e4"), Exten(0)},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", mv("a1a8"), Exten(1)},  // check
        {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", mv("a6a7"), Exten(1)},  // to the seventh
        {"4k3/8/8/8/8/p7/8/4K3 b - - 0 1", mv("a3a2"), Exten(1)},  // to the second
        {"7k/P7/8/8/8/8/8/4K3 w - - 0 1", queenPromo("a7a8"), Exten(1)},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", mv("a1a2"), Exten(0)},
    };
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        EXPECT_EQ(f.node.doMove(c.move, false), c.result) << c.fen;
        EXPECT_EQ(f.state.stack.size(), 2u);
        FeatList feats;
        EXPECT_EQ(f.pos().staticScore(), posEval(f.pos(), colorToMove(f.pos()), *f.state.evalst, feats));
        EXPECT_EQ(f.pos().staticFeats(), feats);
        EXPECT_FALSE(f.pos().realMove);
    }
}

TEST(NodeDoMove, FiftyMovesEndTheLineOutsideQuiescence) {
    NodeFixture f("4k3/8/8/8/8/8/8/R3K3 w - - 99 1");
    EXPECT_EQ(f.node.doMove(mv("a1a2"), true), Exten(0));
    f.node.undoMove();
    EXPECT_EQ(f.node.doMove(mv("a1a2"), false), Final(0));
    EXPECT_EQ(f.state.stack.size(), 2u);
    EXPECT_EQ(f.node.doMove(mv("e8e7"), false), Final(0));
}

// A mate stands on the move that reaches the limit, and above it; a check
// that leaves the king a square is drawn like any other move.
TEST(NodeDoMove, AMateAtTheFiftyMoveLimitStands) {
    const struct {
        const char* fen;
        const char* move;
        DoResult result;
        bool mateScored;  // the static value of the position after it is the mate score
    } cases[] = {
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", "a1a8", Exten(1), true},
        {"7k/8/6K1/8/8/8/8/R7 w - - 140 80", "a1a8", Exten(1), true},
        {"7k/8/8/6K1/8/8/8/R7 w - - 99 80", "a1a8", Final(0), false},
        {"7k/8/6K1/8/8/8/8/R7 w - - 98 80", "a1a8", Exten(1), true},
        // The knight could block on c8 but is pinned by the bishop: still
        // mate. (The static value, which sees the knight's step, is no mate
        // score; the search finds the mate as the lack of a legal reply.)
        {"5k2/4nppp/8/8/8/B7/8/1R5K w - - 99 80", "b1b8", Exten(1), false},
        // Unpinned, it blocks: the draw stands.
        {"5k2/4nppp/8/8/8/8/8/1R5K w - - 99 80", "b1b8", Final(0), false},
    };
    for (const auto& c : cases) {
        NodeFixture f(c.fen);
        EXPECT_EQ(f.node.doMove(mv(c.move), false), c.result) << c.fen;
        if (c.mateScored) {
            EXPECT_EQ(f.node.staticVal(), -20000) << c.fen;
        }
        if (c.result == Final(0)) {
            EXPECT_EQ(f.node.staticVal(), f.pos().staticScore()) << c.fen;
        }
    }
}

TEST(NodeDoMove, RepetitionWithinTheRunSinceTheLastReset) {
    const Move shuffle[] = {mv("g1f3"), mv("g8f6"), mv("f3g1"), mv("f6g8")};
    // The run starts at a counter above zero: the start position is compared.
    NodeFixture f("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.node.doMove(shuffle[i], false), Exten(0));
    EXPECT_EQ(f.node.doMove(shuffle[3], false), Final(0));
    f.node.undoMove();
    EXPECT_EQ(f.node.doMove(shuffle[3], true), Exten(0));  // never Final in quiescence

    // From a counter of 0 the start is not compared: the third occurrence ends it.
    // (the knight's square after the first move, still in the run, repeats first).
    NodeFixture g;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.node.doMove(shuffle[i], false), Exten(0)) << i;
    EXPECT_EQ(g.node.doMove(shuffle[0], false), Final(0));
}

// Random lines of quiet shuffles, pawn steps, captures and null moves, with
// undos between: each doMove ends in a repetition draw exactly when the run of
// positions since the last counter reset, every entry compared, holds the new
// key twice.
TEST(NodeDoMove, RepetitionAgreesWithAWalkOverEveryPosition) {
    NodeFixture f("n3k3/4p3/8/3r4/8/8/4P3/N2RK3 w - - 1 1");
    const PosStack& st = f.state.stack;
    std::mt19937 gen(7);
    int repeats = 0, repeatsOverNull = 0;
    for (int step = 0; step < 60000; ++step) {
        if (st.size() > 70 || gen() % 16 == 0) {
            while (st.size() > 1 + gen() % 8) f.node.undoMove();
            continue;
        }
        if (!f.node.inCheck() && gen() % 6 == 0) {
            f.node.doNullMove();
            continue;
        }
        const MoveLists lists = f.node.genMoves(1, 0, false);
        std::vector<Move> moves(lists.first.begin(), lists.first.end());
        moves.insert(moves.end(), lists.second.begin(), lists.second.end());
        if (moves.empty()) {
            f.node.undoMove();
            continue;
        }
        const DoResult r = f.node.doMove(moves[gen() % moves.size()], false);
        if (r == Illegal) continue;
        const MyPos& np = st.back();
        ASSERT_FALSE(halfMoveAtLimit(np));
        int seen = 0;
        bool overNull = false;
        for (size_t i = st.size(); i-- > 0 && hasRank2Bits(st[i]);) {
            if (i + 1 < st.size() && colorToMove(st[i]) == colorToMove(st[i + 1])) ADD_FAILURE();
            if (i > 0 && st[i].zobkey == (st[i - 1].zobkey ^ zobKey768)) overNull = true;
            if (st[i].zobkey == np.zobkey) ++seen;
            if (seen >= 2) break;
        }
        ASSERT_EQ(r == Final(0), seen >= 2) << showPosStack(st, 8);
        if (seen >= 2) {
            ++repeats;
            repeatsOverNull += overNull;
            f.node.undoMove();
        }
    }
    EXPECT_GT(repeats, 100);
    EXPECT_GT(repeatsOverNull, 50);
}

// doFutileMove gives what doMove gives, and counts the same node, for every
// listed move: quiet ones (legal or not, checking or not), captures,
// castling, promotions, en passant, at the fifty-move limit and where lines
// repeat. A child it leaves unmade is made, as doMove makes it, before a
// move or a pass from it.
TEST(NodeFutileMove, AgreesWithDoMove) {
    int unmade = 0, futileFinals = 0;
    auto checkAll = [&](NodeFixture& f, std::mt19937_64& rng) {
        const MoveLists lists = f.node.genMoves(1, 0, false);
        const size_t depth = f.state.stack.size();
        for (const MoveList* l : {&lists.first, &lists.second})
            for (Move m : *l) {
                const int64_t nodes = f.node.curNodes();
                const DoResult want = f.node.doMove(m, false);
                const MyPos made = f.state.stack.back();
                if (want != Illegal) f.node.undoMove();
                const DoResult got = f.node.doFutileMove(m);
                ASSERT_EQ(got, want) << showMove(m) << " on\n" << showPos(f.pos());
                ASSERT_EQ(f.node.curNodes(), nodes + 2);
                if (got == Illegal) {
                    ASSERT_EQ(f.state.stack.size(), depth);
                    continue;
                }
                ASSERT_EQ(f.state.stack.size(), depth + 1);
                if (got != Exten(1)) {
                    ++unmade;
                    futileFinals += got == Final(0);
                }
                if (rng() % 4 == 0) {
                    // A pass from the child makes it first.
                    f.node.doNullMove();
                    ASSERT_TRUE(f.state.stack[depth] == made) << showMove(m);
                    f.node.undoMove();
                } else if (got != Exten(1)) {
                    f.node.undoMove();
                    continue;
                }
                ASSERT_TRUE(f.state.stack.back() == made) << showMove(m);
                f.node.undoMove();
            }
    };
    std::mt19937_64 rng(11);
    // Pins on a line and a diagonal, discovered checks both ways, a king
    // next to the other, in check, castling, en passant, promotions, and
    // the fifty-move limit with and without a mate on it.
    for (const char* fen : {"4k3/4r3/8/8/4N3/8/4B3/4K3 w - - 0 1", "4k3/8/8/1b6/8/3N4/8/5K2 w - - 0 1",
                            "4k3/8/8/4N3/8/8/4R2b/4K3 w - - 0 1", "3k4/8/3K4/8/8/6b1/5B2/8 w - - 0 1",
                            "4k3/8/8/8/1b6/8/3P4/4K2R w K - 0 1", "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R b KQkq - 0 1",
                            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                            "1r2k3/P1P5/8/8/8/8/1p4p1/R3K2R b KQ - 0 1", "7k/8/6K1/8/8/8/8/R7 w - - 99 80",
                            "5k2/4nppp/8/8/8/B7/8/1R5K w - - 99 80", "4k3/3q4/8/8/8/8/3Q4/3K4 b - - 99 1"}) {
        NodeFixture f(fen);
        checkAll(f, rng);
    }
    // Positions along random games, shuffling often enough to repeat.
    for (int game = 0; game < 6; ++game) {
        NodeFixture f("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        for (int ply = 0; ply < 80; ++ply) {
            checkAll(f, rng);
            const std::vector<Move> legal = testing::legalNodeMoves(f.node);
            if (legal.empty()) break;
            ASSERT_NE(f.node.doMove(legal[rng() % legal.size()], false), Illegal);
        }
    }
    EXPECT_GT(unmade, 1000);
    EXPECT_GT(futileFinals, 50);
}

// A child that doFutileMove leaves unmade holds a sibling's bytes: a read
// of it stops a Debug build; undoMove takes it back as ever.
TEST(NodeFutileMoveDeathTest, AnUnmadeChildIsNotRead) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into Debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NodeFixture f;
    ASSERT_EQ(f.node.doMove(mv("e2e4"), false), Exten(0));
    f.node.undoMove();
    ASSERT_EQ(f.node.doFutileMove(mv("g1f3")), Exten(0));
    EXPECT_DEATH(f.node.inCheck(), "left unmade");
    EXPECT_DEATH(f.node.staticVal(), "left unmade");
    EXPECT_DEATH(f.node.ttRead(), "left unmade");
    f.node.undoMove();
    EXPECT_EQ(f.state.stack.size(), 1u);
    EXPECT_FALSE(f.node.inCheck());
#endif
}

TEST(NodeDoMove, NullMovePassesTheTurn) {
    NodeFixture f("4k3/8/8/8/8/8/8/R3K3 w - - 7 1");
    const MyPos before = f.pos();
    f.node.doNullMove();
    const MyPos& p = f.pos();
    EXPECT_EQ(p.basicPos.bpepcas, before.basicPos.bpepcas ^ blackToMoveBit);
    EXPECT_EQ(p.zobkey, before.zobkey ^ zobKey768);
    EXPECT_EQ(p.whAttacs, before.whAttacs);
    EXPECT_EQ(f.node.curNodes(), 0);
    FeatList feats;
    EXPECT_EQ(p.staticScore(), posEval(p, Black, *f.state.evalst, feats));
    EXPECT_EQ(p.staticFeats(), feats);
}

TEST(NodeDoMove, GameMovesAreCompletedAndScoredZero) {
    NodeFixture castle("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    castle.play({"e1g1", "e8c8"});
    EXPECT_EQ(squareContents(castle.pos(), sq("g1")), Busy(White, King));
    EXPECT_EQ(squareContents(castle.pos(), sq("f1")), Busy(White, Rook));
    EXPECT_EQ(squareContents(castle.pos(), sq("d8")), Busy(Black, Rook));
    EXPECT_TRUE(castle.pos().realMove);
    EXPECT_EQ(castle.pos().staticScore(), 0);
    EXPECT_TRUE(castle.pos().staticFeats().empty());

    // En passant told by the geometry, for both sides.
    NodeFixture ep("4k3/3p4/8/4P3/5p2/8/6P1/4K3 w - - 0 1");
    ep.play({"g2g4", "f4g3", "e1e2", "d7d5", "e5d6"});
    const MyPos& p = ep.pos();
    EXPECT_EQ(squareContents(p, sq("g4")), Empty);
    EXPECT_EQ(squareContents(p, sq("g3")), Busy(Black, Pawn));
    EXPECT_EQ(squareContents(p, sq("d5")), Empty);
    EXPECT_EQ(squareContents(p, sq("d6")), Busy(White, Pawn));
    EXPECT_EQ(p.mater, 0);

    NodeFixture take("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    take.play({"e5d6"});
    EXPECT_EQ(squareContents(take.pos(), sq("d5")), Empty);
    EXPECT_EQ(take.pos().mater, 100);

    // A pawn to the last rank without a letter becomes a queen; with one, that piece.
    NodeFixture promo("8/4P3/8/8/8/8/k3p3/7K w - - 0 1");
    promo.play({"e7e8", "e2e1n"});
    EXPECT_EQ(squareContents(promo.pos(), sq("e8")), Busy(White, Queen));
    EXPECT_EQ(squareContents(promo.pos(), sq("e1")), Busy(Black, Knight));
    EXPECT_EQ(promo.node.curNodes(), 2);
}

// Sideways or distant pawn moves onto empty squares are never en passant,
// even with an opposing pawn on the source rank: the pieces the geometry
// would take stay where they are.
TEST(NodeDoMove, GameMovesThatAreNotEnPassant) {
    struct Case {
        const char* fen;
        const char* move;
        const char* untouched;  // the square a false en passant would clear
    };
    const Case cases[] = {
        {"4k3/8/8/4PNp1/8/8/8/4K3 w - - 0 1", "e5g6", "f5"},  // two files over
        {"4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1", "e4d5", "d4"},   // white pawn on its fourth rank
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d4", "d5"},   // backwards
        {"4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", "d4e5", "e4"},   // black pawn forwards is down
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d7", "d5"},   // two ranks forward
    };
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        const MyPos before = f.pos();
        f.play({c.move});
        EXPECT_EQ(squareContents(f.pos(), sq(c.untouched)), squareContents(before, sq(c.untouched)))
            << c.fen << " " << c.move;
        EXPECT_EQ(f.pos().mater, before.mater) << c.fen << " " << c.move;
    }
}

TEST(NodeStaticVal, MateStalemateAndStoredScore) {
    EXPECT_EQ(NodeFixture("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1").node.staticVal(), 0);
    EXPECT_EQ(NodeFixture("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1").node.staticVal(), -20000);
    NodeFixture f;
    f.node.doMove(mv("e2e4"), false);
    EXPECT_EQ(f.node.staticVal(), f.pos().staticScore());
    EXPECT_NE(f.pos().staticScore(), 0);

    const std::string twoKings = failureOf([] { NodeFixture("4k3/8/8/8/8/8/8/K3K3 w - - 0 1").node.staticVal(); });
    EXPECT_EQ(twoKings.rfind("Wrong position, pos stack:\n", 0), 0u) << twoKings;
    const std::string exposed = failureOf([] { NodeFixture("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").node.staticVal(); });
    EXPECT_EQ(exposed, "");
    const std::string takeable = failureOf([] { NodeFixture("4k3/8/8/8/8/8/8/4RK2 w - - 0 1").node.staticVal(); });
    EXPECT_EQ(takeable.rfind("Wrong position, pos stack:\n", 0), 0u);
}

// The node evaluates a position it makes when the search first reads its
// score: one whose score is never read, or that has no move, is not evaluated.
TEST(NodeStaticVal, PositionsAreEvaluatedWhenTheirScoreIsRead) {
    NodeFixture f;
    EXPECT_EQ(f.node.doMove(mv("e2e4"), false), Exten(0));
    EXPECT_TRUE(f.pos().staticPending());
    f.node.doNullMove();
    EXPECT_TRUE(f.pos().staticPending());
    f.node.undoMove();
    EXPECT_TRUE(f.pos().staticPending());
    const int32_t v = f.node.staticVal();
    EXPECT_FALSE(f.pos().staticPending());
    FeatList feats;
    EXPECT_EQ(v, posEval(f.pos(), Black, *f.state.evalst, feats));
    EXPECT_EQ(f.pos().staticFeats(), feats);

    // Mate: the answer comes from the move test alone.
    NodeFixture mate("7k/8/6K1/8/8/8/8/5Q2 w - - 0 1");
    EXPECT_EQ(mate.node.doMove(mv("f1f8"), false), Exten(1));
    EXPECT_EQ(mate.node.staticVal(), -20000);
    EXPECT_TRUE(mate.pos().staticPending());
}

// ---------------------------------------------------------------------------
// Move lists

std::vector<Move> words(const MoveList& l) { return {l.begin(), l.end()}; }

TEST(NodeGenMoves, InCheckOnlyEvasions) {
    NodeFixture f("4k3/8/8/8/8/8/8/R2rK2R w K - 0 1");
    for (auto [depth, ply, flag] : {std::tuple{0, 0, false}, std::tuple{6, 3, true}}) {
        const MoveLists l = f.node.genMoves(depth, ply, flag);
        EXPECT_TRUE(l.second.empty());
        ASSERT_FALSE(l.first.empty());
        for (Move m : l.first) EXPECT_EQ(m & (tacticalFlag | moveKindMask), tacticalFlag) << showMove(m);
    }
}

TEST(NodeGenMoves, CompositionAndCaptureOrderByDepthAndFlag) {
    // A pawn takes a defended knight (a fair trade); the queen takes a rook
    // that a pawn guards (a loss). By victim the rook comes first; by exchange
    // the knight.
    NodeFixture f("4k3/1P6/2p5/1r1n4/4P3/8/8/RQ2K2R w K - 0 1");
    const Move pxn = mv("e4d5") | tacticalFlag, qxr = mv("b1b5") | tacticalFlag;
    const std::vector<Move> promos = {queenPromo("b7b8")};
    auto firstAfterPromos = [&](int depth, bool flag) {
        std::vector<Move> w = words(f.node.genMoves(depth, 0, flag).first);
        EXPECT_EQ(std::vector<Move>(w.begin(), w.begin() + 1), promos);
        return std::vector<Move>(w.begin() + 1, w.end());
    };
    EXPECT_EQ(firstAfterPromos(0, false), (std::vector<Move>{qxr, pxn}));
    EXPECT_EQ(firstAfterPromos(4, false), (std::vector<Move>{qxr, pxn}));
    EXPECT_EQ(firstAfterPromos(5, false), (std::vector<Move>{pxn, qxr}));
    EXPECT_EQ(firstAfterPromos(0, true), (std::vector<Move>{pxn, qxr}));

    // The second list: castling, then the quiet moves in generation order.
    const MoveList second = f.node.genMoves(0, 0, false).second;
    ASSERT_GE(second.size, 2);
    EXPECT_EQ(second[0], castleWhiteShort);
    PairList quiet;
    genMoveNCapt(f.pos(), White, quiet);
    ASSERT_EQ(second.size, quiet.size() + 1);
    for (int i = 0; i < quiet.size(); ++i) EXPECT_EQ(second[i + 1], makeNormalMove(quiet[i].src, quiet[i].dst));
}

TEST(NodeGenMoves, QuietMovesInHistoryOrder) {
    NodeFixture f;
    const Move a = mv("a2a3"), b = mv("b2b3"), c = mv("c2c3"), d = mv("d2d3"), e = mv("e2e3");
    auto set = [&](Move m, int slot, int32_t v) { (*f.state.hist)[histIndex(moveSource(m), moveTarget(m), slot)] = v; };
    set(a, 2, 0);
    set(b, 2, -16);
    set(c, 2, -8);
    set(d, 2, -8);
    set(e, 2, 5);
    set(a, 3, -100);  // another slot plays no part
    auto order = [&](int depth) {
        std::vector<Move> w = words(f.node.genMoves(depth, 2, false).second);
        std::vector<Move> picked;
        for (Move m : w)
            if (m == a || m == b || m == c || m == d || m == e) picked.push_back(m);
        return std::make_pair(picked, w);
    };
    auto [picked, all] = order(1);
    EXPECT_EQ(picked, (std::vector<Move>{b, c, d, e, a}));
    EXPECT_EQ(std::vector<Move>(all.begin(), all.begin() + 4), (std::vector<Move>{b, c, d, e}));
    PairList quiet;
    genMoveNCapt(f.pos(), White, quiet);
    std::vector<Move> generated;
    for (SquarePair sp : quiet) generated.push_back(makeNormalMove(sp.src, sp.dst));
    EXPECT_EQ(order(0).second, generated);  // depth 0: no ordering
}

// ---------------------------------------------------------------------------
// Deferred quiet moves

// History counters of every pair and slot drawn from {0, -40..40}: a third
// are 0, and one update (8 or 16) can reorder the rest.
void randomHistory(History& h, std::mt19937_64& rng) {
    for (int32_t& v : h) v = rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 81) - 40;
}

// The list a node searches from the eager lists: the first list, then the
// second less the moves in `drop`.
std::vector<Move> eagerList(const MoveLists& l, const std::vector<Move>& drop) {
    std::vector<Move> out = words(l.first);
    for (Move m : l.second)
        if (std::find(drop.begin(), drop.end(), m) == drop.end()) out.push_back(m);
    return out;
}

// Checks the deferred list of the node's current position against the eager
// one at every depth class, slot and flag: asked for at once, and asked for
// after history updates that change its slot's counters since the request
// (the list keeps their values then, or is generated before the update).
// Returns how many updates changed the eager list, so that the caller sees
// the updates had something to change.
int checkDeferredAgainstEager(NodeFixture& f, std::mt19937_64& rng) {
    int reordered = 0;
    for (int32_t depth : {0, 1, 5})
        for (int32_t ply : {0, 7, 19})
            for (bool flag : {false, true}) {
                const MoveLists eager = f.node.genMoves(depth, ply, flag);
                // Drop up to two quiet moves (as killers) and a first-list
                // move (as the preset move).
                std::vector<Move> drop;
                for (int i = 0; i < 2 && !eager.second.empty(); ++i)
                    drop.push_back(eager.second[static_cast<int>(rng() % eager.second.size)]);
                if (drop.size() == 2 && drop[0] == drop[1]) drop.pop_back();
                if (!eager.first.empty()) drop.push_back(eager.first[0]);
                const std::vector<Move> expected = eagerList(eager, drop);

                for (bool updateFirst : {false, true}) {
                    MoveList out;
                    const bool more = f.node.genFirstMoves(depth, flag, out);
                    EXPECT_EQ(more, !f.node.inCheck());
                    EXPECT_EQ(words(out), words(eager.first));
                    DeferredQuiet later;
                    if (more) f.node.deferQuiet(later, out, depth, ply, drop);
                    const History before = *f.state.hist;
                    if (updateFirst) {
                        // Cut-offs of every quiet move two plies further down
                        // (the same slot parity), below a move that is taken
                        // back, then at the node's own slot: each counter
                        // changes twice. The first `keptRoom` moves' values
                        // are kept, the next generates the list.
                        for (Move m : eager.second) {
                            f.node.histUpdate(true, 1, ply + 2, m);
                            f.node.histUpdate(true, 1, ply, m);
                        }
                        if (eagerList(f.node.genMoves(depth, ply, flag), drop) != expected) ++reordered;
                    }
                    later.complete();
                    EXPECT_FALSE(later.pending());
                    EXPECT_EQ(words(out), expected) << showPos(f.pos()) << depth << " " << ply << " " << flag;
                    *f.state.hist = before;
                }
            }
    return reordered;
}

TEST(NodeDeferredQuiet, EqualsTheEagerListInChosenAndRandomPositions) {
    std::mt19937_64 rng(73);
    int reordered = 0;
    // Castling both ways, a capture en passant, promotions with and without
    // capture, a check, a double check, a pinned piece.
    for (const char* fen : {"r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 1",
                            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                            "1r2k3/P1P5/8/8/8/8/1p4p1/R3K2R b KQ - 0 1",
                            "4k3/8/8/8/8/8/8/R2rK2R w K - 0 1",
                            "4k3/8/5N2/8/8/8/8/4RK2 b - - 0 1",
                            "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1"}) {
        NodeFixture f(fen);
        randomHistory(*f.state.hist, rng);
        reordered += checkDeferredAgainstEager(f, rng);
    }
    // Positions along random games.
    for (int game = 0; game < 4; ++game) {
        NodeFixture f;
        randomHistory(*f.state.hist, rng);
        for (int ply = 0; ply < 60; ++ply) {
            reordered += checkDeferredAgainstEager(f, rng);
            const std::vector<Move> legal = testing::legalNodeMoves(f.node);
            if (legal.empty()) break;
            f.node.doMove(legal[rng() % legal.size()], true);
        }
    }
    EXPECT_GT(reordered, 100) << "the updates should often reorder the eager list";
}

TEST(NodeDeferredQuiet, AnUpdateOfItsSlotLeavesTheOrderOfTheRequest) {
    struct Case {
        int32_t nodeSlot;
        int32_t updateSlot;
        bool quiet;     // the updated move goes to an empty square
        bool reorders;  // the update puts the last quiet move first in the lists asked for after it
    };
    for (const Case c : {Case{4, 4, true, true}, Case{4, 12, true, true}, Case{4, 0, true, true},
                         Case{12, 4, true, true}, Case{4, 14, true, false}, Case{4, 5, true, false},
                         Case{4, 4, false, false}, Case{19, 25, true, true}, Case{11, 25, true, true},
                         Case{18, 25, true, false}}) {
        // Every counter 0: the quiet moves in generation order, until an
        // update gives the last one a counter.
        NodeFixture f("4k3/8/8/8/8/8/4p3/4K1N1 w - - 0 1");
        const MoveList generated = f.node.genMoves(0, 0, false).second;
        ASSERT_GT(generated.size, 1);
        const Move last = generated[generated.size - 1];
        MoveList out;
        DeferredQuiet later;
        ASSERT_TRUE(f.node.genFirstMoves(1, false, out));
        const std::vector<Move> atRequest = eagerList(f.node.genMoves(1, c.nodeSlot, false), {});
        f.node.deferQuiet(later, out, 1, c.nodeSlot, {});
        f.node.histUpdate(true, 1, c.updateSlot, c.quiet ? last : mv("e1e2"));
        const std::vector<Move> now = eagerList(f.node.genMoves(1, c.nodeSlot, false), {});
        EXPECT_EQ(now != atRequest, c.reorders) << c.nodeSlot << " " << c.updateSlot << " " << c.quiet;
        EXPECT_TRUE(later.pending());
        later.complete();
        EXPECT_EQ(words(out), atRequest) << c.nodeSlot << " " << c.updateSlot << " " << c.quiet;
    }
}

TEST(NodeDeferredQuiet, OneChangedCounterMoreThanItKeepsGeneratesItBeforeTheUpdate) {
    NodeFixture f;
    std::mt19937_64 rng(11);
    randomHistory(*f.state.hist, rng);
    MoveList out;
    DeferredQuiet later;
    ASSERT_TRUE(f.node.genFirstMoves(1, false, out));
    const std::vector<Move> atRequest = eagerList(f.node.genMoves(1, 6, false), {});
    f.node.deferQuiet(later, out, 1, 6, {});
    const MoveList quiet = f.node.genMoves(1, 6, false).second;
    ASSERT_GT(quiet.size, DeferredQuiet::keptRoom);
    // Each counter at slot 6 changed by updates at 6, 4 and 8: kept once.
    for (int i = 0; i < DeferredQuiet::keptRoom; ++i)
        for (int32_t slot : {6, 4, 8}) f.node.histUpdate(true, 1, slot, quiet[i]);
    EXPECT_TRUE(later.pending());
    f.node.histUpdate(false, 1, 6, quiet[DeferredQuiet::keptRoom]);
    EXPECT_FALSE(later.pending());
    EXPECT_EQ(words(out), atRequest);
    EXPECT_NE(eagerList(f.node.genMoves(1, 6, false), {}), atRequest);
}

TEST(NodeDeferredQuiet, NestedRequestsAreGeneratedFromTheirOwnPositions) {
    NodeFixture f("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    std::mt19937_64 rng(5);
    randomHistory(*f.state.hist, rng);
    // The request of a node at `depth` and `ply`, and its eager list.
    auto request = [&](MoveList& out, DeferredQuiet& later, int32_t depth, int32_t ply) {
        f.node.genFirstMoves(depth, false, out);
        f.node.deferQuiet(later, out, depth, ply, {});
        return eagerList(f.node.genMoves(depth, ply, false), {});
    };
    MoveList rootOut;
    DeferredQuiet rootLater;
    const std::vector<Move> rootEager = request(rootOut, rootLater, 2, 2);
    ASSERT_NE(f.node.doMove(mv("a1a2"), false), Illegal);
    {
        MoveList childOut;
        DeferredQuiet childLater;
        const std::vector<Move> childEager = request(childOut, childLater, 1, 3);
        // A cut-off two plies below the root by a move that the root has
        // too: the root's slot changes, the child's (another parity) does
        // not. Both lists wait for their walks.
        ASSERT_NE(f.node.doMove(mv("e8d8"), false), Illegal);
        f.node.histUpdate(true, 1, 4, mv("h1h2"));
        f.node.undoMove();
        EXPECT_TRUE(rootLater.pending());
        EXPECT_TRUE(childLater.pending());
        childLater.complete();
        EXPECT_EQ(words(childOut), childEager);
    }
    f.node.undoMove();
    rootLater.complete();
    EXPECT_EQ(words(rootOut), rootEager);
    // Both requests have ended: an update finds none to serve.
    f.node.histUpdate(true, 1, 2, mv("a1a2"));
    EXPECT_EQ(words(rootOut), rootEager);
}

// ---------------------------------------------------------------------------
// Root choice and time

std::vector<RootResult> results(std::initializer_list<int32_t> scores) {
    std::vector<RootResult> r;
    Square from = 8;
    for (int32_t s : scores) {
        r.push_back({s, {makeNormalMove(from, from + 8)}});
        ++from;
    }
    return r;
}

TEST(NodeChoose, FlagTrueKeepsTheFirst) {
    NodeFixture f;
    const auto r = results({10, 50});
    EXPECT_EQ(f.node.choose(true, r), r[0]);
    EXPECT_EQ(failureOf([&] { f.node.choose(true, {}); }), "Empty choose!");
    EXPECT_TRUE(f.ctx.messages.empty());
}

TEST(NodeChoose, DrawsAmongTheLeadingRun) {
    NodeFixture f;
    EXPECT_EQ(f.node.choose(false, {}), (RootResult{0, {}}));
    const auto one = results({7});
    EXPECT_EQ(f.node.choose(false, one), one[0]);
    EXPECT_TRUE(f.ctx.messages.empty());

    const auto four = results({30, 27, 26, 40});
    ChoiceRng twin(1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(f.node.choose(false, four), four[twin.below(4)]);
    const auto lines = f.ctx.logLines();
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[0], "Choose from: [(30,[a2a3]),(27,[b2b3]),(26,[c2c3]),(40,[d2d3])]");
    EXPECT_EQ(lines[1], "Choose length: 4");
    EXPECT_EQ(lines[2], "Choose equals: [(30,[a2a3]),(27,[b2b3]),(26,[c2c3]),(40,[d2d3])]");

    NodeFixture g;
    const auto cut = results({30, 25, 28});
    EXPECT_EQ(g.node.choose(false, cut), cut[0]);
    EXPECT_EQ(g.ctx.logLines(), (std::vector<std::string>{"Choose from: [(30,[a2a3]),(25,[b2b3]),(28,[c2c3])]",
                                                          "Choose length: 1", "Choose equals: [(30,[a2a3])]"}));
}

TEST(NodeChoose, EveryCandidateCanBeDrawn) {
    ChoiceRng rng(99);
    std::array<int, 3> seen{};
    for (int i = 0; i < 300; ++i) ++seen[rng.below(3)];
    for (int n : seen) EXPECT_GT(n, 60);
}

TEST(NodeTimeout, StrictlyAfterTheLimitBeyond32Bits) {
    NodeFixture f;
    const int64_t limit = (int64_t{1} << 31) + 1000;
    f.ctx.clock = limit;
    EXPECT_FALSE(f.node.isTimeout(limit));
    f.ctx.clock = limit + 1;
    EXPECT_TRUE(f.node.isTimeout(limit));
    f.ctx.clock = (int64_t{1} << 40);
    EXPECT_TRUE(f.node.isTimeout(limit));
    EXPECT_FALSE(f.node.isTimeout(int64_t{1} << 41));
}

}  // namespace
}  // namespace zandrel
