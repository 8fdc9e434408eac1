/*
 * Exercises the board module with small hand-made positions and seeded random ones, checking exact
 * bitboards, hash keys, material totals, parser messages and printed text. FEN text gives the four
 * piece planes, the state word, the key and the material; a completion step then fills the
 * occupancy, attack and check fields. Placing a piece leaves those derived fields as they were, so
 * a position has to be completed again before they are read. The random tests compare the module's
 * results with attack sets or totals worked out afresh. The tests hand nothing on to one another.
 */
#include "Moves/Board.h"

#include <gtest/gtest.h>

#include "Moves/BoardLetters.h"
#include "FatalText.h"
#include "support/SlowBoard.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

// Squares count from a1 = 0 along the files and then up the ranks, so "e3" becomes (3 - 1) * 8 + 4
// = 20. Names need a lower-case file letter and a rank digit, since nothing here checks them. A
// repeated name has no further effect because the bits are ORed.
Bitboard sq(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= squareBit((n[1] - '1') * 8 + (n[0] - 'a'));
    return b;
}

// The parser leaves derived fields such as occup at zero, so tests that read attack sets or
// occupancy need this completed form. Tests of the parser itself call posFromFen directly.
MyPos fen(const char* text) { return updatePos(posFromFen(text)); }

}  // namespace

// ---------------------------------------------------------------------------
// Completion

TEST(Completion, StartPosition) {
    const MyPos p = updatePos(startFenPos());
    EXPECT_EQ(p.whPAttacs, rankMasks[2]);
    EXPECT_EQ(p.whNAttacs, sq({"a3", "c3", "d2", "e2", "f3", "h3"}));
    EXPECT_EQ(p.whBAttacs, sq({"b2", "d2", "e2", "g2"}));
    EXPECT_EQ(p.whRAttacs, sq({"b1", "a2", "g1", "h2"}));
    EXPECT_EQ(p.whQAttacs, sq({"c1", "e1", "c2", "d2", "e2"}));
    EXPECT_EQ(p.whKAttacs, sq({"d1", "f1", "d2", "e2", "f2"}));
    // The corners are left out because no white piece defends its own rooks: the neighbouring
    // knights block the rank and nothing else reaches a1 or h1. Own pieces do count as attacked,
    // which is why the rest of ranks 1 and 2 is in the set.
    EXPECT_EQ(p.whAttacs, (rankMasks[0] & ~sq({"a1", "h1"})) | rankMasks[1] | rankMasks[2]);
    EXPECT_EQ(p.blAttacs, (rankMasks[7] & ~sq({"a8", "h8"})) | rankMasks[6] | rankMasks[5]);
    EXPECT_EQ(p.blPAttacs, rankMasks[5]);
    EXPECT_EQ(p.check, 0u);
    EXPECT_EQ(p.occup, rankMasks[0] | rankMasks[1] | rankMasks[6] | rankMasks[7]);
    EXPECT_EQ(p.white, rankMasks[0] | rankMasks[1]);
}

