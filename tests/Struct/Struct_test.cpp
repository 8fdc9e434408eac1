/*
 * Checks the chess primitives: piece and color enumerations, square contents read from bit planes,
 * the flag word with its half-move counter, the packed move word, text rendering and the deferred
 * static evaluation. Tables of cases pin exact words and texts, so a change of encoding or wording
 * shows at once. Positions are built by hand with just a few fields set, and need not be legal in
 * chess. The evaluation tests put a counter in place of the evaluator, so they see when a run
 * happens and not only what it yields.
 */
#include "Struct/Struct.h"

#include <gtest/gtest.h>

#include <functional>

#include "FatalText.h"

using namespace zandrel;

using zandrel::testing::failureOf;

// Each conversion is tried one step past both ends, with tags -1 and 6 for pieces and -1 and 2 for
// colors, and the whole message is compared, quotes included.
TEST(Enums, FailuresCarryExactTexts) {
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[] { toEnumPiece(6); }, "toEnum{Piece}: tag (6) is outside of enumeration's range (0,5)"},
        {[] { toEnumPiece(-1); }, "toEnum{Piece}: tag (-1) is outside of enumeration's range (0,5)"},
        {[] { toEnumColor(2); }, "toEnum{Color}: tag (2) is outside of enumeration's range (0,1)"},
        {[] { toEnumColor(-1); }, "toEnum{Color}: tag (-1) is outside of enumeration's range (0,1)"},
        {[] { succPiece(King); }, "succ{Piece}: tried to take `succ' of last tag in enumeration"},
        {[] { predPiece(Pawn); }, "pred{Piece}: tried to take `pred' of first tag in enumeration"},
        {[] { succColor(Black); }, "succ{Color}: tried to take `succ' of last tag in enumeration"},
        {[] { predColor(White); }, "pred{Color}: tried to take `pred' of first tag in enumeration"},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.call), c.text);
    EXPECT_EQ(succPiece(Queen), King);
    EXPECT_EQ(toEnumPiece(5), King);
    EXPECT_EQ(toEnumColor(1), Black);
    EXPECT_EQ(otherColor(White), Black);
}

TEST(Enums, SequencesAndRanges) {
    using V = std::vector<Piece>;
    EXPECT_EQ(enumFromToPiece(Knight, Queen), (V{Knight, Bishop, Rook, Queen}));
    EXPECT_EQ(enumFromToPiece(Queen, Knight), V{});
    // The second value sets the step and the sequence runs to the last piece that step reaches:
    // Pawn 0 and Bishop 2 give 0, 2, 4, ending at Queen. A second value below the first, as in the
    // next line, counts down to Pawn.
    EXPECT_EQ(enumFromThenPiece(Pawn, Bishop), (V{Pawn, Bishop, Queen}));
    EXPECT_EQ(enumFromThenPiece(King, Queen), (V{King, Queen, Rook, Bishop, Knight, Pawn}));
    EXPECT_EQ(enumFromThenToPiece(Pawn, Bishop, Rook), (V{Pawn, Bishop}));
    EXPECT_EQ(enumFromThenToPiece(King, Rook, Knight), (V{King, Rook, Knight}));
    // The limit need not be hit exactly: from King 5 by way of Rook 3 the next would be 1, already
    // past Bishop 2, so the sequence ends at Rook.
    EXPECT_EQ(enumFromThenToPiece(King, Rook, Bishop), (V{King, Rook}));
    // Knight to Pawn counts down, but the limit Rook lies above the start, so not even the first
    // element is produced.
    EXPECT_EQ(enumFromThenToPiece(Knight, Pawn, Rook), V{});
    EXPECT_EQ(enumFromPiece(Rook), (V{Rook, Queen, King}));
    EXPECT_EQ(enumFromColor(White), (std::vector<Color>{White, Black}));

    EXPECT_EQ(pieceRangeHelper(Pawn, King), 6);
    EXPECT_EQ(pieceRangeHelper(Queen, Knight), 0);
    EXPECT_EQ(pieceRangeHelper(Rook, Rook), 1);
    EXPECT_EQ(pieceIndex(Pawn, King, King), 5);
    // The index is relative to the lower bound: Queen 4 minus Knight 1 gives 3. A piece outside
    // the bounds has no index, so pieceIxHelper answers false and pieceIndex fails.
    EXPECT_EQ(pieceIndex(Knight, King, Queen), 3);
    EXPECT_FALSE(pieceIxHelper(Knight, King, Pawn));
    EXPECT_NE(failureOf([] { pieceIndex(Knight, King, Pawn); }), "");
    EXPECT_EQ(colorRangeSize(White, Black), 2);
}

