// Making moves on the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FatalText.h"
#include "Hash/TransTab.h"
#include "Moves/Board.h"
#include "Moves/BoardLetters.h"
#include "Moves/MoveGen.h"
#include "support/SlowMoves.h"
#include "support/SquareText.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

// Key and material agree with a recount of the pieces; the castling keys of
// the FEN text stay in the key through every move, so they cancel out in the
// difference between the incremental and the recounted key.
void expectTotalsTrackRecount(const MyPos& before, const MyPos& after) {
    // Both recounts come from the piece planes alone, so a fault in the incremental update can't
    // hide in the expected value. Material is compared outright, because unlike the key it has no
    // part that a recount would miss.
    const CA b = keyAndMaterialFromScratch(before), a = keyAndMaterialFromScratch(after);
    EXPECT_EQ(after.zobkey ^ before.zobkey, a.key ^ b.key);
    EXPECT_EQ(after.mater, a.mater);
}

}  // namespace

// ---------------------------------------------------------------------------
// Every kind of move

TEST(MakeMove, EveryKind) {
    // The clock starts at 5, so a quiet move must show 6 in the counter, while a capture or a
    // castling move must show 0. Starting from zero could not tell a reset from an untouched
    // counter.
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1";
    const char* castlesBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1";
    struct Case {
        const char* what;
        const char* fen;
        Square epSquare;  // en-passant bit set by hand, -1 for none
        // Raw values hold source times 64 plus target in the low twelve bits: 0x31C is 12 * 64 +
        // 28, e2 to e4. The kind sits above them: 0x8106 is castling from 4 to 6, 0x492B is en
        // passant from 36 to 43, and 0xED3C is a promotion from 52 to 60.
        Move move;
        const char* placement;  // board after the move
        // The whole word after the move. Castling rights are bits on the home squares of kings and
        // rooks, bit 55 is set when Black is to move, and bits 8 to 15 count half moves. In
        // 0x9180000000000681 the low byte 0x81 keeps a1 and h1 but has lost e1, 6 is the counter,
        // and 0x80 below the top byte is Black's turn.
        Bitboard bpepcas;
        // White's gain counts as positive and Black's as negative. Promoting to a queen gives 875,
        // the queen's value less the pawn's 100; taking a rook on the way adds 500, which makes
        // 1375 for b7xa8.
        int32_t materDelta;
    };
    const Case cases[] = {
        {"e2e4", startFenText.data(), -1, 0x31C, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", 0x9180000000000091,
         0},
        {"g1f3 counts a quiet move", startFenText.data(), -1, 0x195, "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R",
         0x9180000000000191, 0},
        {"king step clears e1 only", castles, -1, makeNormalMove(4, 12), "r3k2r/8/8/8/8/8/4K3/R6R", 0x9180000000000681,
         0},
        {"black king step clears e8 only", castlesBlack, -1, makeNormalMove(60, 59), "r2k3r/8/8/8/8/8/8/R3K2R",
         0x8100000000000691, 0},
        {"rook takes rook a1a8", castles, -1, makeNormalMove(0, 56), "R3k2r/8/8/8/8/8/8/4K2R", 0x9080000000000090, 500},
        {"rook takes rook h8h1", castlesBlack, -1, 0xFC7, "r3k3/8/8/8/8/8/8/R3K2r", 0x1100000000000011, -500},
        {"knight takes on h8", "4k2r/8/6N1/8/8/8/8/4K3 w k - 7 1", -1, makeNormalMove(46, 63), "4k2N/8/8/8/8/8/8/4K3",
         0x1080000000000000, 500},
        {"castle e1g1", castles, -1, 0x8106, "r3k2r/8/8/8/8/8/8/R4RK1", 0x9180000000000081, 0},
        {"castle e1c1", castles, -1, 0x8102, "r3k2r/8/8/8/8/8/8/2KR3R", 0x9180000000000081, 0},
        {"castle e8g8", castlesBlack, -1, 0x8F3E, "r4rk1/8/8/8/8/8/8/R3K2R", 0x8100000000000091, 0},
        {"castle e8c8", castlesBlack, -1, 0x8F3A, "2kr3r/8/8/8/8/8/8/R3K2R", 0x8100000000000091, 0},
        {"en passant e5xd6", "4k3/8/8/3pP3/8/8/8/4K3 w - - 3 1", 43, 0x492B, "4k3/8/3P4/8/8/8/8/4K3",
         0x0080080000000000, 100},
        {"en passant e5xf6", "4k3/8/8/4Pp2/8/8/8/4K3 w - - 3 1", 45, 0xC92D, "4k3/8/5P2/8/8/8/8/4K3",
         0x0080200000000000, 100},
        {"en passant d4xe3", "4k3/8/8/8/3pP3/8/8/4K3 b - - 3 1", 20, 0xC6D4, "4k3/8/8/8/8/4p3/8/4K3", 0x100000, -100},
        {"en passant d4xc3", "4k3/8/8/8/2Pp4/8/8/4K3 b - - 3 1", 18, 0x46D2, "4k3/8/8/8/8/2p5/8/4K3", 0x40000, -100},
        {"e7e8 queen", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0xED3C, "4Q3/8/8/8/8/8/8/k6K", 0x0080000000000000, 875},
        {"e7e8 rook", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0xAD3C, "4R3/8/8/8/8/8/8/k6K", 0x0080000000000000, 400},
        {"e7e8 bishop", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0x6D3C, "4B3/8/8/8/8/8/8/k6K", 0x0080000000000000, 225},
        {"e7e8 knight", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0x2D3C, "4N3/8/8/8/8/8/8/k6K", 0x0080000000000000, 225},
        {"b7xa8 queen takes rook", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", -1, 0xEC78, "Q3k3/8/8/8/8/8/8/4K3",
         0x1080000000000000, 1375},
        {"g2xh1 black queen takes rook", "4k3/8/8/8/8/8/6p1/4K2R b K - 0 1", -1, 0xE387, "4k3/8/8/8/8/8/8/4K2q", 0x10,
         -1375},
        {"g2g1 black knight", "4k3/8/8/8/8/8/6p1/4K3 b - - 9 1", -1, makePromoMove(Knight, 14, 6),
         "4k3/8/8/8/8/8/8/4K1n1", 0, -225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MyPos p = fen(c.fen);
        // The FEN texts give no en-passant square, so the bit is added here. The expected words
        // still contain it, as bit 43 in 0x0080080000000000: making a move leaves en-passant bits
        // alone, and clearing them is up to the caller.
        if (c.epSquare >= 0) p.basicPos.bpepcas |= squareBit(c.epSquare);
        const MyPos q = doFromToMove(c.move, p);
        // Only the four piece planes are taken from this position. Its side, castling and counter
        // fields are fixed filler, which is why bpepcas is compared with the table instead.
        const MyPos want = fen((std::string(c.placement) + " w - - 0 1").c_str());
        EXPECT_EQ(q.basicPos.bpblack, want.basicPos.bpblack);
        EXPECT_EQ(q.basicPos.bpslide, want.basicPos.bpslide);
        EXPECT_EQ(q.basicPos.bpkkrq, want.basicPos.bpkkrq);
        EXPECT_EQ(q.basicPos.bpdiag, want.basicPos.bpdiag);
        EXPECT_EQ(q.basicPos.bpepcas, c.bpepcas);
        EXPECT_EQ(q.mater - p.mater, c.materDelta);
        expectTotalsTrackRecount(p, q);
        // Derived sets are those of the new planes.
        MyPos completed = q;
        // Completing a finished position again must change nothing. If the move left a derived set
        // stale, such as the occupied squares or the checks, this recomputation would differ from
        // q.
        completePos(completed);
        EXPECT_EQ(q, completed);
    }
}

// The expected keys are spelled out piece by piece, so this test doesn't depend on the recount
// used elsewhere. A piece key is XORed once to take the piece off a square and once to put it on
// another, and zobKey768 switches the side.
TEST(MakeMove, KeyChangesByMovedPiecesAndSide) {
    const MyPos p = updatePos(startFenPos());
    EXPECT_EQ(doFromToMove(0x31C, p).zobkey,
              p.zobkey ^ pieceKey(White, Pawn, 12) ^ pieceKey(White, Pawn, 28) ^ zobKey768);
    MyPos e = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 3 1");
    // The bit is set in the position, yet the expected key below has no term for it, so it doesn't
    // enter the key. The captured pawn is removed from 35, not from the target square 43.
    e.basicPos.bpepcas |= squareBit(43);
    EXPECT_EQ(doFromToMove(0x492B, e).zobkey,
              e.zobkey ^ pieceKey(White, Pawn, 36) ^ pieceKey(White, Pawn, 43) ^ pieceKey(Black, Pawn, 35) ^ zobKey768);
    // This capture also takes away Black's castling right on a8, but the expected difference holds
    // only pieces and the side. Castling keys therefore stay in the key even after the right is
    // gone.
    const MyPos r = fen("r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1");
    EXPECT_EQ(doFromToMove(0xEC78, r).zobkey, r.zobkey ^ pieceKey(White, Pawn, 49) ^ pieceKey(White, Queen, 56) ^
                                                  pieceKey(Black, Rook, 56) ^ zobKey768);
}

TEST(MakeMove, HalfMoveCounter) {
    // 100 knight moves without a pawn move or capture, then a pawn move.
    MyPos p = updatePos(startFenPos());
    // Both knights go out and come back in four plies: g1f3, g8f6, f3g1, f6g8. As 100 is a
    // multiple of four, the loop ends on the starting placement with White to move.
    const Move shuffle[] = {makeNormalMove(6, 21), makeNormalMove(62, 45), makeNormalMove(21, 6),
                            makeNormalMove(45, 62)};
    for (int i = 0; i < 100; ++i) p = doFromToMove(shuffle[i % 4], p);
    EXPECT_EQ(halfMoveCount(p.basicPos.bpepcas), 100);
    // With the counter masked out, only the castling bits may remain. This also proves that the
    // side bit is clear again after an even number of plies and that no en-passant bit has
    // appeared.
    EXPECT_EQ(p.basicPos.bpepcas & ~halfMoveMask, castleBitsAll);
    EXPECT_EQ(halfMoveCount(doFromToMove(0x31C, p).basicPos.bpepcas), 0);

    // The counter stops at 255 and never reaches the en-passant bits.
    MyPos high = fen("4k3/8/8/8/8/8/8/4K1N1 w - - 254 1");
    // Squares 16 and 47 are the first and last en-passant squares, a3 and h6. Bit 16 lies directly
    // above the counter's bits 8 to 15, so a carry out of the counter would show there.
    high.basicPos.bpepcas |= squareBit(16) | squareBit(47);
    const MyPos at255 = doFromToMove(makeNormalMove(6, 21), high);
    EXPECT_EQ(at255.basicPos.bpepcas, 0x008080000001FF00);
    // A second quiet move tries to count beyond 255. The counter must stay at FF with both
    // en-passant bits intact, and only bit 55 changes, because Black has moved.
    const MyPos still255 = doFromToMove(makeNormalMove(60, 59), at255);
    EXPECT_EQ(still255.basicPos.bpepcas, 0x000080000001FF00);
}

// Pins, evaluation and the realMove flag are not recomputed by a move, so after one they still
// describe the position before it. Code that needs fresh values must compute them itself.
TEST(MakeMove, UntouchedFieldsAreCopied) {
    MyPos p = fen("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq - 0 1");
    p.basicPos.bpepcas |= squareBit(43);
    // The pins and scores need not fit the board. Values unlike the defaults are what make a
    // forgotten copy visible.
    p.pinned = 0x1234;
    p.wpindirs.push({3, 0xFF});
    p.bpindirs.push({60, 0x1010101010101010});
    p.bpindirs.push({7, 0x80});
    p.setStatic(-44, FeatList{3, {1, -2, 3}});
    p.realMove = true;
    // One move of each kind: normal, en passant, promotion with capture, and castling. All four
    // are White's and are made from the same position p, which is not altered between them.
    for (Move m : {makeNormalMove(0, 8), Move{0x492B}, Move{0xEC78}, Move{0x8106}}) {
        const MyPos q = doFromToMove(m, p);
        EXPECT_EQ(q.pinned, p.pinned) << showMove(m);
        EXPECT_EQ(q.wpindirs, p.wpindirs) << showMove(m);
        EXPECT_EQ(q.bpindirs, p.bpindirs) << showMove(m);
        EXPECT_EQ(q.staticScore(), p.staticScore()) << showMove(m);
        EXPECT_EQ(q.staticFeats(), p.staticFeats()) << showMove(m);
        EXPECT_EQ(q.realMove, p.realMove) << showMove(m);
        // The target starts as a default position, so a field that the in-place form failed to
        // write would differ from the returned copy.
        MyPos into;
        doFromToMoveInto(m, p, into);
        EXPECT_EQ(into, q) << showMove(m);
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(MakeMove, Failures) {
    const MyPos start = updatePos(startFenPos());
    // The text grants the castling right although the rook is absent, and the next position has
    // its king on d1. The right alone must not let the move through: the pieces have to be on
    // their squares.
    const MyPos noRook = fen("4k3/8/8/8/8/8/8/4K3 w K - 0 1");
    const MyPos noKing = fen("4k3/8/8/8/8/8/8/3K3R w K - 0 1");
    struct Case {
        const char* what;
        // Points at the positions above, which must outlive the table.
        const MyPos* pos;
        Move move;
        const char* text;  // found in the message
    } cases[] = {
        {"castle from f1", &start, 0x8146, "Wrong source for castle move f1g1"},
        {"castle to f1", &start, 0x8105, "Wrong destination for castle move e1f1"},
        {"castle without rook", &noRook, 0x8106, "Busy co1 Rook"},
        {"castle without king", &noKing, 0x8106, "Busy col King"},
        {"en passant from an empty square", &start, makeEnPasMove(36, 43, 35), "Busy col fig"},
        {"promotion of a knight", &start, makePromoMove(Queen, 1, 18), "Busy col Pawn"},
        {"promotion from an empty square", &start, makePromoMove(Queen, 36, 44), "Busy col Pawn"},
        {"normal move from an empty square", &start, makeNormalMove(20, 28), "Src field empty: 20 dst 28 in pos\n"},
    };
    for (const Case& c : cases) {
        const std::string message = failureOf([&] { doFromToMove(c.move, *c.pos); });
        EXPECT_NE(message.find(c.text), std::string::npos) << c.what << ": " << message;
        // These messages have to begin with the given text. For the others it is enough that the
        // text occurs somewhere in the message.
        if (std::string(c.text).starts_with("Wrong") || std::string(c.text).starts_with("Src")) {
            EXPECT_TRUE(message.starts_with(c.text)) << c.what << ": " << message;
        }
    }
}

TEST(MakeMove, SrcFieldEmptyShowsBothBoards) {
    // e3 to e2: the target's piece is erased on the resulting board.
    const std::string message = failureOf([] { doFromToMove(makeNormalMove(20, 12), updatePos(startFenPos())); });
    // Ranks 6 to 3, which are the same in both printed boards. The boards are printed from rank 8
    // down, and the only difference is the dot on e2 in the second one.
    std::string empty4;
    for (int i = 0; i < 4; ++i) empty4 += ". . . . . . . . \n";
    const std::string blackSide = "r n b q k b n r \np p p p p p p p \n" + empty4;
    EXPECT_EQ(message, "Src field empty: 20 dst 12 in pos\n" + blackSide +
                           "P P P P P P P P \nR N B Q K B N R \nresulting pos:\n" + blackSide +
                           "P P P P . P P P \nR N B Q K B N R \n");
}

TEST(MakeMove, IncompletePositionHasNoPieces) {
    // The same e2e4 succeeds once updatePos has run on this position. Piece lookup relies on what
    // that call fills in, so a position must be completed before a move is made on it.
    EXPECT_TRUE(failureOf([] { doFromToMove(0x31C, startFenPos()); }).starts_with("Src field empty: 12 dst 28"));
}

// ---------------------------------------------------------------------------
// Random games

namespace {

// A game driver under the engine's own generators. Every candidate of a
// position is made and checked; a random legal one is played. Promotions are
// tried with all four pieces, and after a double push beside an opposing
// pawn the en-passant capture is tried as well.
class RandomGames {
public:
    explicit RandomGames(uint64_t seed) : rng_(seed) { restart(); }

    // Candidate moves of the current position, with the position each is
    // made on: after a double push, a copy with the passed square's bit set
    // (the generators themselves see no en-passant bits).
    void candidates(std::vector<std::pair<Move, const MyPos*>>& out) {
        // The pointers handed out refer to pos_ or withEp_. They hold the right position only
        // until the next call of candidates, play or restart, so the list must be used up before
        // the game goes on.
        out.clear();
        const Color c = colorToMove(pos_);
        const MyPos* from = &pos_;
        if (doublePushTo_ >= 0) {
            withEp_ = pos_;
            // The passed square lies behind the pushed pawn. With White to move, a black pawn that
            // landed on 35 passed 43; with Black to move, a white pawn that landed on 28 passed
            // 20.
            withEp_.basicPos.bpepcas |= squareBit(c == White ? doublePushTo_ + 8 : doublePushTo_ - 8);
            from = &withEp_;
        }
        PairList pairs;
        CastleList castles;
        genMoveLists(pos_, c, pairs, castles);
        const Bitboard lastRank = c == White ? rankMasks[7] : rankMasks[0];
        for (const SquarePair& pr : pairs) {
            // The generator gives one source and target pair for a pawn reaching the last rank. It
            // becomes four promotion moves here, since a plain normal move would leave a pawn
            // standing on that rank.
            if (pieceAt(pos_.basicPos, pr.src) == Pawn && (squareBit(pr.dst) & lastRank)) {
                for (Piece k : promoPieces) out.push_back({makePromoMove(k, pr.src, pr.dst), from});
            } else {
                out.push_back({makeNormalMove(pr.src, pr.dst), from});
            }
        }
        for (Move m : castles) out.push_back({m, from});
        if (doublePushTo_ >= 0) {
            const Square t = doublePushTo_;
            for (Square beside : {t - 1, t + 1}) {
                // The rank comparison stops wrapping around the board edge: for a pawn on 32 (a5),
                // the square 31 is h4 and not a neighbour. The second test demands a pawn of the
                // side to move.
                if (beside / 8 != t / 8 || !(pos_.pawns & ownPieces(pos_, c) & squareBit(beside))) continue;
                out.push_back({makeEnPasMove(beside, c == White ? t + 8 : t - 8, t), from});
            }
        }
    }

    const MyPos& position() const { return pos_; }
    // The castling keys that the start text put into every key of the game.
    uint64_t castleKeys() const { return castleKeys_; }
    std::mt19937_64& rng() { return rng_; }

    // Continues the game with a made move; the en-passant bit of the copy
    // and the record's untouched fields are not carried on.
    void play(Move m, const MyPos& after) {
        const Square s = moveSource(m), t = moveTarget(m);
        // Must be read before pos_ is replaced, because afterwards the source square is empty.
        const bool pawn = pieceAt(pos_.basicPos, s) == Pawn;
        doublePushTo_ = pawn && (t - s == 16 || s - t == 16) ? t : -1;
        pos_ = after;
        // The en-passant chance lasts for one move only, and making a move doesn't clear its bit.
        // Left in, it would offer a stale square to later moves.
        pos_.basicPos.bpepcas &= ~epSquaresMask;
        if (++length_ >= 120) restart();
    }

    void restart() {
        pos_ = updatePos(startFenPos());
        // XORing the full key with the recounted one cancels the pieces and the side, leaving just
        // the part that came from the castling rights. Moves never change that part, so one value
        // serves the whole game.
        castleKeys_ = pos_.zobkey ^ keyAndMaterialFromScratch(pos_).key;
        doublePushTo_ = -1;
        length_ = 0;
    }

private:
    std::mt19937_64 rng_;
    MyPos pos_, withEp_;
    uint64_t castleKeys_ = 0;
    Square doublePushTo_ = -1;
    int length_ = 0;
};

// The position after m by the slow reference: its planes and castling bits,
// en-passant removal, the half-move counter rule, recounted key and
// material, and every other field of p.
MyPos referenceMove(const MyPos& p, Move m, uint64_t castleKeys) {
    MyPos q = slowMakeMove(p, m);
    if (moveIsEnPas(m)) {
        // The captured pawn stands beside the source and not on the target, so it has to be taken
        // out separately. A piece is coded across all four planes, which is why each is masked
        // before the derived sets are rebuilt.
        const Bitboard keep = ~squareBit(enPasPawnSquare(m));
        q.basicPos.bpblack &= keep;
        q.basicPos.bpslide &= keep;
        q.basicPos.bpkkrq &= keep;
        q.basicPos.bpdiag &= keep;
        completePos(q);
    }
    // The counter goes back to zero on castling, en passant, promotion, a pawn move or a capture.
    // Source and target are looked up in p, since after the move the source is empty and the
    // target is always occupied.
    const bool resets = !moveIsNormal(m) || pieceAt(p.basicPos, moveSource(m)) == Pawn ||
                        (p.occup & squareBit(moveTarget(m)));
    const int count = resets ? 0 : std::min(255, halfMoveCount(p.basicPos.bpepcas) + 1);
    q.basicPos.bpepcas = halfMoveSet(count, q.basicPos.bpepcas);
    const CA totals = keyAndMaterialFromScratch(q);
    q.zobkey = totals.key ^ castleKeys;
    q.mater = totals.mater;
    return q;
}

// Fields that move execution only copies, filled with something to copy.
void fillUntouched(MyPos& p, std::mt19937_64& rng) {
    p.pinned = rng();
    // Emptied first because push adds to what is there, and the position may already carry pins
    // from an earlier fill.
    p.wpindirs = {};
    p.bpindirs = {};
    p.wpindirs.push({static_cast<int32_t>(rng() % 64), rng()});
    p.bpindirs.push({static_cast<int32_t>(rng() % 64), rng()});
    const auto score = static_cast<int32_t>(rng() % 1000) - 500;
    FeatList feats{numFeatures, {}};
    for (int32_t& f : feats.v) f = static_cast<int32_t>(rng() % 100);
    p.setStatic(score, feats);
    p.realMove = rng() & 1;
}

}  // namespace

TEST(MakeMoveProperty, RandomGamesMatchTheReference) {
    // The fixed seed makes each run play the same games, so a failure can be repeated and the
    // minimum counts at the end are stable.
    RandomGames games(2024);
    std::vector<std::pair<Move, const MyPos*>> moves;
    std::vector<std::pair<Move, MyPos>> legal;
    int plies = 0, made = 0, enPassant = 0, castles = 0, promotions = 0, captures = 0, ends = 0;
    int probed = 0, probedIllegal = 0, probedChecks = 0, probedResets = 0;
    MyPos junk, out, fetched;
    const Cache noTable{};  // a handle without a block: the prefetch is harmless
    while (plies < 100000) {
        games.candidates(moves);
        legal.clear();
        const MyPos& p = games.position();
        const Color c = colorToMove(p);
        for (const auto& [m, from] : moves) {
            junk = *from;
            // Filled anew for every candidate, so values left in the reused out by the previous
            // move can't pass for a correct copy.
            fillUntouched(junk, games.rng());
            doFromToMoveInto(m, junk, out);
            const MyPos want = referenceMove(junk, m, games.castleKeys());
            if (!(out == want)) {
                FAIL() << showMove(m) << " kind " << (m & moveKindMask) << " on\n"
                       << render(*from) << "\ngave\n"
                       << render(out) << "\nwanted\n"
                       << render(want);
            }
            // The search's one-body path gives the same position, its
            // evaluation left for the caller.
            doFromToMoveFetching(m, junk, fetched, noTable);
            // This path has to leave a settled evaluation of zero with no features. The values of
            // junk are then put in by hand, so that one comparison with out covers all the
            // remaining fields.
            ASSERT_FALSE(fetched.staticPending());
            ASSERT_EQ(fetched.staticScore(), 0);
            ASSERT_TRUE(fetched.staticFeats().empty());
            fetched.setStatic(junk.staticScore(), junk.staticFeats());
            ASSERT_TRUE(fetched == out) << showMove(m) << " on\n" << render(*from);
            if (moveIsNormal(m)) {
                ASSERT_EQ(keyAfterNormalMove(*from, m), out.zobkey) << showMove(m);
            }
            // A quiet move's probe, read from the position before it, tells
            // what making it gave.
            QuietContext context;
            quietContext(*from, context);
            QuietProbe q;
            // Quiet here means a normal move to an empty square. Pawn steps count, while castling,
            // promotion and en passant do not, and for those the probe has to return false.
            const bool quiet = moveIsNormal(m) && !(p.occup & squareBit(moveTarget(m)));
            ASSERT_EQ(probeQuietMove(m, *from, context, q), quiet) << showMove(m) << " on\n" << render(*from);
            if (quiet) {
                // The move is illegal if the mover's own king is among the pieces in check
                // afterwards. Inside this block the flag hides the list of the same name, which is
                // used again further down.
                const bool legal = !(out.check & ownPieces(out, c));
                ASSERT_EQ(q.legal, legal) << showMove(m) << " on\n" << render(p);
                if (legal) {
                    // Compared for legal moves only. The mover's king is then not in check, so a
                    // non-empty check set means that the opponent's king is.
                    ASSERT_EQ(q.extends, out.check != 0 || pawnPush7th(out, m)) << showMove(m) << " on\n" << render(p);
                }
                ASSERT_EQ(q.epcas, out.basicPos.bpepcas) << showMove(m);
                ASSERT_EQ(q.key, out.zobkey) << showMove(m);
                ++probed;
                probedIllegal += !legal;
                probedChecks += legal && out.check != 0;
                // Rank 2 is squares 8 to 15, the same bits that hold the counter, so none set
                // means a count of zero. Among quiet moves, this happens for pawn moves.
                probedResets += !hasRank2Bits(q.epcas);
            }
            ++made;
            enPassant += moveIsEnPas(m);
            castles += moveIsCastle(m);
            promotions += moveIsPromo(m);
            // En passant is not counted here because its target square is empty.
            captures += (p.occup & squareBit(moveTarget(m))) != 0;
            if (!(out.check & ownPieces(out, c))) legal.push_back({m, out});
        }
        // Reached by checkmate and stalemate alike. The game starts over without counting a ply.
        if (legal.empty()) {
            games.restart();
            ++ends;
            continue;
        }
        const auto& [m, after] = legal[games.rng()() % legal.size()];
        games.play(m, after);
        ++plies;
    }
    // Every kind of move was made many times.
    EXPECT_GT(enPassant, 200);
    EXPECT_GT(castles, 1000);
    EXPECT_GT(promotions, 1000);
    EXPECT_GT(captures, 100000);
    EXPECT_GT(probedIllegal, 10000);
    EXPECT_GT(probedChecks, 10000);
    EXPECT_GT(probedResets, 10000);
    std::printf("%d plies, %d moves made: %d en passant, %d castlings, %d promotions, %d captures; %d mates\n", plies,
                made, enPassant, castles, promotions, captures, ends);
    std::printf("%d quiet moves probed: %d illegal, %d checks, %d counter resets\n", probed, probedIllegal,
                probedChecks, probedResets);
}

// ---------------------------------------------------------------------------
// Moves of pinned pieces

namespace {

// The generator is a parameter so that one table serves both captures and quiet moves. The text
// keeps the order of the list, so the cases below check order as well as content.
std::string pinMoves(void (*gen)(const MyPos&, Color, PairList&), const MyPos& p, Color c) {
    PairList pairs;
    gen(p, c, pairs);
    return show(pairs);
}

// A completed position with the given pieces pinned and pins made by the
// other colour than theirs.
MyPos pinnedPos(const char* text, Bitboard pinned, std::initializer_list<PinDir> byWhite,
                std::initializer_list<PinDir> byBlack) {
    MyPos p = fen(text);
    p.pinned = pinned;
    // A piece is held by a pin of the opposing colour: the pins that bind a white piece go into
    // bpindirs, and those that bind a black piece into wpindirs.
    for (const PinDir& d : byWhite) p.wpindirs.push(d);
    for (const PinDir& d : byBlack) p.bpindirs.push(d);
    return p;
}

}  // namespace

TEST(PinnedMoves, Cases) {
    const Bitboard eFile = fileMasks[4], dFile = fileMasks[3], all = ~Bitboard{0};
    struct Case {
        const char* what;
        MyPos pos;
        Color color;
        const char* captures;
        const char* quiet;
    };
    // The pawn on d2 attacks both c3 and e3, and both are occupied by black pieces. Only the
    // capture of the pinner on c3 keeps to the line, so d2e3 must be absent.
    const MyPos takesPinner = pinnedPos("7k/8/8/8/8/2b1n3/3P4/4K3 w - - 0 1", bits({"d2"}), {},
                                        {{sq("c3"), bits({"c3", "d2"})}});
    // A crafted pin whose pinner square is an en-passant square.
    MyPos withEp = pinnedPos("7k/8/8/8/8/8/3P4/4K3 w - - 0 1", bits({"d2"}), {}, {{sq("e3"), bits({"d2", "e3"})}});
    withEp.basicPos.bpepcas |= bits({"e3"});
    // Each pin gives the pinner's square and the line that the piece must keep to. Captures may go
    // only to the pinner's square, quiet moves only to empty squares of the line. With several
    // pins, the first whose line contains the piece decides: the line e2, e3, e8 allows just e2e3,
    // although a later pin covers the whole file.
    const Case cases[] = {
        {"rook on the pin line", pinnedPos("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", bits({"e2"}), {}, {{60, eFile}}), White,
         "e2e8", "e2e3 e2e4 e2e5 e2e6 e2e7"},
        {"knight never keeps to a line", pinnedPos("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", bits({"e2"}), {}, {{60, eFile}}),
         White, "", ""},
        {"pawn on its start rank", pinnedPos("4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1", bits({"e2"}), {}, {{60, eFile}}),
         White, "", "e2e3 e2e4"},
        {"pawn with its second square taken",
         pinnedPos("4r2k/8/8/8/4n3/8/4P3/4K3 w - - 0 1", bits({"e2"}), {}, {{60, eFile}}), White, "", "e2e3"},
        {"pawn with its first square taken",
         pinnedPos("4r2k/8/8/8/8/4n3/4P3/4K3 w - - 0 1", bits({"e2"}), {}, {{60, eFile}}), White, "", ""},
        {"pawn takes its pinner only", takesPinner, White, "d2c3", ""},
        {"pawn takes on an en-passant square", withEp, White, "d2e3", ""},
        {"white pawn on its seventh rank",
         pinnedPos("k3r3/4P3/8/8/8/8/8/4K3 w - - 0 1", bits({"e7"}), {}, {{60, eFile}}), White, "", ""},
        {"black pawn on its second rank", pinnedPos("4k3/8/8/8/8/8/4p3/K3R3 b - - 0 1", bits({"e2"}), {{4, eFile}}, {}),
         Black, "", ""},
        {"black queen", pinnedPos("3k4/8/8/3q4/8/5N2/8/3R3K b - - 0 1", bits({"d5"}), {{3, dFile}}, {}), Black, "d5d1",
         "d5d2 d5d3 d5d4 d5d6 d5d7"},
        {"only the colour's own pinned pieces",
         pinnedPos("3k4/8/8/3q4/8/5N2/8/3R3K w - - 0 1", bits({"d5"}), {{3, dFile}}, {}), White, "", ""},
        {"kind order", pinnedPos("k7/8/8/8/8/n7/R7/1N5K w - - 0 1", bits({"a2", "b1"}), {}, {{sq("a3"), all}}), White,
         "b1a3 a2a3", "a2a1 a2b2 a2c2 a2d2 a2e2 a2f2 a2g2 a2h2 b1d2 b1c3"},
        {"first pin holding the piece",
         pinnedPos("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", bits({"e2"}), {},
                   {{sq("a1"), bits({"a1", "d1"})}, {60, bits({"e2", "e3", "e8"})}, {0, eFile}}),
         White, "e2e8", "e2e3"},
        {"pinner off the board", pinnedPos("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", bits({"e2"}), {}, {{64, eFile}}), White,
         "", "e2e3 e2e4 e2e5 e2e6 e2e7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pinMoves(genMovePinCapt, c.pos, c.color), c.captures) << c.what;
        EXPECT_EQ(pinMoves(genMovePinNCapt, c.pos, c.color), c.quiet) << c.what;
    }
}

TEST(PinnedMoves, NothingWithoutPinnedPieces) {
    forRandomGamePositions(5, 300, [](const MyPos& p) {
        // Both colours are asked, whichever is to move, because the generators take the colour as
        // an argument.
        for (Color c : {White, Black}) {
            EXPECT_EQ(pinMoves(genMovePinCapt, p, c), "");
            EXPECT_EQ(pinMoves(genMovePinNCapt, p, c), "");
        }
    });
}

TEST(PinnedMoves, PieceWithoutPinStops) {
    // Marked pinned, but the pins that would hold it are its own colour's.
    const MyPos p = pinnedPos("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", bits({"e2"}), {{60, fileMasks[4]}}, {});
    EXPECT_EQ(failureOf([&] { pinMoves(genMovePinCapt, p, White); }), "pinningCapt");
    EXPECT_EQ(failureOf([&] { pinMoves(genMovePinNCapt, p, White); }), "pinningDir");
    // Every square is a possible target here, so the results below depend on the pin alone.
    const auto targets = [](Square) { return ~Bitboard{0}; };
    EXPECT_EQ(failureOf([&] { pinningCapt(p.wpindirs, p.bpindirs, White, targets, sq("e2")); }), "pinningCapt");
    // Asked for Black, the same pin is found. The answer is the full file, pinner's square
    // included, so leaving out occupied squares depends on the targets passed in. The capture form
    // narrows it to square 60.
    EXPECT_EQ(pinningDir(p.wpindirs, p.bpindirs, Black, targets, sq("e2")), fileMasks[4]);
    EXPECT_EQ(pinningCapt(p.wpindirs, p.bpindirs, Black, targets, sq("e2")), squareBit(60));
}
