#include "Moves/MoveGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FatalText.h"
#include "Moves/Base.h"
#include "support/SlowMoveOrder.h"
#include "support/SquareText.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

// Each generator's list for colour c, as text.
template <typename Gen>
std::string listOf(Gen gen, const MyPos& p, Color c) {
    PairList out;
    gen(p, c, out);
    return show(out);
}
std::string evasions(const MyPos& p, Color c = White) {
    return listOf([](const MyPos& q, Color d, PairList& o) { genMoveFCheck(q, d, o); }, p, c);
}
std::string promos(const MyPos& p, Color c = White) {
    return listOf([](const MyPos& q, Color d, PairList& o) { genMovePromo(q, d, o); }, p, c);
}
std::string quiets(const MyPos& p, Color c = White) {
    return listOf([](const MyPos& q, Color d, PairList& o) { genMoveNCapt(q, d, o); }, p, c);
}
std::string captures(const MyPos& p, Color c = White) {
    return listOf([](const MyPos& q, Color d, PairList& o) { genMoveCapt(q, d, o); }, p, c);
}

// capturesAndBlocks for the checker on square x, as two texts.
std::pair<std::string, std::string> capturesAndBlocksOf(const MyPos& p, Piece kind, Color c, const char* x) {
    PairList caps, blocks;
    capturesAndBlocks(kind, p, c, sq(x), caps, blocks);
    return {show(caps), show(blocks)};
}
using CapsBlocks = std::pair<std::string, std::string>;

std::vector<CheckInfo> checksOf(const MyPos& p, Color c) { return findChecks(p, c).toVector(); }

constexpr CheckInfo normal(Piece k, const char* s) {
    return {CheckInfo::NormalCheck, k, (s[1] - '1') * 8 + (s[0] - 'a')};
}
constexpr CheckInfo queen(Piece k, const char* s) {
    return {CheckInfo::QueenCheck, k, (s[1] - '1') * 8 + (s[0] - 'a')};
}

}  // namespace

namespace zandrel {
void PrintTo(const CheckInfo& ci, std::ostream* os) {
    *os << (ci.kind == CheckInfo::NormalCheck ? "NormalCheck " : "QueenCheck ") << render(ci.piece) << ' ' << ci.square;
}
}  // namespace zandrel

// ---------------------------------------------------------------------------
// Captures and interpositions

TEST(CapturesAndBlocks, SquaresBetween) {
    EXPECT_EQ(squaresBetween(Rook, sq("e1"), sq("e2")), 0u);
    EXPECT_EQ(squaresBetween(Rook, sq("a4"), sq("e4")), bits({"b4", "c4", "d4"}));
    EXPECT_EQ(squaresBetween(Rook, sq("e8"), sq("e1")), bits({"e2", "e3", "e4", "e5", "e6", "e7"}));
    // Whatever stands between: the lookup's occupancy holds only the other end.
    EXPECT_EQ(squaresBetween(Bishop, sq("g1"), sq("b6")), bits({"f2", "e3", "d4", "c5"}));
    EXPECT_EQ(squaresBetween(Bishop, sq("h8"), sq("a1")), bits({"b2", "c3", "d4", "e5", "f6", "g7"}));
}