TEST(SquareContents, EqualityAndLookup) {
    EXPECT_NE(Busy(White, Pawn), Busy(Black, Pawn));
    EXPECT_NE(Busy(White, Pawn), Busy(White, Knight));
    EXPECT_EQ(Busy(Black, Queen), Busy(Black, Queen));
    EXPECT_NE(Empty, Busy(White, Pawn));
    EXPECT_EQ(Empty, TabCont{});

    // A black queen on d8 and a white knight on g1, by their planes.
    MyPos p;
    // The side is marked in bpblack, the kind by the three other planes taken together: the queen
    // is in all of them, the knight in bpkkrq alone.
    p.basicPos.bpblack = squareBit(59);
    p.basicPos.bpslide = squareBit(59);
    p.basicPos.bpkkrq = squareBit(59) | squareBit(6);
    p.basicPos.bpdiag = squareBit(59);
    p.occup = squareBit(59) | squareBit(6);
    p.white = squareBit(6);
    EXPECT_EQ(squareContents(p, 59), Busy(Black, Queen));
    EXPECT_EQ(squareContents(p, 6), Busy(White, Knight));
    EXPECT_EQ(squareContents(p, 0), Empty);
}

TEST(FlagWord, SideAndCounter) {
    MyPos p;
    EXPECT_EQ(colorToMove(p), White);
    p.basicPos.bpepcas = blackToMoveBit;
    EXPECT_EQ(colorToMove(p), Black);

    // The counter fills bits 8 to 15, the rank 2 byte, and w has bits on both sides of it to show
    // they survive. Setting 300 (0x12C) replaces the old 0x12 and keeps the low eight bits, 0x2C
    // or 44.
    const Bitboard w = 0x9100000000000091ULL | 0x0000FF0000FF0000ULL;
    const Bitboard set300 = halfMoveSet(300, w | 0x1200);
    EXPECT_EQ(halfMoveCount(set300), 44);
    EXPECT_EQ(set300 & notRank2, w);
    EXPECT_EQ(halfMoveClear(w | 0x3400), w);
    EXPECT_EQ(halfMoveCount(halfMoveInc(w | 0x0500)), 6);
    // Saturates instead of carrying into the en-passant bits.
    EXPECT_EQ(halfMoveInc(w | 0xFF00), w | 0xFF00);

    p.basicPos.bpepcas = 0;
    EXPECT_FALSE(hasRank2Bits(p));
    p.basicPos.bpepcas = halfMoveSet(1, 0);
    EXPECT_TRUE(hasRank2Bits(p));
    p.basicPos.bpepcas = halfMoveSet(99, 0);
    // The limit is reached at exactly 100 half moves, so 99 must still be below it.
    EXPECT_FALSE(halfMoveAtLimit(p));
    p.basicPos.bpepcas = halfMoveSet(100, 0);
    EXPECT_TRUE(halfMoveAtLimit(p));
}

TEST(MoveWord, MakersAndTexts) {
    struct Case {
        Move word;
        Move expected;
        const char* text;
    } cases[] = {
        {makeNormalMove(12, 28), 0x031C, "e2e4"},
        {moveSetTactical(makeNormalMove(12, 28)), 0x4031C, "e2e4"},
        {makePromoMove(Queen, 52, 60), 0xED3C, "e7e8q"},
        {makePromoMove(Knight, 52, 60), 0x2D3C, "e7e8n"},
        {makePromoMove(Bishop, 48, 56), 0x6C38, "a7a8b"},
        {makePromoMove(Rook, 15, 7), 0xA3C7, "h2h1r"},
        {makePromoMove(King, 52, 60), 0x2D3C, "e7e8n"},
        {makeEnPasMove(36, 43, 35), 0x492B, "e5d6"},
        {makeEnPasMove(36, 45, 37), 0xC92D, "e5f6"},
        {castleWhiteShort, 0x8106, "e1g1"},
        {castleWhiteLong, 0x8102, "e1c1"},
        {castleBlackShort, 0x8F3E, "e8g8"},
        {castleBlackLong, 0x8F3A, "e8c8"},
        {makePromoFromChar('r', 0x40D3C), 0xAD3C, "e7e8r"},
    };
    // A word holds the target in bits 0 to 5, the source in bits 6 to 11 and the kind in bits 13
    // to 15. For e2e4, 12 << 6 | 28 is 0x031C. Promotions to knight, bishop, rook and queen are
    // kinds 1, 3, 5 and 7, so e7e8q adds 0xE000 to 0x0D3C.
    for (const auto& c : cases) {
        EXPECT_EQ(c.word, c.expected) << c.text;
        EXPECT_EQ(showMove(c.word), c.text);
    }
    // The tactical bit, 0x40000, takes part in comparison although showMove prints both words as
    // e2e4, so equal texts do not imply equal words.
    EXPECT_NE(Move{0x031C}, Move{0x4031C});
    // The captured pawn stands beside the source square, and the kind tells on which side: kind 2
    // gives 36 - 1 = 35, kind 6 gives 36 + 1 = 37.
    EXPECT_EQ(enPasPawnSquare(0x492B), 35);
    EXPECT_EQ(enPasPawnSquare(0xC92D), 37);
    // File and rank count from 1 and squares from 0: (2 - 1) * 8 + (5 - 1) = 12.
    EXPECT_EQ(squareOfFileRank(5, 2), 12);
    EXPECT_EQ(movePromoPiece(0xED3C), Queen);
    EXPECT_EQ(moveSource(0xED3C), 52);
    EXPECT_EQ(moveTarget(0xED3C), 60);
    // A king letter is refused here, whereas makePromoMove turns King into a knight promotion.
    EXPECT_NE(failureOf([] { makePromoFromChar('k', 0x0D3C); }).find("chToPc"), std::string::npos);
}

