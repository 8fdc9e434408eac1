// Making moves on the board.
#include <gtest/gtest.h>

#include <string>

#include "FatalText.h"
#include "Moves/Board.h"
#include "Moves/BoardLetters.h"

using namespace zandrel;
using namespace zandrel::testing;

namespace {

MyPos fen(const char* text) { return updatePos(posFromFen(text)); }

// Key and material agree with a recount of the pieces; the castling keys of
// the FEN text stay in the key through every move, so they cancel out in the
// difference between the incremental and the recounted key.
void expectTotalsTrackRecount(const MyPos& before, const MyPos& after) {
    const CA b = keyAndMaterialFromScratch(before), a = keyAndMaterialFromScratch(after);
    EXPECT_EQ(after.zobkey ^ before.zobkey, a.key ^ b.key);
    EXPECT_EQ(after.mater, a.mater);
}

}  // namespace

// ---------------------------------------------------------------------------
// Every kind of move

TEST(MakeMove, EveryKind) {
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1";
    const char* castlesBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1";
    struct Case {
        const char* what;
        const char* fen;
        Square epSquare;  // en-passant bit set by hand, -1 for none
        Move move;
        const char* placement;  // board after the move
        Bitboard bpepcas;
        int32_t materDelta;
    };
    const Case cases[] = {
        {"e2e4", startFenText.data(), -1, 0x31C, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR",
         0x9180000000000091, 0},
        {"g1f3 counts a quiet move", startFenText.data(), -1, 0x195, "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R",
         0x9180000000000191, 0},
        {"king step clears e1 only", castles, -1, makeNormalMove(4, 12), "r3k2r/8/8/8/8/8/4K3/R6R",
         0x9180000000000681, 0},
        {"black king step clears e8 only", castlesBlack, -1, makeNormalMove(60, 59), "r2k3r/8/8/8/8/8/8/R3K2R",
         0x8100000000000691, 0},
        {"rook takes rook a1a8", castles, -1, makeNormalMove(0, 56), "R3k2r/8/8/8/8/8/8/4K2R", 0x9080000000000090,
         500},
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
        {"en passant d4xe3", "4k3/8/8/8/3pP3/8/8/4K3 b - - 3 1", 20, 0xC6D4, "4k3/8/8/8/8/4p3/8/4K3", 0x100000,
         -100},
        {"en passant d4xc3", "4k3/8/8/8/2Pp4/8/8/4K3 b - - 3 1", 18, 0x46D2, "4k3/8/8/8/8/2p5/8/4K3", 0x40000,
         -100},
        {"e7e8 queen", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0xED3C, "4Q3/8/8/8/8/8/8/k6K", 0x0080000000000000, 875},
        {"e7e8 rook", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0xAD3C, "4R3/8/8/8/8/8/8/k6K", 0x0080000000000000, 400},
        {"e7e8 bishop", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0x6D3C, "4B3/8/8/8/8/8/8/k6K", 0x0080000000000000,
         225},
        {"e7e8 knight", "8/4P3/8/8/8/8/8/k6K w - - 3 1", -1, 0x2D3C, "4N3/8/8/8/8/8/8/k6K", 0x0080000000000000,
         225},
        {"b7xa8 queen takes rook", "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", -1, 0xEC78, "Q3k3/8/8/8/8/8/8/4K3",
         0x1080000000000000, 1375},
        {"g2xh1 black queen takes rook", "4k3/8/8/8/8/8/6p1/4K2R b K - 0 1", -1, 0xE387, "4k3/8/8/8/8/8/8/4K2q",
         0x10, -1375},
        {"g2g1 black knight", "4k3/8/8/8/8/8/6p1/4K3 b - - 9 1", -1, makePromoMove(Knight, 14, 6),
         "4k3/8/8/8/8/8/8/4K1n1", 0, -225},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MyPos p = fen(c.fen);
        if (c.epSquare >= 0) p.basicPos.bpepcas |= squareBit(c.epSquare);
        const MyPos q = doFromToMove(c.move, p);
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
        completePos(completed);
        EXPECT_EQ(q, completed);
    }
}

TEST(MakeMove, KeyChangesByMovedPiecesAndSide) {
    const MyPos p = updatePos(startFenPos());
    EXPECT_EQ(doFromToMove(0x31C, p).zobkey,
              p.zobkey ^ pieceKey(White, Pawn, 12) ^ pieceKey(White, Pawn, 28) ^ zobKey768);
    MyPos e = fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 3 1");
    e.basicPos.bpepcas |= squareBit(43);
    EXPECT_EQ(doFromToMove(0x492B, e).zobkey,
              e.zobkey ^ pieceKey(White, Pawn, 36) ^ pieceKey(White, Pawn, 43) ^ pieceKey(Black, Pawn, 35) ^
                  zobKey768);
    const MyPos r = fen("r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1");
    EXPECT_EQ(doFromToMove(0xEC78, r).zobkey,
              r.zobkey ^ pieceKey(White, Pawn, 49) ^ pieceKey(White, Queen, 56) ^ pieceKey(Black, Rook, 56) ^
                  zobKey768);
}