TEST(CapturesAndBlocks, OrderAndPawnBlocks) {
    // Bishop b6 checks the king on g1 along c5, d4, e3, f2: captures by pawn,
    // knight, rook; blocks by pawns (by source), then pieces.
    const MyPos p = fen("7k/8/1b6/P7/N7/8/3PP1PP/1R4K1 w - - 0 1");
    EXPECT_EQ(capturesAndBlocksOf(p, Bishop, White, "b6"), CapsBlocks("a5b6 a4b6 b1b6", "d2d4 e2e3 a4c5"));
    EXPECT_EQ(evasions(p), "a5b6 a4b6 b1b6 g1f1 g1h1 d2d4 e2e3 a4c5");

    struct Case {
        const char* fen;
        Piece kind;
        Color side;
        const char* checker;
        CapsBlocks lists;
    } cases[] = {
        // d3 occupied: no double push from d2.
        {"7k/8/1b6/P7/N7/3p4/3PP1PP/1R4K1 w - - 0 1", Bishop, White, "b6", {"a5b6 a4b6 b1b6", "e2e3 a4c5"}},
        // A rook checking from the next square: nothing between, captures only.
        {"4k3/8/8/8/8/2N5/4r3/4K3 w - - 0 1", Rook, White, "e2", {"c3e2", ""}},
        // Rook h4 checks the king on a4: the pawn on e2 has e4 on the line but
        // its push square e3 is taken, so it yields nothing.
        {"7k/8/8/8/K6r/4p3/4P3/8 w - - 0 1", Rook, White, "h4", {"", ""}},
        // A pawn on its third rank never double-pushes: d3 does not reach d5
        // on the checking line; from d4 the single push does.
        {"7k/8/8/K6r/8/3P4/8/8 w - - 0 1", Rook, White, "h5", {"", ""}},
        {"7k/8/8/K6r/3P4/8/8/8 w - - 0 1", Rook, White, "h5", {"", "d4d5"}},
        // Black king g8, white bishop b3 checks along c4, d5, e6, f7; black
        // pawns block downwards with a double and a single push.
        {"6k1/3pp3/8/8/8/1B6/8/K7 b - - 0 1", Bishop, Black, "b3", {"", "d7d5 e7e6"}},
    };
    for (const Case& c : cases) EXPECT_EQ(capturesAndBlocksOf(fen(c.fen), c.kind, c.side, c.checker), c.lists) << c.fen;
}

TEST(CapturesAndBlocks, KindOrderAndPins) {
    // A knight e3 and pawns that can take it: pawns first, then knights,
    // bishops, rooks and queens, each by source square.
    MyPos p = fen("4k3/8/8/2B5/6N1/4n2Q/3P1P2/4RB1K w - - 0 1");
    PairList out;
    capturesTo(p, White, squareBit(sq("e3")), out);
    EXPECT_EQ(show(out), "d2e3 f2e3 g4e3 c5e3 e1e3 h3e3");
    // A pinned piece never moves here.
    p.pinned = bits({"f2", "e1"});
    out.clear();
    capturesTo(p, White, squareBit(sq("e3")), out);
    EXPECT_EQ(show(out), "d2e3 g4e3 c5e3 h3e3");

    // An empty square in the targets: a pawn needs a victim (or the
    // en-passant mark), a knight does not.
    p = fen("4k3/8/8/8/8/8/3P4/1N2K3 w - - 0 1");
    out.clear();
    capturesTo(p, White, squareBit(sq("c3")), out);
    EXPECT_EQ(show(out), "b1c3");
    MyPos ep = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    ep.basicPos.bpepcas |= squareBit(sq("d6"));
    out.clear();
    capturesTo(ep, White, squareBit(sq("d6")), out);
    EXPECT_EQ(show(out), "e5d6");
}

// ---------------------------------------------------------------------------
// Check classification