TEST(MoveWord, KindTestsOverAllEightKinds) {
    for (Move kind = 0; kind < 8; ++kind) {
        // The base word has no kind bits of its own, so the shift sets the kind exactly. Every odd
        // kind is a promotion; en passant takes two kinds, one for each side the captured pawn can
        // stand on.
        const Move m = 0x031C | (kind << 13);
        EXPECT_EQ(moveIsCastle(m), kind == 4) << kind;
        EXPECT_EQ(moveIsNormal(m), kind == 0) << kind;
        EXPECT_EQ(moveIsEnPas(m), kind == 2 || kind == 6) << kind;
        EXPECT_EQ(moveIsPromo(m), (kind & 1) == 1) << kind;
    }
    EXPECT_TRUE(moveIsTactical(0x4031C));
    EXPECT_FALSE(moveIsTactical(0x031C));
}

TEST(MoveWord, Lists) {
    EXPECT_EQ(showMoveList({}), "[]");
    EXPECT_EQ(showMoveList({0x031C}), "[e2e4]");
    EXPECT_EQ(showMoveList({0x031C, makeNormalMove(52, 36)}, " rest"), "[e2e4,e7e5] rest");
}

namespace {

// A position with the given pieces, placed by their planes.
struct Placed {
    Square sq;
    Color c;
    Piece p;
};

// Fills only the planes of basicPos and the flag word. The occupancy and the boards by side or
// piece keep their defaults, so a test of code that reads those has to set them itself.
MyPos placeAll(std::initializer_list<Placed> pieces, Bitboard flags) {
    MyPos pos;
    for (const auto& x : pieces) {
        const Bitboard b = squareBit(x.sq);
        if (x.c == Black) pos.basicPos.bpblack |= b;
        if (pcSlide(x.p)) pos.basicPos.bpslide |= b;
        if (pcKkrq(x.p)) pos.basicPos.bpkkrq |= b;
        if (pcDiag(x.p)) pos.basicPos.bpdiag |= b;
    }
    pos.basicPos.bpepcas = flags;
    return pos;
}

}  // namespace