TEST(MakeMove, HalfMoveCounter) {
    // 100 knight moves without a pawn move or capture, then a pawn move.
    MyPos p = updatePos(startFenPos());
    const Move shuffle[] = {makeNormalMove(6, 21), makeNormalMove(62, 45), makeNormalMove(21, 6),
                            makeNormalMove(45, 62)};
    for (int i = 0; i < 100; ++i) p = doFromToMove(shuffle[i % 4], p);
    EXPECT_EQ(halfMoveCount(p.basicPos.bpepcas), 100);
    EXPECT_EQ(p.basicPos.bpepcas & ~halfMoveMask, castleBitsAll);
    EXPECT_EQ(halfMoveCount(doFromToMove(0x31C, p).basicPos.bpepcas), 0);

    // The counter stops at 255 and never reaches the en-passant bits.
    MyPos high = fen("4k3/8/8/8/8/8/8/4K1N1 w - - 254 1");
    high.basicPos.bpepcas |= squareBit(16) | squareBit(47);
    const MyPos at255 = doFromToMove(makeNormalMove(6, 21), high);
    EXPECT_EQ(at255.basicPos.bpepcas, 0x008080000001FF00);
    const MyPos still255 = doFromToMove(makeNormalMove(60, 59), at255);
    EXPECT_EQ(still255.basicPos.bpepcas, 0x000080000001FF00);
}

TEST(MakeMove, UntouchedFieldsAreCopied) {
    MyPos p = fen("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq - 0 1");
    p.basicPos.bpepcas |= squareBit(43);
    p.pinned = 0x1234;
    p.wpindirs.push({3, 0xFF});
    p.bpindirs.push({60, 0x1010101010101010});
    p.bpindirs.push({7, 0x80});
    p.staticScore = -44;
    p.staticFeats.size = 3;
    p.staticFeats.v = {1, -2, 3};
    p.realMove = true;
    for (Move m : {makeNormalMove(0, 8), Move{0x492B}, Move{0xEC78}, Move{0x8106}}) {
        const MyPos q = doFromToMove(m, p);
        EXPECT_EQ(q.pinned, p.pinned) << showMove(m);
        EXPECT_EQ(q.wpindirs, p.wpindirs) << showMove(m);
        EXPECT_EQ(q.bpindirs, p.bpindirs) << showMove(m);
        EXPECT_EQ(q.staticScore, p.staticScore) << showMove(m);
        EXPECT_EQ(q.staticFeats, p.staticFeats) << showMove(m);
        EXPECT_EQ(q.realMove, p.realMove) << showMove(m);
        MyPos into;
        doFromToMoveInto(m, p, into);
        EXPECT_EQ(into, q) << showMove(m);
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(MakeMove, Failures) {
    const MyPos start = updatePos(startFenPos());
    const MyPos noRook = fen("4k3/8/8/8/8/8/8/4K3 w K - 0 1");
    const MyPos noKing = fen("4k3/8/8/8/8/8/8/3K3R w K - 0 1");
    struct Case {
        const char* what;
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
        if (std::string(c.text).starts_with("Wrong") || std::string(c.text).starts_with("Src")) {
            EXPECT_TRUE(message.starts_with(c.text)) << c.what << ": " << message;
        }
    }
}

TEST(MakeMove, SrcFieldEmptyShowsBothBoards) {
    // e3 to e2: the target's piece is erased on the resulting board.
    const std::string message =
        failureOf([] { doFromToMove(makeNormalMove(20, 12), updatePos(startFenPos())); });
    std::string empty4;
    for (int i = 0; i < 4; ++i) empty4 += ". . . . . . . . \n";
    const std::string blackSide = "r n b q k b n r \np p p p p p p p \n" + empty4;
    EXPECT_EQ(message, "Src field empty: 20 dst 12 in pos\n" + blackSide +
                           "P P P P P P P P \nR N B Q K B N R \nresulting pos:\n" + blackSide +
                           "P P P P . P P P \nR N B Q K B N R \n");
}

TEST(MakeMove, IncompletePositionHasNoPieces) {
    EXPECT_TRUE(failureOf([] { doFromToMove(0x31C, startFenPos()); }).starts_with("Src field empty: 12 dst 28"));
}