TEST(FindChecks, Cases) {
    struct Case {
        const char* fen;
        Color side;
        std::vector<CheckInfo> checks;
    } cases[] = {
        // Discovered double check: the knight first, though its square is higher.
        {"3R4/k7/8/8/8/5n2/3b4/4K3 w - - 0 1", White, {normal(Knight, "f3"), normal(Bishop, "d2")}},
        // Two rooks, ascending squares.
        {"4r2k/8/8/8/8/8/8/r3K3 w - - 0 1", White, {normal(Rook, "a1"), normal(Rook, "e8")}},
        // Queens: by the line they check along; a bishop is never QueenCheck.
        {"4q2k/8/8/8/8/8/8/4K3 w - - 0 1", White, {queen(Rook, "e8")}},
        {"7k/8/8/8/1q6/8/8/4K3 w - - 0 1", White, {queen(Bishop, "b4")}},
        {"7k/8/8/8/1b6/8/8/4K3 w - - 0 1", White, {normal(Bishop, "b4")}},
        {"4q2k/8/8/8/8/8/8/q3K3 w - - 0 1", White, {queen(Rook, "a1"), queen(Rook, "e8")}},
        // Diagonal queens come before file queens, whatever their squares.
        {"7k/8/8/8/7q/8/4q3/4K3 w - - 0 1", White, {queen(Bishop, "h4"), queen(Rook, "e2")}},
        // A piece of either colour between rook and king: no check.
        {"4r2k/8/8/4P3/8/8/8/4K3 w - - 0 1", White, {}},
        {"4r2k/8/8/4p3/8/8/8/4K3 w - - 0 1", White, {}},
        // Pawns: straight ahead no, diagonally ahead yes (for Black too).
        {"7k/8/8/8/8/8/4p3/4K3 w - - 0 1", White, {}},
        {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, {normal(Pawn, "d2")}},
        {"7k/8/8/8/8/8/8/3pK3 w - - 0 1", White, {}},
        {"8/8/4k3/3P4/8/8/8/4K3 b - - 0 1", Black, {normal(Pawn, "d5")}},
        {"8/8/4k3/4P3/8/8/8/4K3 b - - 0 1", Black, {}},
        // Not in check.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", White, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(checksOf(fen(c.fen), c.side), c.checks) << c.fen;
}

// ---------------------------------------------------------------------------
// Check evasions

TEST(GenMoveFCheck, Fixtures) {
    struct Case {
        const char* fen;
        const char* moves;
    } cases[] = {
        // Knight check: captures (pawns first, then knight, then queen), then
        // king moves by target; nothing to interpose.
        {"4k3/8/8/8/8/3n4/1NP1P3/3QK3 w - - 0 1", "c2d3 e2d3 b2d3 d1d3 e1f1 e1d2"},
        // Rook along the king's rank: f4 behind the king is not offered.
        {"7k/8/8/8/r3K3/8/8/8 w - - 0 1", "e4d3 e4e3 e4f3 e4d5 e4e5 e4f5"},
        // Double check (knight and bishop): king moves only, although the rook
        // could take the bishop.
        {"3R4/k7/8/8/8/5n2/3b4/4K3 w - - 0 1", "e1d1 e1f1 e1e2 e1f2"},
        // The king takes an undefended checker among its moves, after the
        // captures by other pieces.
        {"4k3/8/8/8/8/2N5/4r3/4K3 w - - 0 1", "c3e2 e1d1 e1f1 e1e2"},
        // Queen check along a diagonal: handled as a bishop's line (capture,
        // king moves, then the block on f2).
        {"k7/8/8/8/7q/8/R7/4K2R w - - 0 1", "h1h4 e1d1 e1f1 e1d2 e1e2 a2f2"},
        // Queen check along the rank: d1 behind the king is covered.
        {"k7/8/8/8/8/8/8/R3K2q w - - 0 1", "e1d2 e1e2 e1f2"},
        // Back-rank mate: h1 behind the king is covered too.
        {"6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", ""},
        // Black in check by a knight.
        {"4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", "e8d7 e8e7 e8d8 e8f8"},
    };
    for (const Case& c : cases) {
        const MyPos p = fen(c.fen);
        EXPECT_EQ(evasions(p, colorToMove(p)), c.moves) << c.fen;
    }
}

TEST(GenMoveFCheck, PinnedPiecesAndEnPassant) {
    // The pawn on c2 is marked pinned: it no longer takes the knight.
    MyPos p = fen("4k3/8/8/8/8/3n4/1NP1P3/3QK3 w - - 0 1");
    p.pinned = bits({"c2", "d1"});
    EXPECT_EQ(evasions(p), "e2d3 b2d3 e1f1 e1d2");
    // A pinned piece does not interpose either.
    p = fen("7k/8/1b6/P7/N7/8/3PP1PP/1R4K1 w - - 0 1");
    p.pinned = bits({"a4", "d2"});
    EXPECT_EQ(evasions(p), "a5b6 b1b6 g1f1 g1h1 e2e3");

    // A pawn that has just advanced two squares and checks is not taken en
    // passant, even with the en-passant mark set.
    p = fen("7k/8/8/3pP3/4K3/8/8/8 w - - 0 1");
    p.basicPos.bpepcas |= squareBit(sq("d6"));
    EXPECT_EQ(evasions(p), "e4d3 e4e3 e4f3 e4d4 e4f4 e4d5 e4f5");
}

TEST(GenMoveFCheck, ImpossibleStates) {
    const MyPos start = updatePos(startFenPos());
    EXPECT_EQ(failureOf([&] { evasions(start); }), "genMoveFCheck");
    EXPECT_EQ(failureOf([&] { evasions(start, Black); }), "genMoveFCheck");

    // Classifications that findChecks never builds.
    const MyPos p = fen("4k3/8/8/8/8/8/8/q3K3 w - - 0 1");
    for (const CheckInfo& ci : {normal(Queen, "a1"), normal(King, "a1"), queen(Knight, "a1")}) {
        CheckList checks;
        checks.push(ci);
        PairList out;
        EXPECT_EQ(failureOf([&] { evasionsOfChecks(p, White, checks, out); }), "genMoveFCheck: what check?");
    }
}

// ---------------------------------------------------------------------------
// Promotions and quiet moves

TEST(GenMovePromo, Fixtures) {
    struct Case {
        const char* fen;
        Color side;
        const char* moves;
    } cases[] = {
        // Captures before pushes, whatever the squares.
        {"6nr/P6P/8/8/8/8/8/4K2k w - - 0 1", White, "h7g8 a7a8"},
        {"n1r4k/1P6/8/8/8/8/8/4K3 w - - 0 1", White, "b7a8 b7c8 b7b8"},
        {"1N1r3k/2P5/8/8/8/8/8/4K3 w - - 0 1", White, "c7d8 c7c8"},
        {"7k/8/8/8/8/8/4p3/K7 b - - 0 1", Black, "e2e1"},
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", White, ""},
        // Rank 7 pawns of the side not given do not count.
        {"7k/P7/8/8/8/8/p7/4K3 b - - 0 1", Black, "a2a1"},
    };
    for (const Case& c : cases) EXPECT_EQ(promos(fen(c.fen), c.side), c.moves) << c.fen;
}

TEST(GenMoveNCapt, Fixtures) {
    struct Case {
        const char* fen;
        Color side;
        const char* moves;
    } cases[] = {
        // Knights, single pushes by target, then double pushes (golden list:
        // the twenty moves of the start position, in this order).
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", White,
         "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", Black,
         "b8a6 b8c6 g8f6 g8h6 a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6 a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5"},
        // Pushes: e3 occupied stops both; e4 occupied stops the double.
        {"7k/8/8/8/8/4p3/4P3/K7 w - - 0 1", White, "a1b1 a1a2 a1b2"},
        {"7k/8/8/8/4p3/8/4P3/K7 w - - 0 1", White, "e2e3 a1b1 a1a2 a1b2"},
        // d2 and a3: (a3, a4) after (d2, d3) by target, then the double push.
        {"7k/8/8/8/8/P7/3P4/7K w - - 0 1", White, "d2d3 a3a4 d2d4 h1g1 h1g2 h1h2"},
        // A pawn on its seventh rank: nothing here.
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", White, "a1b1 a1a2 a1b2"},
        // Every kind in order: knights, bishops, rooks, queens, pawns, king;
        // the king avoids d2 (attacked by the pawn on c3) and does not step
        // onto the knight on f2 (a capture).
        {"7k/8/8/8/8/2p5/5n1P/RN1QKB2 w - - 0 1", White,
         "b1d2 b1a3 f1e2 f1g2 f1d3 f1h3 f1c4 f1b5 f1a6 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 "
         "d1c1 d1c2 d1d2 d1e2 d1b3 d1d3 d1f3 d1a4 d1d4 d1g4 d1d5 d1h5 d1d6 d1d7 d1d8 h2h3 h2h4 e1e2"},
    };
    for (const Case& c : cases) EXPECT_EQ(quiets(fen(c.fen), c.side), c.moves) << c.fen;
}

