#include "Moves/SEE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FatalText.h"
#include "Moves/BoardLetters.h"
#include "support/SlowMoves.h"
#include "support/SquareText.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

std::string board(const MyPos& p) {
    const BPos& b = p.basicPos;
    return "\n" + showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 8);
}

// K of the capture from `src` to `dst` by colour c, as seeEntry computes it.
int32_t recaptureOf(const MyPos& p, Color c, const char* src, const char* dst) {
    const Square s = sq(src);
    return recaptureValue(p, ownPieces(p, c), ownPieces(p, otherColor(c)), sq(dst), s,
                          pieceValues[pieceAt(p.basicPos, s)]);
}

// ---------------------------------------------------------------------------
// A slow reference: every attacker found by scanning the board with the slow
// attack rules, and the exchange as a negamax in which each side may stop.
// Lines are seen through the first capturer at once, and through a later
// one only once it has been taken and was a pawn or a line piece.

Bitboard slowAttackersOf(const MyPos& p, Square t, Bitboard gone) {
    const Bitboard occ = p.occup & ~gone;
    Bitboard acc = 0;
    for (Square s = 0; s < 64; ++s) {
        if (!((occ >> s) & 1)) continue;
        const TabCont on = squareContents(p, s);
        if ((slowAttacks(on.color, on.piece, s, occ) >> t) & 1) acc |= squareBit(s);
    }
    return acc;
}

std::optional<Square> slowLeastValuable(const MyPos& p, Bitboard candidates) {
    for (Piece k : {Pawn, Knight, Bishop, Rook, Queen, King})
        for (Square s = 0; s < 64; ++s)
            if (((candidates >> s) & 1) && squareContents(p, s).piece == k) return s;
    return std::nullopt;
}

bool opensLine(const MyPos& p, Square s) {
    const Piece k = squareContents(p, s).piece;
    return k != Knight && k != King;
}

int32_t valueAt(const MyPos& p, Square s) { return pieceValues[squareContents(p, s).piece]; }

// What `side` nets at best by taking the piece on t, which came from square
// `onTarget`; `moved` holds every piece that has captured, `taken` every
// piece taken on t, `seenGone` the pieces the line lookups look through.
int32_t slowBest(const MyPos& p, Square t, Color side, Square onTarget, Bitboard moved, Bitboard taken,
                 Bitboard seenGone) {
    const Bitboard candidates = slowAttackersOf(p, t, seenGone) & ~moved & ownPieces(p, side);
    const std::optional<Square> taker = slowLeastValuable(p, candidates);
    if (!taker) return 0;
    const Bitboard taken2 = taken | squareBit(onTarget);
    const Bitboard seen2 = opensLine(p, onTarget) ? taken2 : seenGone;
    const int32_t reply = slowBest(p, t, otherColor(side), *taker, moved | squareBit(*taker), taken2, seen2);
    return std::max(0, valueAt(p, onTarget) - reply);
}

struct SlowEntry {
    int32_t key;
    SquarePair pair;
};