TEST(MoveWord, CompletionOfPlainWords) {
    const MyPos wKing = placeAll({{4, White, King}, {7, White, Rook}}, 0);
    const MyPos bKing = placeAll({{60, Black, King}, {56, Black, Rook}}, blackToMoveBit);
    const MyPos wRook = placeAll({{0, White, Rook}}, 0);
    EXPECT_EQ(specialMoveOr(0x0106, wKing), 0x8106u);
    EXPECT_EQ(specialMoveOr(0x0F3A, bKing), 0x8F3Au);
    // A king's one-square step and a rook's move over two squares both stay plain: castling needs
    // the king on its home square and the castling target.
    EXPECT_EQ(specialMoveOr(makeNormalMove(4, 5), wKing), makeNormalMove(4, 5));
    EXPECT_EQ(specialMoveOr(makeNormalMove(0, 2), wRook), makeNormalMove(0, 2));
    EXPECT_EQ(specialMoveOr(0xED3C, wKing), 0xED3Cu);  // kind bits set: unchanged

    const Bitboard d6 = squareBit(43), e3 = squareBit(20), c3 = squareBit(18);
    const MyPos wPawn = placeAll({{36, White, Pawn}, {35, Black, Pawn}}, d6);
    const MyPos bPawn = placeAll({{27, Black, Pawn}, {28, White, Pawn}}, blackToMoveBit | e3);
    const MyPos bPawn2 = placeAll({{27, Black, Pawn}, {26, White, Pawn}}, blackToMoveBit | c3);
    // The pawn's target equals the en-passant square in the flags, so the kind is filled in from
    // the side of the captured pawn: 35 is 36 - 1, hence kind 2 and 0x4000 added. With no such
    // square in the flags, as in the last check, the word stays as it is.
    EXPECT_EQ(specialMoveOr2(0x092B, wPawn), 0x492Bu);
    EXPECT_EQ(specialMoveOr2(0x06D4, bPawn), 0xC6D4u);
    EXPECT_EQ(specialMoveOr2(0x06D2, bPawn2), 0x46D2u);
    EXPECT_EQ(specialMoveOr2(0x092B, placeAll({{36, White, Pawn}}, 0)), 0x092Bu);
}

TEST(Render, EnumsAndSquareContents) {
    std::string out;
    // Precedence 11 is that of a constructor argument: a value with fields gets parentheses, a
    // bare name such as Empty does not.
    renderPrec(out, Busy(Black, Queen), 11);
    EXPECT_EQ(out, "(Busy Black Queen)");
    EXPECT_EQ(render(Busy(Black, Queen)), "Busy Black Queen");
    out.clear();
    renderPrec(out, Empty, 11);
    EXPECT_EQ(out, "Empty");
    EXPECT_EQ(renderList(std::vector<Color>{White, Black}), "[White,Black]");
    EXPECT_EQ(renderList(std::vector<Color>{}), "[]");
    EXPECT_EQ(render(King), "King");
}

TEST(Render, ScalarsByPrecedence) {
    struct Case {
        int32_t v;
        int prec;
        const char* text;
    } cases[] = {{-3, 0, "-3"}, {-3, 6, "-3"}, {-3, 7, "(-3)"}, {-3, 11, "(-3)"}, {5, 11, "5"}};
    // A negative number is wrapped from precedence 7 up, a positive one not even at 11.
    for (const auto& c : cases) {
        std::string out;
        renderPrec(out, c.v, c.prec);
        EXPECT_EQ(out, c.text);
    }
    EXPECT_EQ(render(~uint64_t{0}), "18446744073709551615");
    EXPECT_EQ(render(true), "True");
}

TEST(Render, BitPlanes) {
    const std::string zero = "BPos {bpblack = 0, bpslide = 0, bpkkrq = 0, bpdiag = 0, bpepcas = 0}";
    EXPECT_EQ(render(BPos{}), zero);
    std::string p10, p11;
    renderPrec(p10, BPos{}, 10);
    renderPrec(p11, BPos{}, 11);
    EXPECT_EQ(p10, zero);
    EXPECT_EQ(p11, "(" + zero + ")");
}

TEST(Render, PositionRecord) {
    const std::string empty =
        "MyPos {basicPos = BPos {bpblack = 0, bpslide = 0, bpkkrq = 0, bpdiag = 0, bpepcas = 0}, zobkey = 0, "
        "mater = 0, white = 0, occup = 0, kings = 0, pawns = 0, queens = 0, rooks = 0, bishops = 0, knights = 0, "
        "whAttacs = 0, blAttacs = 0, check = 0, whPAttacs = 0, whNAttacs = 0, whBAttacs = 0, whRAttacs = 0, "
        "whQAttacs = 0, whKAttacs = 0, blPAttacs = 0, blNAttacs = 0, blBAttacs = 0, blRAttacs = 0, blQAttacs = 0, "
        "blKAttacs = 0, pinned = 0, wpindirs = [], bpindirs = [], staticScore = 0, staticFeats = [], "
        "realMove = False}";
    EXPECT_EQ(render(emptyPos), empty);
    std::string paren;
    renderPrec(paren, emptyPos, 11);
    EXPECT_EQ(paren, "(" + empty + ")");

    MyPos p;
    p.mater = -325;
    p.wpindirs.push({3, 0x18});
    p.wpindirs.push({63, ~uint64_t{0}});
    FeatList feats;
    // The size decides how many features are printed, so it must match the entries filled in
    // below.
    feats.size = 2;
    feats.v[0] = -1;
    feats.v[1] = 7;
    p.setStatic(-8, feats);
    p.realMove = true;
    const std::string text = render(p);
    EXPECT_NE(text.find("mater = -325,"), std::string::npos);
    EXPECT_NE(text.find("staticScore = -8,"), std::string::npos);
    EXPECT_NE(text.find("wpindirs = [(3,24),(63,18446744073709551615)], bpindirs = []"), std::string::npos);
    EXPECT_NE(text.find("staticFeats = [-1,7], realMove = True}"), std::string::npos);

    EXPECT_EQ(renderList(std::vector<MyPos>{emptyPos, emptyPos}), "[" + empty + "," + empty + "]");
}