TEST(Completion, SmallCases) {
    // A rook attacks up to and including its own king.
    MyPos p = fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(p.whRAttacs, sq({"b1", "c1", "d1", "e1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}));

    // Black rook on e7 beside its king on e8 checks the king on e1. The king
    // on e8 attacks e7 as well.
    p = fen("4k3/4r3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(p.blRAttacs, sq({"e1", "e2", "e3", "e4", "e5", "e6", "e8"}) | (rankMasks[6] & ~sq({"e7"})));
    EXPECT_EQ(p.blKAttacs, sq({"d8", "f8", "d7", "e7", "f7"}));
    EXPECT_EQ(p.blAttacs, p.blRAttacs | sq({"d8", "f8", "d7", "e7", "f7"}));
    EXPECT_EQ(p.check, sq({"e1"}));

    // A checking rook's set stops at the king.
    p = fen("7k/8/8/8/4K3/8/8/4r3 w - - 0 1");
    // The mask keeps only the e-file. The rook on e1 reaches e2, e3 and the king on e4; e5, behind
    // the king, must stay out.
    EXPECT_EQ(p.blRAttacs & fileMasks[4], sq({"e2", "e3", "e4"}));
    EXPECT_EQ(p.check, sq({"e4"}));

    // Only a king: the colour's set is its king set; both kings attacked: both bits.
    p = fen("k7/8/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(p.whAttacs, p.whKAttacs);
    EXPECT_EQ(p.whRAttacs | p.whQAttacs | p.whPAttacs, 0u);
    p = fen("k7/8/8/8/8/8/8/R6K w - - 0 1");
    // Square 63 is h8, where the new black rook looks down the open h-file to the king on h1,
    // while the white rook on a1 already hits a8. The explicit completion is needed because
    // placePiece does not refresh check.
    p = placePiece(63, Black, Rook, p);
    completePos(p);
    EXPECT_EQ(p.check, sq({"a8", "h1"}));
}

TEST(Completion, ColourWithoutKingHasNoKingAttacks) {
    const MyPos p = fen("8/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(p.blKAttacs, 0u);
    EXPECT_EQ(p.blAttacs, 0u);
    EXPECT_EQ(p.whKAttacs, sq({"d1", "f1", "d2", "e2", "f2"}));
}

TEST(Completion, SlideBitAloneIsEmpty) {
    MyPos p = fen("r3k3/8/8/8/8/8/8/4K3 w - - 0 1");
    p.basicPos.bpslide |= sq({"a4"});  // code 4: no piece
    completePos(p);
    EXPECT_FALSE(p.occup & sq({"a4"}));
    // The rook on a8 still reaches a1 through a4, so the stray slide bit must not act as a blocker
    // either.
    EXPECT_TRUE(p.blRAttacs & sq({"a1"}));
}

TEST(Completion, MatchesSlowReferenceOnRandomPositions) {
    // A fixed seed makes the engine deliver the same numbers on each run, so a failing position
    // can be met again.
    std::mt19937_64 rng(7);
    for (int n = 0; n < 3000; ++n) {
        const MyPos p = randomPosition(rng);
        Bitboard ref[2][6] = {};
        // The loop header has no step of its own: popLsb must remove the bit it returns, or the
        // loop would not end.
        for (Bitboard occ = p.occup; occ;) {
            const Square s = popLsb(occ);
            const Color c = colorAt(p, s);
            const Piece k = pieceAt(p.basicPos, s);
            // Sets of the same colour and kind are merged, so two rooks of one side share one
            // entry. The full occupancy is passed in, so pieces of both colours block.
            ref[c][k] |= slowAttacks(c, k, s, p.occup);
        }
        // Rows and columns must follow the numeric values of Color and Piece, because ref is
        // indexed by those values: pawn, knight, bishop, rook, queen, king, with White first.
        const Bitboard got[2][6] = {{p.whPAttacs, p.whNAttacs, p.whBAttacs, p.whRAttacs, p.whQAttacs, p.whKAttacs},
                                    {p.blPAttacs, p.blNAttacs, p.blBAttacs, p.blRAttacs, p.blQAttacs, p.blKAttacs}};
        Bitboard all[2] = {};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 6; ++k) {
                // ASSERT leaves the test at the first mismatch, so one board is printed and not
                // thousands of follow-up failures.
                ASSERT_EQ(got[c][k], ref[c][k]) << render(p.basicPos) << " colour " << c << " kind " << k;
                all[c] |= ref[c][k];
            }
        EXPECT_EQ(p.whAttacs, all[White]);
        EXPECT_EQ(p.blAttacs, all[Black]);
        // Piece sets are disjoint and cover the board.
        const Bitboard sets[] = {p.pawns, p.knights, p.bishops, p.rooks, p.queens, p.kings};
        Bitboard uni = 0;
        for (Bitboard b : sets) {
            // The overlap is tested before the set is merged; after the merge the result would be
            // the set itself.
            EXPECT_EQ(uni & b, 0u);
            uni |= b;
        }
        EXPECT_EQ(uni, p.occup);
        // ORing bpblack into both sides lets a black bit stand on a square without a piece, where
        // it belongs to neither white nor occup.
        EXPECT_EQ(p.white | p.basicPos.bpblack, p.occup | p.basicPos.bpblack);
        // One field serves both colours: the white king's bit is set when Black attacks it, and
        // the black king's bit when White does.
        EXPECT_EQ(p.check, ((p.kings & p.white & all[Black]) | (p.kings & p.basicPos.bpblack & all[White])));
    }
}

// ---------------------------------------------------------------------------
// Change steps

TEST(ChangeSteps, Cases) {
    const CA a{0x1234, 77};
    EXPECT_EQ(applyChanges(a, {}), a);
    // The side to move enters the key by XOR, so switching twice restores it. Material does not
    // depend on whose turn it is.
    EXPECT_EQ(changeSide(changeSide(a)), a);
    EXPECT_EQ(changeSide(a).mater, 77);
    EXPECT_EQ(clearSquare(a, 12, emptyPos), a);

    MyPos p = placePiece(3, White, Queen, emptyPos);
    // Keys are laid out by colour, kind and square: a white queen starts at 4 * 64 = 256 and black
    // pieces start at 6 * 64 = 384. Square 3 is d1, which gives index 259.
    EXPECT_EQ(p.zobkey, zobKeys[256 + 3]);
    EXPECT_EQ(p.mater, 975);
    p = placePiece(52, Black, Pawn, updatePos(p));
    EXPECT_EQ(p.zobkey, zobKeys[256 + 3] ^ zobKeys[384 + 52]);
    // Material is counted from White's side, so the black pawn lowers it: 975 - 100 = 875.
    EXPECT_EQ(p.mater, 875);
    // Placing the piece that already stands there changes nothing.
    p = updatePos(p);
    const MyPos same = placePiece(52, Black, Pawn, p);
    EXPECT_EQ(same.zobkey, p.zobkey);
    EXPECT_EQ(same.mater, p.mater);
    // Onto an occupied square: two keys and the difference of the values.
    const CA onto = putPiece({p.zobkey, p.mater}, 52, White, Knight, p);
    EXPECT_EQ(onto.key, p.zobkey ^ zobKeys[384 + 52] ^ zobKeys[64 + 52]);
    EXPECT_EQ(onto.mater, p.mater + 100 + 325);
    // A list runs first to last.
    const Change steps[] = {Change::clear(3, p), Change::put(11, White, Queen, p), Change::side()};
    const CA moved = applyChanges({p.zobkey, p.mater}, steps);
    EXPECT_EQ(moved.key, p.zobkey ^ zobKeys[256 + 3] ^ zobKeys[256 + 11] ^ zobKey768);
    EXPECT_EQ(moved.mater, p.mater);
    // placePiece changes only planes, key and material; the derived fields stay.
    const MyPos q = placePiece(20, White, Rook, p);
    EXPECT_EQ(q.occup, p.occup);
    EXPECT_EQ(q.whAttacs, p.whAttacs);
    EXPECT_EQ(updatePos(q).rooks, sq({"e3"}));
}

TEST(ChangeSteps, IncrementalTotalsEqualRecomputed) {
    std::mt19937_64 rng(11);
    for (int n = 0; n < 500; ++n) {
        MyPos p = randomPosition(rng);
        for (int step = 0; step < 20; ++step) {
            const Square s = static_cast<Square>(rng() % 64);
            const Color c = static_cast<Color>(rng() % 2);
            const Piece k = static_cast<Piece>(rng() % 6);
            // The random square may be occupied, so replacements are covered as well as placements
            // on empty squares. Completing at once gives the next round up-to-date derived fields.
            p = updatePos(placePiece(s, c, k, p));
            if (rng() % 4 == 0) {
                const Square from = static_cast<Square>(rng() % 64);
                // The steps must be built while the piece still stands in the planes, since the
                // totals have to lose exactly that piece. applyChanges returns only key and
                // material, so the planes and the side bit are edited by hand below.
                const Change steps[] = {Change::clear(from, p), Change::side()};
                const CA a = applyChanges({p.zobkey, p.mater}, steps);
                p.basicPos.bpdiag &= ~squareBit(from);
                p.basicPos.bpkkrq &= ~squareBit(from);
                // With slide, kkrq and diag all clear, the square holds no piece, whatever bit
                // bpblack still has there.
                p.basicPos.bpslide &= ~squareBit(from);
                p.basicPos.bpepcas ^= blackToMoveBit;
                p.zobkey = a.key;
                p.mater = a.mater;
                p = updatePos(p);
            }
            const CA scratch = keyAndMaterialFromScratch(p);
            ASSERT_EQ(p.zobkey, scratch.key);
            ASSERT_EQ(p.mater, scratch.mater);
        }
    }
}

// ---------------------------------------------------------------------------
// Queries

TEST(Queries, PairWalk) {
    PairList out;
    bbSquares(Bitboard{0}, 5, out);
    EXPECT_TRUE(out.empty());
    // The second form takes a function from the source square to a target set. Bits 0 and 63 are
    // set, so the pairs come out with the lowest target first, each led by source 5.
    bbSquares([](Square) { return 0x8000000000000001ULL; }, 5, out);
    EXPECT_EQ(out.toVector(), (std::vector<SquarePair>{{5, 0}, {5, 63}}));
}

TEST(Queries, TargetAndPushAndColours) {
    const MyPos p = fen("4k3/P6p/8/8/8/8/7p/R3K3 w - - 0 1");
    // The bits from 18 upwards are set here to show that they do not disturb the reading of the
    // target square, b1.
    EXPECT_TRUE(targetEmpty(p, 0xFFFC0000 | makeNormalMove(0, 1)));
    EXPECT_FALSE(targetEmpty(p, makeNormalMove(1, 4)));
    EXPECT_TRUE(pawnPush7th(p, 0x2000 | makeNormalMove(10, 18)));  // promotion, empty target
    // For a plain move the answer depends on the piece standing on the target square, as it would
    // after the push. The source square plays no part.
    EXPECT_TRUE(pawnPush7th(p, makeNormalMove(40, 48)));           // white pawn on a7
    EXPECT_FALSE(pawnPush7th(p, makeNormalMove(39, 47)));          // empty h6
    EXPECT_TRUE(pawnPush7th(p, makeNormalMove(23, 15)));           // black pawn on h2
    EXPECT_FALSE(pawnPush7th(p, makeNormalMove(55, 56)));          // a rook on rank 8 is no pawn
    // A rook does stand on a8 here, so reaching the far rank is not enough without a pawn.
    const MyPos r8 = fen("R3k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(pawnPush7th(r8, makeNormalMove(0, 56)));
    // On every target square of positions with pawns, pieces and empty
    // squares on every rank: the square's own piece and colour decide.
    for (const char* f : {"4k3/P6p/8/8/8/8/7p/R3K3 w - - 0 1", "rnbqkbnr/pPpppppP/8/8/8/8/PpPPPPpP/RNBQKBNR w - - 0 1",
                          "1P2k1p1/2P3p1/8/3pP3/8/8/1p4P1/2p1K1P1 b - - 0 1"}) {
        const MyPos q = fen(f);
        for (Square t = 0; t < 64; ++t) {
            const bool pawn = ((q.occup >> t) & 1) && pieceAt(q.basicPos, t) == Pawn;
            // White counts from square 48 up (ranks 7 and 8) and Black below 16 (ranks 1 and 2). A
            // white pawn on b2 or a black one on b7 must therefore give false.
            const bool far = colorAt(q, t) == White ? t >= 48 : t < 16;
            EXPECT_EQ(pawnPush7th(q, makeNormalMove(0, t)), pawn && far) << f << " " << int(t);
            // The promotion kind alone settles the answer, whether the target is empty, holds a
            // piece or lies on a middle rank.
            EXPECT_TRUE(pawnPush7th(q, 0x2000 | makeNormalMove(0, t)));
        }
    }
    // The colours compared are those of the two source squares. An empty first source, here e3,
    // also gives true.
    EXPECT_TRUE(movePieceColors(p, makeNormalMove(20, 0), makeNormalMove(0, 1)));  // empty source
    EXPECT_FALSE(movePieceColors(p, makeNormalMove(0, 1), makeNormalMove(4, 5)));  // both White
    EXPECT_TRUE(movePieceColors(p, makeNormalMove(0, 1), makeNormalMove(60, 59)));
}

TEST(Queries, MoveIsLegal) {
    struct Case {
        const char* fen;
        Move move;
        bool legal;
    } cases[] = {
        // Pawn pushes from e2.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeNormalMove(12, 20), true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeNormalMove(12, 28), true},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", makeNormalMove(12, 20), false},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", makeNormalMove(12, 28), false},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", makeNormalMove(12, 20), true},
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", makeNormalMove(12, 28), false},
        // Pawn captures from e4, and no sideways move.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", makeNormalMove(28, 35), true},
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", makeNormalMove(28, 35), false},
        {"4k3/8/8/8/3nP3/8/8/4K3 w - - 0 1", makeNormalMove(28, 27), false},
        // The last rank needs the promotion kind: neither push nor capture.
        {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", makeNormalMove(52, 60), false},
        {"3n4/4P3/8/8/8/8/8/k3K3 w - - 0 1", makeNormalMove(52, 59), false},
        {"k3K3/8/8/8/8/8/4p3/3N4 b - - 0 1", makeNormalMove(12, 3), false},
        // Black pawn pushes from e7.
        {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", makeNormalMove(52, 36), true},
        {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", makeNormalMove(52, 44), true},
        // Kinds, side to move, own pieces, empty source.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0x2000 | makeNormalMove(12, 20), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0x4000 | makeNormalMove(12, 20), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0x8000 | makeNormalMove(12, 20), false},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", makeNormalMove(12, 20), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeNormalMove(4, 12), false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", makeNormalMove(20, 28), false},
        // Sliders: not through a piece, but onto the first one.
        {"4k3/8/8/8/3p4/8/1B6/4K3 w - - 0 1", makeNormalMove(9, 27), true},
        {"4k3/8/8/8/8/2p5/1B6/4K3 w - - 0 1", makeNormalMove(9, 27), false},
        {"4k3/8/8/8/8/8/8/R2nK3 w - - 0 1", makeNormalMove(0, 3), true},
        {"4k3/8/8/8/8/8/8/Rn2K3 w - - 0 1", makeNormalMove(0, 3), false},
        {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", makeNormalMove(0, 63), true},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", makeNormalMove(0, 17), true},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", makeNormalMove(0, 18), false},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", makeNormalMove(4, 6), false},  // no castling word
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0x40000 | makeNormalMove(4, 5), true},
    };
    // Positions are completed before the query. EXPECT lets the remaining rows run after a
    // failure, and the message names the position and move because all rows share this line.
    for (const auto& c : cases) EXPECT_EQ(moveIsLegal(fen(c.fen), c.move), c.legal) << c.fen << " " << showMove(c.move);
}

// ---------------------------------------------------------------------------
// FEN

TEST(Fen, StartPosition) {
    const MyPos& p = startFenPos();
    EXPECT_EQ(p.basicPos.bpblack, 0xFFFF000000000000ULL);
    // The three planes together code the kind, with diag worth 1, kkrq 2 and slide 4: pawn 1,
    // knight 2, king 3, bishop 5, rook 6, queen 7. A queen therefore appears in all three sets
    // here, and a pawn only in bpdiag.
    EXPECT_EQ(p.basicPos.bpslide, sq({"a1", "c1", "d1", "f1", "h1", "a8", "c8", "d8", "f8", "h8"}));
    EXPECT_EQ(p.basicPos.bpkkrq, sq({"a1", "b1", "d1", "e1", "g1", "h1", "a8", "b8", "d8", "e8", "g8", "h8"}));
    EXPECT_EQ(p.basicPos.bpdiag, rankMasks[1] | rankMasks[6] | sq({"c1", "d1", "e1", "f1", "c8", "d8", "e8", "f8"}));
    // Castling rights are stored as the home squares of king and rook: 0x91 is bits 0, 4 and 7, so
    // a1, e1 and h1, and the top byte repeats this for rank 8.
    EXPECT_EQ(p.basicPos.bpepcas, 0x9100000000000091ULL);
    EXPECT_EQ(p.mater, 0);
    // The recomputed key covers pieces and side to move but not castling, so the four castling
    // keys are XORed in to match the parser's key.
    EXPECT_EQ(p.zobkey, keyAndMaterialFromScratch(p).key ^ zobKey769 ^ zobKey770 ^ zobKey771 ^ zobKey772);
    EXPECT_EQ(p.occup, 0u);  // not completed
    EXPECT_EQ(posFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), p);
}

TEST(Fen, FieldsSideCastlingCounter) {
    const MyPos empty = posFromFen("8/8/8/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(empty, emptyPos);
    const MyPos black = posFromFen("8/8/8/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(black.basicPos.bpepcas, blackToMoveBit);
    EXPECT_EQ(black.zobkey, zobKey768);
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8 white - - 0 1"), empty);
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8 w qkQK - 0 1"), posFromFen("8/8/8/8/8/8/8/8 w KQkq - 0 1"));
    const MyPos kq = posFromFen("8/8/8/8/8/8/8/8 w Kq - 0 1");
    // K marks e1 and h1, q marks e8 and a8. Each right also brings its own key, 769 for K and 772
    // for q.
    EXPECT_EQ(kq.basicPos.bpepcas, sq({"e1", "h1", "a8", "e8"}));
    EXPECT_EQ(kq.zobkey, zobKey769 ^ zobKey772);
    // The en passant field is not stored: e3 gives the same position as a dash.
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8 w - e3 0 1"), empty);

    struct Counter {
        const char* field;
        Bitboard bits;
    } counters[] = {{"0", 0}, {"37", 0x2500}, {"300", 0x2C00}, {"-1", 0xFF00}, {"1000000000000000000000256", 0}};
    for (const auto& c : counters) {
        const MyPos p = posFromFen(std::string("8/8/8/8/8/8/8/8 w KQkq - ") + c.field + " 1");
        EXPECT_EQ(p.basicPos.bpepcas & 0xFF00, c.bits) << c.field;
        // Whatever the counter overflows by must not spill into the castling or side bits of the
        // same word.
        EXPECT_EQ(p.basicPos.bpepcas & ~0xFF00ULL, castleBitsAll) << c.field;
    }
    // Four and five fields, extra fields and white space.
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8 w - -"), empty);
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8 w - - 5").basicPos.bpepcas, 0x500u);
    EXPECT_EQ(posFromFen(" \t8/8/8/8/8/8/8/8\n w  -\r\n- 0 1 extra words\xC2\xA0"), empty);
    // The three bytes are the UTF-8 form of the ideographic space, which must separate fields like
    // a blank. The letter w is not a hex digit, so it ends the escape and starts the side field.
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/8\xE3\x80\x80w - - 0 1"), empty);

    // A missing black king leaves mater 20000 higher.
    EXPECT_EQ(posFromFen("8/8/8/8/8/8/8/4K3 w - - 0 1").mater,
              posFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1").mater + 20000);
}

// Some rows fix which complaint wins: with both a bad side letter and a bad counter, the counter
// is reported. A short rank is named when a slash closes it, but a short last rank counts as an
// incomplete board.
TEST(Fen, FailuresInTheirOrder) {
    struct Case {
        const char* fen;
        const char* text;  // part of the message
    } cases[] = {
        {"", "fen1 : fen2 : fen3 : _ : fen5 : _"},
        {"8/8/8/8/8/8/8/8 w -", "fen1 : fen2 : fen3 : _ : fen5 : _"},
        {"8/8/8/8/8/8/8/8 B - - x 1", "halfmove field is not an integer"},
        {"8/8/8/8/8/8/8/8 B - - 0 1", "posFromFen: expect w or b"},
        {"8/8/8/8/8/8/8/8 - - - 0 1", "posFromFen: expect w or b"},
        {"9/8/8/8/8/8/8/8 w - - 0 1", "rank 8 is longer than eight squares"},
        {"8/8/8/8/8/8/8/ppppppppp w - - 0 1", "rank 1 is longer than eight squares"},
        {"8/8/8/8/8/8/8/8/8 w - - 0 1", "more than eight ranks"},
        {"8/8/8/8/8/8/8/8/p w - - 0 1", "more than eight ranks"},
        {"8/8/8/8/8/8/8/7x w - - 0 1", "unknown letter 'x'"},
        {"8/8/8/8/8/8/7/8 w - - 0 1", "rank 2 has 7 squares"},
        {"8/8/8/8 w - - 0 1", "fewer than eight complete ranks"},
        {"8/8/8/8/8/8/8/7 w - - 0 1", "fewer than eight complete ranks"},
    };
    for (const auto& c : cases) {
        const std::string msg = failureOf([&] { posFromFen(c.fen); });
        // Only part of the message is compared, so its other wording may change without breaking
        // the rows.
        EXPECT_NE(msg.find(c.text), std::string::npos) << c.fen << " -> " << msg;
    }
}

// ---------------------------------------------------------------------------
// Board text

TEST(BoardText, Diagrams) {
    const MyPos& s = startFenPos();
    const BPos& b = s.basicPos;
    EXPECT_EQ(showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 8),
              "r n b q k b n r \n"
              "p p p p p p p p \n"
              ". . . . . . . . \n"
              ". . . . . . . . \n"
              ". . . . . . . . \n"
              ". . . . . . . . \n"
              "P P P P P P P P \n"
              "R N B Q K B N R \n");
    EXPECT_EQ(showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 0), "");
    EXPECT_EQ(showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 1), "r n b q k b n r \n");
    // A row is eight squares of two characters plus a newline, 17 in all, and 8 * 17 = 136.
    EXPECT_EQ(showBoard(0, 0, 0, 0, 8).size(), 136u);
    // Codes without a piece: slide alone, black and slide, black alone.
    EXPECT_EQ(showRow(0x06, 0x03, 0, 0), "x y . . . . . . ");
    // Offset 136 skips the eight normal rows. A ninth row asked for on an empty board is still a
    // full row of dots.
    EXPECT_EQ(showBoard(0, 0, 0, 0, 9).substr(136), ". . . . . . . . \n");
}