TEST(GenMoveNCapt, PinsAreNotRead) {
    // Bishop d2 pinned by the queen on a5 against the king on e1: marked or
    // not, it yields all its moves.
    MyPos p = fen("7k/8/8/q7/8/8/3B4/4K3 w - - 0 1");
    const std::string unmarked = quiets(p);
    p.pinned = bits({"d2"});
    EXPECT_EQ(quiets(p), unmarked);
    EXPECT_NE(unmarked.find("d2h6"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Captures in MVV-LVA order

TEST(GenMoveCapt, Fixtures) {
    struct Case {
        const char* fen;
        Color side;
        const char* moves;
    } cases[] = {
        // Queen takes rook, pawn takes knight, knight takes pawn (generated
        // pawn, knight, queen).
        {"r6k/8/8/1p3n2/4P3/2N5/8/Q5K1 w - - 0 1", White, "a1a8 e4f5 c3b5"},
        // A black queen attacked by a pawn and a rook: the pawn first.
        {"7k/8/8/3q4/2P5/8/8/3RK3 w - - 0 1", White, "c4d5 d1d5"},
        // Equal keys keep the generation order: knight b1 x bishop c3 before
        // bishop g2 x knight f3; rooks a1 and h1 x rook d1 by source.
        {"7k/8/8/8/8/2b2n2/K5B1/1N6 w - - 0 1", White, "b1c3 g2f3"},
        {"6k1/8/8/8/8/8/K7/R2r3R w - - 0 1", White, "a1d1 h1d1"},
        // A pawn on its seventh rank takes nothing here (that is a promotion).
        {"6kr/6P1/8/8/8/8/8/K7 w - - 0 1", White, ""},
        // The king takes only undefended pieces.
        {"7k/8/8/8/8/2p5/3p4/4K3 w - - 0 1", White, ""},
        {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "e1d2"},
        // Black: pawn x queen, knight x queen, then the king's capture of an
        // undefended rook before the queen's capture of a pawn.
        {"k7/1R6/2np4/4Q3/q7/8/P7/7K b - - 0 1", Black, "d6e5 c6e5 a8b7 a4a2"},
    };
    for (const Case& c : cases) EXPECT_EQ(captures(fen(c.fen), c.side), c.moves) << c.fen;
}

TEST(GenMoveCapt, PinnedPieceStillCaptures) {
    // Knight d2 stands pinned by the rook d8 against the king d1, and may take
    // the queen on e4: it is listed, marked or not.
    MyPos p = fen("3r3k/8/8/8/4q3/8/3N4/3K4 w - - 0 1");
    EXPECT_EQ(captures(p), "d2e4");
    p.pinned = bits({"d2"});
    EXPECT_EQ(captures(p), "d2e4");
}

TEST(SortByMVVLVA, NotACapture) {
    const MyPos p = updatePos(startFenPos());
    PairList list;
    list.push({sq("e2"), sq("e4")});
    EXPECT_EQ(failureOf([&] { sortByMVVLVA(p, list); }), "sortByMVVLVA: not a capture");
    list.clear();
    list.push({sq("e4"), sq("e7")});
    EXPECT_EQ(failureOf([&] { sortByMVVLVA(p, list); }), "sortByMVVLVA: not a capture");
    // A pawn capture onto an en-passant square has no victim: the same stop.
    MyPos ep = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    ep.basicPos.bpepcas |= squareBit(sq("d6"));
    EXPECT_EQ(failureOf([&] { captures(ep); }), "sortByMVVLVA: not a capture");
}

TEST(SortByMVVLVA, KingVictimFirstAndTailOnly) {
    const MyPos p = fen("k7/8/8/8/8/8/8/RQ5K w - - 0 1");
    PairList list;
    list.push({sq("b1"), sq("a1")});  // queen x rook (own pieces, but a victim)
    list.push({sq("a1"), sq("a8")});  // rook x king
    sortByMVVLVA(p, list);
    EXPECT_EQ(show(list), "a1a8 b1a1");
    PairList tail;
    tail.push({sq("e2"), sq("e4")});  // left alone: before `from`
    tail.push({sq("b1"), sq("a1")});
    tail.push({sq("a1"), sq("a8")});
    sortByMVVLVA(p, tail, 1);
    EXPECT_EQ(show(tail), "e2e4 a1a8 b1a1");
}

// ---------------------------------------------------------------------------
// Castling, in-check test, any-move test

TEST(GenMoveCast, Cases) {
    auto clearRight = [](MyPos p, const char* s) {
        p.basicPos.bpepcas &= ~squareBit(sq(s));
        return p;
    };
    const MyPos both = fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    // The black king in check with White to castle (not a legal position).
    const MyPos otherInCheck = updatePos(placePiece(sq("e4"), White, Rook, both));
    struct Case {
        const char* name;
        MyPos pos;
        Color side;
        std::vector<Move> words;
    } cases[] = {
        {"start position", updatePos(startFenPos()), White, {}},
        {"both sides free", both, White, {0x8106, 0x8102}},
        {"black both sides", both, Black, {0x8F3E, 0x8F3A}},
        {"b1 attacked", fen("r3k2r/8/8/8/8/8/b7/R3K2R w KQkq - 0 1"), White, {0x8106}},
        {"b8 attacked", fen("r3k2r/B7/8/8/8/8/8/R3K2R b KQkq - 0 1"), Black, {0x8F3E}},
        {"f1 attacked", fen("r3k2r/8/b7/8/8/8/8/R3K2R w KQkq - 0 1"), White, {0x8102}},
        {"no e1 bit", clearRight(both, "e1"), White, {}},
        {"no h1 bit", clearRight(both, "h1"), White, {0x8102}},
        {"no a8 bit", clearRight(both, "a8"), Black, {0x8F3E}},
        {"g1 occupied", fen("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1"), White, {0x8102}},
        {"b1 occupied", fen("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1"), White, {0x8106}},
        {"white king in check", fen("r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1"), White, {}},
        // Any king in check stops castling, even the other side's.
        {"other king in check", otherInCheck, White, {}},
        // Rights typed without the pieces: nothing that would fail when made.
        {"no rooks", fen("4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1"), White, {}},
        {"king off e1", fen("4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1"), White, {}},
        {"knight on h1", fen("4k3/8/8/8/8/8/8/R3K2N w KQ - 0 1"), White, {0x8102}},
        {"queen on a8", fen("q3k2r/8/8/8/8/8/8/4K3 b kq - 0 1"), Black, {0x8F3E}},
        {"black knight on h1", fen("4k3/8/8/8/8/8/8/4K2n w K - 0 1"), White, {}},
    };
    for (const Case& c : cases) {
        CastleList out;
        genMoveCast(c.pos, c.side, out);
        EXPECT_EQ(out.toVector(), c.words) << c.name;
    }
}

TEST(SideInCheck, Cases) {
    const MyPos start = updatePos(startFenPos());
    EXPECT_FALSE(sideInCheck(start, White));
    EXPECT_FALSE(sideInCheck(start, Black));
    const MyPos blackChecked = fen("4k3/8/8/8/8/8/8/4RK2 b - - 0 1");
    EXPECT_FALSE(sideInCheck(blackChecked, White));
    EXPECT_TRUE(sideInCheck(blackChecked, Black));
}

TEST(GenMoveAll, MateStalemateAndPseudoLegalCases) {
    struct Case {
        const char* fen;
        bool any;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        // Stalemates.
        {"7k/8/8/8/8/8/2q5/K7 w - - 0 1", false},
        {"8/8/8/8/8/7p/7P/5k1K w - - 0 1", false},
        // Checkmates: back rank; a queen supported by the king.
        {"6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", false},
        {"8/8/8/8/8/5k2/6q1/7K w - - 0 1", false},
        {"k7/1Q6/2K5/8/8/8/8/8 b - - 0 1", false},
        // Only a pinned bishop can reach squares: counts as a move (pins are
        // not read), though no legal move exists.
        {"rr5k/8/8/8/8/8/B7/K7 w - - 0 1", true},
        // In check with an evasion.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", true},
        // Each test of the order on its own.
        {"7k/8/8/8/8/8/8/K7 w - - 0 1", true},  // king
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", false},
        {"k7/2Q5/8/8/8/8/8/7K b - - 0 1", false},
    };
    for (const Case& c : cases) {
        const MyPos p = fen(c.fen);
        EXPECT_EQ(genMoveAll(p, colorToMove(p)), c.any) << c.fen;
    }
    // The pinned-bishop position has no legal move by the reference.
    EXPECT_TRUE(slowLegalMoves(fen("rr5k/8/8/8/8/8/B7/K7 w - - 0 1")).empty());

    // A pawn whose capture square carries the en-passant mark has a move.
    MyPos p = fen("8/8/8/8/8/7p/7P/5k1K w - - 0 1");
    p.basicPos.bpepcas |= squareBit(sq("g3"));
    EXPECT_TRUE(genMoveAll(p, White));

    // The in-check branch asks genMoveFCheck for the colour passed: the
    // colour not in check has no checker.
    const MyPos checked = fen("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
    EXPECT_EQ(failureOf([&] { genMoveAll(checked, Black); }), "genMoveFCheck");
}

// ---------------------------------------------------------------------------
// Property tests

namespace {

// A random position with, now and then, a random pinned mark and en-passant
// marks, for the generators' exact lists.
MyPos randomMarkedPosition(std::mt19937_64& rng) {
    MyPos p = randomPosition(rng, 14);
    if (rng() % 2) p.pinned = rng() & rng() & p.occup;
    if (rng() % 4 == 0) p.basicPos.bpepcas |= rng() & rng() & epSquaresMask;
    return p;
}

}  // namespace

TEST(MoveGenProperty, ExactListsMatchSlowReferencesOnRandomPositions) {
    std::mt19937_64 rng(20240517);
    int inCheck = 0, notACapture = 0;
    for (int n = 0; n < 4000; ++n) {
        const MyPos p = randomMarkedPosition(rng);
        for (Color c : {White, Black}) {
            PairList out;
            genMovePromo(p, c, out);
            ASSERT_EQ(show(out), show(slowPromo(p, c))) << render(p);
            out.clear();
            genMoveNCapt(p, c, out);
            ASSERT_EQ(show(out), show(slowNCapt(p, c))) << render(p);

            const std::optional<Pairs> caps = slowCapt(p, c);
            out.clear();
            if (caps) {
                genMoveCapt(p, c, out);
                ASSERT_EQ(show(out), show(*caps)) << render(p);
            } else {
                ++notACapture;
                ASSERT_EQ(failureOf([&] { genMoveCapt(p, c, out); }), "sortByMVVLVA: not a capture");
            }

            ASSERT_EQ(checksOf(p, c), slowFindChecks(p, c)) << render(p);
            // Kings side by side attack each other, but a king is never listed
            // as a checker.
            const bool kingsTouch = kingAttacks[slowKingSquare(p, c)] & p.kings & ownPieces(p, otherColor(c));
            ASSERT_EQ(sideInCheck(p, c), !slowFindChecks(p, c).empty() || kingsTouch) << render(p);
            const std::optional<Pairs> ev = slowEvasions(p, c);
            out.clear();
            if (ev) {
                ++inCheck;
                genMoveFCheck(p, c, out);
                ASSERT_EQ(show(out), show(*ev)) << render(p);
            } else {
                ASSERT_EQ(failureOf([&] { genMoveFCheck(p, c, out); }), "genMoveFCheck");
            }
        }
    }
    // The random boards reach every branch often enough to mean something.
    EXPECT_GT(inCheck, 500);
    EXPECT_GT(notACapture, 50);
}

namespace {

// The node layer's moves of the side to move as move words: in check the
// evasions, otherwise promotions, captures, quiet moves and castling; a pawn
// pair onto the last rank becomes a queen promotion.
std::vector<Move> nodeMoves(const MyPos& p) {
    const Color c = colorToMove(p);
    PairList pairs;
    CastleList castles;
    genMoveLists(p, c, pairs, castles);
    std::vector<Move> out;
    for (const SquarePair& pr : pairs) {
        out.push_back(pairMove(p, pr, 0));
    }
    out.insert(out.end(), castles.begin(), castles.end());
    return out;
}

bool leavesKingSafe(const MyPos& p, Move m) {
    const Color c = colorToMove(p);
    const MyPos q = slowMakeMove(p, m);
    return !(q.kings & ownPieces(q, c) & slowAttackedBy(q, otherColor(c)));
}

// The generated moves that leave the own king safe.
std::vector<Move> legalNodeMoves(const MyPos& p) {
    std::vector<Move> out;
    for (Move m : nodeMoves(p))
        if (leavesKingSafe(p, m)) out.push_back(m);
    return out;
}

// Does the move, ignoring pins, answer every check? A king move must be
// legal; any other move must leave no original checker attacking the king.
bool answersChecksIgnoringPins(const MyPos& p, Move m) {
    const Color c = colorToMove(p);
    if (pieceAt(p.basicPos, moveSource(m)) == King) return leavesKingSafe(p, m);
    const MyPos q = slowMakeMove(p, m);
    const Bitboard king = q.kings & ownPieces(q, c);
    for (const CheckInfo& ci : slowFindChecks(p, c)) {
        if (ci.square == moveTarget(m)) continue;  // captured
        const Piece k = pieceAt(q.basicPos, ci.square);
        if (slowAttacks(otherColor(c), k, ci.square, q.occup) & king) return false;
    }
    return true;
}

}  // namespace

TEST(MoveGenProperty, NodeMovesFilteredEqualReferenceLegalMovesInRandomGames) {
    int positions = 0, checks = 0, castles = 0, promotions = 0;
    forRandomGamePositions(77, 10000, [&](const MyPos& p) {
        ++positions;
        const std::vector<Move> generated = nodeMoves(p);
        std::vector<Move> legal = legalNodeMoves(p);
        std::vector<Move> reference = slowLegalMoves(p);
        std::vector<Move> sortedGenerated = generated;
        std::sort(sortedGenerated.begin(), sortedGenerated.end());
        ASSERT_EQ(std::adjacent_find(sortedGenerated.begin(), sortedGenerated.end()), sortedGenerated.end())
            << "a move twice: " << render(p);
        std::sort(legal.begin(), legal.end());
        std::sort(reference.begin(), reference.end());
        ASSERT_EQ(showMoveList(legal), showMoveList(reference)) << render(p);

        const Color c = colorToMove(p);
        const bool inCheck = sideInCheck(p, c);
        checks += inCheck;
        for (Move m : reference) {
            castles += moveIsCastle(m);
            promotions += moveIsPromo(m);
        }
        // The any-move test, by its own (pseudo-legal) rules: a legal king
        // step, or any other piece's move (in check: one that answers the
        // checks when pins are ignored).
        const std::vector<Move> pseudo = slowPseudoMoves(p);
        const bool anyMove = std::any_of(pseudo.begin(), pseudo.end(), [&](Move m) {
            if (inCheck) return answersChecksIgnoringPins(p, m);
            return pieceAt(p.basicPos, moveSource(m)) != King || leavesKingSafe(p, m);
        });
        ASSERT_EQ(genMoveAll(p, c), anyMove) << render(p);
        if (!reference.empty()) {
            ASSERT_TRUE(genMoveAll(p, c)) << render(p);
        }

        // In check the evasions are exactly the moves that answer the checks
        // when pins are ignored.
        if (inCheck) {
            std::vector<Move> answers;
            for (Move m : pseudo)
                if (answersChecksIgnoringPins(p, m)) answers.push_back(m);
            std::sort(answers.begin(), answers.end());
            ASSERT_EQ(showMoveList(sortedGenerated), showMoveList(answers)) << render(p);
        }
    });
    EXPECT_EQ(positions, 10000);
    EXPECT_GT(checks, 100);
    EXPECT_GT(castles, 30);
    EXPECT_GT(promotions, 10);
}

TEST(MoveGenProperty, PerftUnderTheEngineRules) {
    for (const PerftCase& c : enginePerftCases)
        EXPECT_EQ(perftWith(fen(c.fen), c.depth, legalNodeMoves), c.nodes) << c.fen;
}