std::pair<std::string, std::string> slowSee(const MyPos& p, Color c) {
    const Color them = otherColor(c);
    const Bitboard own = ownPieces(p, c), opposing = ownPieces(p, them);
    const Bitboard targets = slowAttackedBy(p, c) & opposing, defended = slowAttackedBy(p, them);
    std::vector<SlowEntry> nonLosing, losing;
    for (Square t = 0; t < 64; ++t) {
        if (!((targets >> t) & 1)) continue;
        const int32_t v = valueAt(p, t);
        const Bitboard capturers = slowAttackersOf(p, t, 0) & own;
        for (Square s = 0; s < 64; ++s) {
            if (!((capturers >> s) & 1)) continue;
            const int32_t w = valueAt(p, s);
            if (!((defended >> t) & 1)) {
                nonLosing.push_back({-v, {s, t}});
            } else if (v >= w) {
                nonLosing.push_back({w - v, {s, t}});
            } else {
                // The first recapture is forced; the capturing side may stop after it.
                const Bitboard gone = squareBit(s);
                const std::optional<Square> first = slowLeastValuable(p,
                                                                      slowAttackersOf(p, t, gone) & ~gone & opposing);
                EXPECT_TRUE(first.has_value());
                const int32_t k = w - (first ? slowBest(p, t, c, *first, gone | squareBit(*first), gone, gone) : 0);
                (k <= v ? nonLosing : losing).push_back({k - v, {s, t}});
            }
        }
    }
    auto text = [](std::vector<SlowEntry>& entries) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const SlowEntry& a, const SlowEntry& b) { return a.key < b.key; });
        PairList list;
        for (const SlowEntry& e : entries) list.push(e.pair);
        return show(list);
    };
    return {text(nonLosing), text(losing)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole lists

struct ListCase {
    const char* what;
    const char* fen;
    Color side;
    const char* nonLosing;
    const char* losing;
};

void expectLists(const ListCase& c) {
    const SeeLists lists = seeEntry(fen(c.fen), c.side);
    EXPECT_EQ(show(lists.nonLosing), c.nonLosing) << c.what;
    EXPECT_EQ(show(lists.losing), c.losing) << c.what;
}

// The six captures of the worked examples, each alone on its board. The
// keys that decide the lists: -325, -225, 0, 400, 300, and -800 beside the
// bishop's 0.
TEST(SeeEntry, WorkedExamples) {
    const ListCase cases[] = {
        {"rook takes an undefended knight", "k7/8/8/3n4/8/8/8/3R3K w - - 0 1", White, "d1d5", ""},
        {"pawn takes a knight defended by a pawn", "k7/8/4p3/3n4/2P5/8/8/7K w - - 0 1", White, "c4d5", ""},
        {"knight takes a knight defended by a pawn", "k7/8/4p3/3n4/8/4N3/8/7K w - - 0 1", White, "e3d5", ""},
        {"rook takes a pawn defended by a pawn", "k7/8/4p3/3p4/8/8/8/3R3K w - - 0 1", White, "", "d1d5"},
        {"the same with a second rook behind", "k7/8/4p3/3p4/8/8/3R4/3R3K w - - 0 1", White, "", "d2d5"},
        {"rook takes a knight defended by a queen, a bishop also attacks", "k7/3q4/8/3n4/8/1B6/8/3R3K w - - 0 1", White,
         "d1d5 b3d5", ""},
    };
    for (const ListCase& c : cases) expectLists(c);

    EXPECT_EQ(recaptureOf(fen("k7/8/4p3/3p4/8/8/8/3R3K w - - 0 1"), White, "d1", "d5"), 500);
    EXPECT_EQ(recaptureOf(fen("k7/8/4p3/3p4/8/8/3R4/3R3K w - - 0 1"), White, "d2", "d5"), 400);
    EXPECT_EQ(recaptureOf(fen("k7/3q4/8/3n4/8/1B6/8/3R3K w - - 0 1"), White, "d1", "d5"), -475);
}

TEST(SeeEntry, EdgeCases) {
    const ListCase cases[] = {
        {"no opposing piece attacked", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", White, "", ""},
        {"three capturers of an undefended rook, by source square", "k7/8/8/3r4/8/2N5/6B1/3R3K w - - 0 1", White,
         "d1d5 g2d5 c3d5", ""},
        {"defended pawn taken by a pawn", "k7/8/4p3/3p4/2P5/8/8/7K w - - 0 1", White, "c4d5", ""},
        {"queen takes a rook defended by a pawn", "k7/8/4p3/3r4/8/8/8/3Q3K w - - 0 1", White, "", "d1d5"},
        {"king takes a defended knight", "k7/8/4p3/3n4/4K3/8/8/8 w - - 0 1", White, "", "e4d5"},
        {"defender only behind the capturer", "k7/8/8/3p4/8/8/3R4/3r3K w - - 0 1", White, "d2d1 d2d5", ""},
        {"capture onto the last rank, no en-passant target", "r3k3/1P6/8/3pP3/8/8/8/7K w - d6 0 1", White, "b7a8", ""},
        {"pinned knight", "4r2k/8/8/8/8/2p5/4N3/4K3 w - - 0 1", White, "e2c3", ""},
        // Rxd5 Rxd5 cxd5 Qxd5: K = 100 = V, key 0, level with the pawn's capture.
        {"exchange that breaks even", "3r3k/1q6/8/3p4/2P5/8/8/3R3K w - - 0 1", White, "d1d5 c4d5", ""},
        {"black rook takes a defended pawn", "7k/8/8/3P4/4P3/8/K7/3r4 b - - 0 1", Black, "", "d1d5"},
    };
    for (const ListCase& c : cases) expectLists(c);

    // A king's exchange: nobody can take it back, so K is its full value.
    EXPECT_EQ(recaptureOf(fen("k7/8/4p3/3n4/4K3/8/8/8 w - - 0 1"), White, "e4", "d5"), 20000);
    EXPECT_EQ(recaptureOf(fen("k7/8/4p3/3r4/8/8/8/3Q3K w - - 0 1"), White, "d1", "d5"), 975);
    EXPECT_EQ(recaptureOf(fen("3r3k/1q6/8/3p4/2P5/8/8/3R3K w - - 0 1"), White, "d1", "d5"), 100);
}

// Keys and ties in one position. Non-losing: the rook on h7 (-500) first;
// then three knights' captures at -325, by target (c6 before g6) although
// g6's capturer stands on the lowest square, and by source within c6.
// Losing: two rook-for-pawn captures at 400, again by target although b5's
// capturer stands higher, then the queen's at 875 that the walk met first.
TEST(SeeEntry, OrderByKeyThenWalk) {
    expectLists({"ordering", "BR6/7r/p1n1p1n1/Np2pp2/3p4/4k3/8/3QKRRR w - - 0 1", White, "h1h7 a5c6 a8c6 g1g6",
                 "b8b5 f1f5 d1d4"});
}

// The exchange value K (what the opposing side nets after the capture) in
// positions where pieces behind others take part.
TEST(SeeExchange, LinesThroughCapturers) {
    struct Case {
        const char* what;
        const char* fen;
        const char* src;
        const char* dst;
        int32_t k;
    };
    const Case cases[] = {
        // The queen behind the rook retakes the pawn.
        {"queen behind the capturing rook", "k7/8/4p3/3p4/8/8/3R4/3Q3K w - - 0 1", "d2", "d5", 400},
        // After Rxd5 Rxd5 Rxd5 the rook on d8 takes again: rook for pawn.
        {"defending rook battery", "k2r4/3r4/8/3p4/8/8/3R4/3R3K w - - 0 1", "d2", "d5", 500},
        // The bishop on f7 joins once the pawn on e6 has recaptured.
        {"bishop behind the defending pawn", "k7/5b2/4p3/3n4/8/2N5/8/3R3K w - - 0 1", "d1", "d5", 500},
        // The black bishop on g2 stands behind White's second capturer; the
        // exchange does not look behind a capturer before it is taken, so
        // Black has no reply to Bxd5.
        {"opposing bishop behind the second capturer", "k7/8/4p3/R2n4/4B3/8/6b1/K7 w - - 0 1", "a5", "d5", 400},
        // The king's recapture is assumed although the rook behind takes it.
        {"pawn defended only by the king", "8/8/3k4/3p4/8/8/3R4/3R3K w - - 0 1", "d2", "d5", -19500},
    };
    for (const Case& c : cases) EXPECT_EQ(recaptureOf(fen(c.fen), White, c.src, c.dst), c.k) << c.what;

    // The king's capture is the one that appears to win most.
    expectLists({"king recapture assumed", "8/8/3k4/3p4/8/8/3R4/3R3K w - - 0 1", White, "d2d5", ""});
}

// ---------------------------------------------------------------------------
// The helpers

TEST(SeeExchange, SquareAttackers) {
    const MyPos p = fen("k7/8/4p3/3p4/2N5/8/3R4/3Q3K w - - 0 1");
    const Square d5 = sq("d5");
    EXPECT_EQ(squareAttackers(p, d5, 0), bits({"e6", "d2"}));
    EXPECT_EQ(squareAttackers(p, d5, bits({"d2"})), bits({"e6", "d1"}));
    EXPECT_EQ(squareAttackers(p, d5, bits({"d2", "e6", "d1"})), 0u);
    // Knights, kings and pawns of both colours on e3.
    const MyPos q = fen("8/8/8/8/3k1p2/8/2N1K3/8 w - - 0 1");
    EXPECT_EQ(squareAttackers(q, sq("e3"), 0), bits({"d4", "f4", "c2", "e2"}));
}

// The capture walk takes a knight capturer's departure as uncovering
// nothing: a knight that attacks a square stands on no line through it.
TEST(SeeExchange, KnightDepartureUncoversNothing) {
    std::mt19937_64 rng(20261225);
    int knightCaptures = 0;
    for (int n = 0; n < 2000; ++n) {
        const MyPos p = randomPosition(rng);
        for (Square t = 0; t < 64; ++t) {
            const Bitboard around = squareAttackers(p, t, 0);
            for (Bitboard knights = around & p.knights; knights;) {
                const Bitboard from = squareBit(popLsb(knights));
                ASSERT_EQ(squareAttackers(p, t, from), around & ~from) << board(p) << " target " << t;
                ++knightCaptures;
            }
        }
    }
    EXPECT_GT(knightCaptures, 1000);
}

TEST(SeeExchange, LeastValuableAttacker) {
    const MyPos p = fen("k7/8/4p3/3p4/2N5/8/3R4/3Q3K w - - 0 1");
    EXPECT_EQ(leastValuableAttacker(p, bits({"d1", "d2", "c4", "e6", "d5"})), (Attacker{bits({"d5"}), 100}));
    EXPECT_EQ(leastValuableAttacker(p, bits({"d1", "d2", "c4"})), (Attacker{bits({"c4"}), 325}));
    EXPECT_EQ(leastValuableAttacker(p, bits({"d1", "d2"})), (Attacker{bits({"d2"}), 500}));
    EXPECT_EQ(leastValuableAttacker(p, bits({"h1", "a8"})), (Attacker{bits({"h1"}), 20000}));
    EXPECT_EQ(leastValuableAttacker(p, bits({"e4"})), (Attacker{0, 0}));
    EXPECT_EQ(leastValuableAttacker(p, 0), (Attacker{0, 0}));
}

TEST(SeeExchange, BackUpGains) {
    struct Case {
        std::vector<int32_t> gains;  // most recent first
        int32_t value;
    };
    const Case cases[] = {
        {{500}, 500},
        {{-400, 500}, 400},
        {{475, 500}, -475},
        {{725, -400, 500}, 500},
        {{-19900, 20400, -400, 500}, 500},
    };
    for (const Case& c : cases) EXPECT_EQ(backUpGains(c.gains), c.value);
}

// Empty squares where a piece must stand: an inconsistent record.
TEST(SeeEntry, EmptySquaresStop) {
    MyPos p = fen("k7/8/4p3/3n4/8/8/8/3R3K w - - 0 1");
    p.occup &= ~bits({"d5"});
    EXPECT_EQ(failureOf([&] { seeEntry(p, White); }), "Moves\\SEE:161:11-36|Busy _ pcto");

    p = fen("k7/8/4p3/3n4/8/8/8/3R3K w - - 0 1");
    p.occup &= ~bits({"d1"});
    EXPECT_EQ(failureOf([&] { seeEntry(p, White); }), "Moves\\SEE:179:11-38|Busy _ pcfa");
}

// ---------------------------------------------------------------------------
// Against the slow reference

// seeNonLosing (the quiescence search's list) with them.
TEST(SeeEntry, MatchesSlowReferenceOnRandomBoards) {
    std::mt19937_64 rng(20240611);
    SeeLists lists;
    PairList alone;
    int evaluated = 0;
    for (int n = 0; n < 3000; ++n) {
        const MyPos p = randomPosition(rng);
        for (Color c : {White, Black}) {
            seeEntry(p, c, lists);
            const auto [nonLosing, losing] = slowSee(p, c);
            ASSERT_EQ(show(lists.nonLosing), nonLosing) << board(p) << " side " << c;
            ASSERT_EQ(show(lists.losing), losing) << board(p) << " side " << c;
            seeNonLosing(p, c, alone);
            ASSERT_EQ(show(alone), nonLosing) << board(p) << " side " << c;
            evaluated += lists.losing.size();
        }
    }
    EXPECT_GT(evaluated, 1000);
}

TEST(SeeEntry, MatchesSlowReferenceInRandomGames) {
    SeeLists lists;
    PairList alone;
    forRandomGamePositions(77, 3000, [&](const MyPos& p) {
        const Color c = colorToMove(p);
        seeEntry(p, c, lists);
        const auto [nonLosing, losing] = slowSee(p, c);
        ASSERT_EQ(show(lists.nonLosing), nonLosing) << board(p);
        ASSERT_EQ(show(lists.losing), losing) << board(p);
        seeNonLosing(p, c, alone);
        ASSERT_EQ(show(alone), nonLosing) << board(p);
    });
}