TEST(Render, RealNumbers) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {-0.5, "-0.5"},
        {5.0e-2, "5.0e-2"},
        {2.0e7, "2.0e7"},
        {9999999.0, "9999999.0"},
        {1.0e7, "1.0e7"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {0.30000000000000004, "0.30000000000000004"},
        {123.25, "123.25"},
        {1.2345e-3, "1.2345e-3"},
        {0.09999999999999999, "9.999999999999999e-2"},
        {1e100, "1.0e100"},
        {5e-324, "5.0e-324"},
    };
    // Magnitudes from 0.1 up to but not including 10^7 print in plain decimals, others with an
    // exponent, and zero keeps its sign. The digits are the fewest that read back to the same
    // double, hence the seventeen of 0.30000000000000004.
    for (const auto& c : cases) EXPECT_EQ(showReal(c.v), c.text) << c.text;
}

TEST(PositionRecord, EmptyPosition) {
    EXPECT_EQ(colorToMove(emptyPos), White);
    EXPECT_EQ(emptyPos.basicPos.bpepcas & castleBitsAll, 0u);
    EXPECT_EQ(emptyPos.occup, 0u);
    EXPECT_EQ(emptyPos.staticScore(), 0);
    EXPECT_TRUE(emptyPos.staticFeats().empty());
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(squareContents(emptyPos, s), Empty);
}

namespace {

// A counting double of the static evaluation: the position's material as the
// score, one feature holding the run's number.
struct EvalCounter {
    int runs = 0;
    // The argument arrives as a pointer to const, but call() passes a counter that is not const,
    // so casting that away and counting is allowed.
    static int32_t eval(const MyPos& p, const void* arg, FeatList& feats) {
        auto* self = static_cast<EvalCounter*>(const_cast<void*>(arg));
        ++self->runs;
        feats = FeatList{1, {self->runs}};
        return p.mater;
    }
    // The deferred call holds a bare pointer to this counter, which must therefore outlive every
    // position that may still run it.
    DeferredEval call() { return {eval, this}; }
};

}  // namespace

TEST(PositionRecord, DeferredEvaluationRunsAtTheFirstReadOnly) {
    EvalCounter counter;
    MyPos p;
    p.mater = 325;
    p.deferStatic(counter.call());
    {
        // Copied, compared field by field except the evaluation, dropped: never run.
        const MyPos copy = p;
        // Comparing whole positions would read the evaluation and trigger the run, so a single
        // field is compared.
        EXPECT_EQ(copy.mater, p.mater);
        EXPECT_TRUE(copy.staticPending());
    }
    EXPECT_EQ(counter.runs, 0);

    // The score, then the features, then both again: one run serves them all.
    EXPECT_EQ(p.staticScore(), 325);
    EXPECT_FALSE(p.staticPending());
    EXPECT_EQ(p.staticFeats(), (FeatList{1, {1}}));
    EXPECT_EQ(p.staticScore(), 325);
    EXPECT_EQ(counter.runs, 1);

    // The features first on a new deferred call, and equality, which reads both.
    MyPos q = p;
    q.deferStatic(counter.call());
    EXPECT_EQ(q.staticFeats(), (FeatList{1, {2}}));
    EXPECT_EQ(q.staticScore(), 325);
    EXPECT_EQ(counter.runs, 2);
    MyPos r = p;
    r.deferStatic(counter.call());
    // r differs from p only in its feature, 3 against 1, as both score 325; the comparison has to
    // run the pending call to find out.
    EXPECT_FALSE(r == p);  // the run gives feature 3
    EXPECT_EQ(counter.runs, 3);
    EXPECT_FALSE(r.staticPending());

    // Plain values end a deferred call unrun.
    q.deferStatic(counter.call());
    q.setStatic(-8, FeatList{});
    EXPECT_EQ(q.staticScore(), -8);
    EXPECT_EQ(counter.runs, 3);
}
