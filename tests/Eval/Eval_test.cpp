#include "Eval/Eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Mirror.h"
#include "support/SlowBoard.h"
#include "support/SlowMoves.h"

namespace zandrel {
namespace {

using testing::mirrorFen;
using testing::mirrorPos;

MyPos fenPos(std::string_view fen) { return updatePos(posFromFen(fen)); }

std::vector<int32_t> featuresOf(const MyPos& p) {
    FeatList f;
    evalFeatures(p, f);
    return f.toVector();
}

const EvalState& defaults() {
    static const EvalState es = defaultEvalState(engineParamTable);
    return es;
}

// ---------------------------------------------------------------------------
// Tables and items

TEST(EvalTables, EngineTableRowsAndItemsInOrder) {
    const char* names[] = {"materialDiff",   "bishopPair",     "redundanceRook", "nrCorrection",  "rookPawn",
                           "kingSafe",       "kingOpenOwn",    "kingOpenAdv",    "kingCenter",    "lastLinePenalty",
                           "mobilityKnight", "mobilityBishop", "mobilityRook",   "mobilityQueen", "centerAttacs",
                           "passPawnBonus",  "passPawn4",      "passPawn5",      "passPawn6",     "passPawn7"};
    const double defs[] = {8, 320, -104, 0, -64, 4, -20, 20, -120, 8, 72, 72, 48, 3, 72, 104, 424, 520, 1132, 1920};
    ASSERT_EQ(engineParamTable.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(engineParamTable[i].name, names[i]);
        EXPECT_EQ(tuningParamTable[i].name, names[i]);
        EXPECT_EQ(engineParamTable[i].defVal, defs[i]) << names[i];
    }
    EXPECT_EQ(evalItemPar(engineParamTable, evalItems[5]).size(), 2u);
    EXPECT_EQ(evalItemPar(engineParamTable, evalItems[5])[1].name, "kingOpenAdv");
    EXPECT_EQ(evalItemPar(tuningParamTable, evalItems[10])[4].defVal, 374);
    EXPECT_EQ(evalItems[10].name, "PassPawns");
}

TEST(EvalTables, PawnSpansCoverTheFilesAhead) {
    for (Square s = 0; s < 64; ++s) {
        Bitboard up = 0, down = 0;
        for (Square t = 0; t < 64; ++t) {
            if (std::abs(t % 8 - s % 8) > 1) continue;
            if (t / 8 > s / 8) up |= squareBit(t);
            if (t / 8 < s / 8) down |= squareBit(t);
        }
        EXPECT_EQ(whiteSpan[s], up) << s;
        EXPECT_EQ(blackSpan[s], down) << s;
    }
    EXPECT_EQ(whiteSpan[55], squareBit(62) | squareBit(63));  // h7: g8, h8
}

// ---------------------------------------------------------------------------
// Item features: (position, first feature, expected features from there).
// Values worked out by hand from the item formulas.

struct FeatCase {
    const char* what;
    const char* fen;
    int first;
    std::vector<int32_t> expected;
};

const FeatCase featCases[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, std::vector<int32_t>(20, 0)},
    {"bishop pair on both colours against two light bishops",
     "2b1k3/8/4b3/8/8/8/8/2B1KB2 w - - 0 1",
     FBishopPair,
     {1, 0}},
    {"two bishops on dark squares are no pair", "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", FBishopPair, {0, 0}},
    {"lone rook on a1 does not count", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", FRedundanceRook, {0}},
    {"lone rook on b1 counts", "4k3/8/8/8/8/8/8/1R2K3 w - - 0 1", FRedundanceRook, {1}},
    {"two rooks count once", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1", FRedundanceRook, {1}},
    {"black rook on a8 counts", "r3k3/8/8/8/8/8/8/4K3 w - - 0 1", FRedundanceRook, {-1}},
    {"knights gain with pawns, rooks lose", "rn2k1nr/ppppp3/8/8/8/8/PPPPPPPP/1N2K1N1 w - - 0 1", FNrCorrection, {36}},
    {"rook pawns", "4k3/7p/8/8/8/7P/P7/4K3 w - - 0 1", FRookPawn, {1}},
    {"squares next to the black king under fire", "7k/8/8/8/8/8/8/K5R1 w - - 0 1", FKingSafe, {4}},
    {"rook lines from g1 stop at the pawn", "r6k/8/8/8/8/8/5PPP/6K1 w - - 0 1", FKingOpenOwn, {7, 0}},
    {"bishops count before the queen", "2b2b1k/8/8/8/3K4/8/8/q7 w - - 0 1", FKingOpenOwn, {26, 0}},
    {"a lone queen counts both kinds of line", "7k/8/8/8/3K4/8/8/q7 w - - 0 1", FKingOpenOwn, {27, 0}},
    {"black king open to the white rook", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", FKingOpenOwn, {0, 7}},
    {"centre king without enemy heavy pieces", "6k1/8/8/8/8/8/8/4K3 w - - 0 1", FKingCenter, {-1}},
    {"centre king against rook and queen", "r2q2k1/8/8/8/8/8/8/1R2K3 w - - 0 1", FKingCenter, {2}},
    {"back-rank minor pieces and queens", "r3k1n1/8/8/8/8/8/8/1N1QK3 w - - 0 1", FLastLinePenalty, {-1}},
    {"knight avoids pawn attacks", "4k3/8/8/8/1p6/8/8/1N2K3 w - - 0 1", FMobilityKnight, {1, 0, 0, 0}},
    {"rook avoids bishop attacks", "7k/8/8/8/8/1b6/8/R6K w - - 0 1", FMobilityKnight, {0, -9, 10, 0}},
    {"queen avoids rook attacks", "1r5k/8/8/8/8/8/8/Q6K w - - 0 1", FMobilityKnight, {0, 0, -13, 16}},
    {"knight on the centre", "4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", FCenterAttacs, {2}},
    {"no passed pawn", "4k3/3p1p2/8/4P3/8/8/8/4K3 w - - 0 1", FPassPawnBonus, {0, 0, 0, 0, 0}},
    {"three passed pawns", "4k3/p6p/8/4P3/8/8/8/4K3 w - - 0 1", FPassPawnBonus, {-1, 0, 1, 0, 0}},
    {"doubled passed pawns", "4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 1", FPassPawnBonus, {2, 1, 1, 0, 0}},
    {"black pawn on its seventh rank", "4k3/8/8/8/8/8/1p6/4K3 w - - 0 1", FPassPawnBonus, {-1, 0, 0, 0, -1}},
    {"white sixth and seventh ranks", "4k3/1P6/3P4/8/8/8/8/4K3 w - - 0 1", FPassPawnBonus, {2, 0, 0, 1, 1}},
    {"black sixth rank", "4k3/8/8/8/8/2p5/8/4K3 w - - 0 1", FPassPawnBonus, {-1, 0, 0, -1, 0}},
    {"own pieces do not stop a passed pawn", "4k3/4n3/4N3/4P3/8/8/8/4K3 w - - 0 1", FPassPawnBonus, {1, 0, 1, 0, 0}},
    {"kingless position has no exposure", "r7/8/8/8/8/8/P7/8 w - - 0 1", FKingOpenOwn, {0, 0}},
};

TEST(EvalItems, FeaturesOfHandWorkedPositions) {
    for (const FeatCase& c : featCases) {
        const std::vector<int32_t> all = featuresOf(fenPos(c.fen));
        ASSERT_EQ(all.size(), 20u);
        const std::vector<int32_t> got(all.begin() + c.first, all.begin() + c.first + c.expected.size());
        EXPECT_EQ(got, c.expected) << c.what << ": " << c.fen;
    }
}

// ---------------------------------------------------------------------------
// Properties over positions from random games and random placements.

// The passed pawns by the walk over each pawn's span.
PassedPawns passedBySpans(const MyPos& p) {
    const Bitboard wp = p.pawns & p.white, bp = p.pawns & p.basicPos.bpblack;
    PassedPawns out{0, 0};
    for (Bitboard b = wp; b;) {
        const Square s = popLsb(b);
        if (!(whiteSpan[s] & bp)) out.white |= squareBit(s);
    }
    for (Bitboard b = bp; b;) {
        const Square s = popLsb(b);
        if (!(blackSpan[s] & wp)) out.black |= squareBit(s);
    }
    return out;
}

// Mirroring negates every feature, except the two king exposures, which
// change places, and the rook flag when a rook stands on a1 or a8 (it reads
// the set's value, which is not symmetric).
void expectMirrored(const MyPos& p) {
    const std::vector<int32_t> f = featuresOf(p), g = featuresOf(mirrorPos(p));
    const bool rookQuirk = (p.rooks & (squareBit(0) | squareBit(56))) != 0;
    for (int i = 0; i < 20; ++i) {
        if (i == FRedundanceRook && rookQuirk) continue;
        const int32_t want = i == FKingOpenOwn ? f[FKingOpenAdv] : i == FKingOpenAdv ? f[FKingOpenOwn] : -f[i];
        ASSERT_EQ(g[i], want) << "feature " << i << " of\n" << render(p);
    }
}

// The positions of the random games carry no material balance; it is taken
// from the pieces here.
MyPos withTotals(MyPos p) {
    const CA totals = keyAndMaterialFromScratch(p);
    p.zobkey = totals.key;
    p.mater = totals.mater;
    return p;
}

void checkPosition(const MyPos& game) {
    const MyPos p = withTotals(game);
    expectMirrored(p);

    // The items called one by one through the list give the same vector.
    FeatList byItems;
    for (const EvalItem& item : evalItems) item.feat(p, byItems.v.data() + item.firstParam);
    byItems.size = numFeatures;
    FeatList direct;
    evalFeatures(p, direct);
    ASSERT_EQ(byItems, direct);

    const PassedPawns fill = passedPawns(p.pawns & p.white, p.pawns & p.basicPos.bpblack);
    const PassedPawns walk = passedBySpans(p);
    ASSERT_EQ(fill.white, walk.white);
    ASSERT_EQ(fill.black, walk.black);

    // The score of the mirror is the negated score, up to the floor of the
    // shift and the rounding (the default king weights are opposite). Two
    // minor pieces against a bare king drive it to the corners of the
    // bishops' colour: the dark corners whenever a bishop stands on a dark
    // square, the light ones otherwise, so that without bishops or with
    // bishops on both colours a board and its mirror take the same corners.
    const bool oneBishopColour = !(p.bishops & darkSquares) != !(p.bishops & lightSquares);
    const bool cornerQuirk = !p.pawns && popCount(p.knights | p.bishops) == 2 && !oneBishopColour;
    if (!(p.rooks & (squareBit(0) | squareBit(56))) && !cornerQuirk) {
        FeatList f;
        const int32_t s = posEval(p, White, defaults(), f);
        const int32_t t = posEval(mirrorPos(p), White, defaults(), f);
        ASSERT_LE(std::abs(s + t), 4) << render(p);
        ASSERT_EQ(posEval(p, Black, defaults(), f), -s);
    }
}

TEST(EvalProperties, RandomGamePositions) {
    int n = 0;
    testing::forRandomGamePositions(20240611, 3000, [&](const MyPos& p) {
        checkPosition(p);
        ++n;
    });
    EXPECT_EQ(n, 3000);
}

// evalFeatures reads the pawn items from a table of recent pawn structures;
// the items called one by one compute them afresh.
FeatList featuresByItems(const MyPos& p) {
    FeatList f;
    for (const EvalItem& item : evalItems) item.feat(p, f.v.data() + item.firstParam);
    f.size = numFeatures;
    return f;
}

// Every read of the table gives the items' features: on the first sight of
// a structure, on structures seen again (the plies of a game share most of
// theirs), and after far more structures than the table holds have replaced
// its entries; in a second thread, which has a table of its own, too.
TEST(EvalProperties, PawnTableGivesTheItemsFeatures) {
    std::vector<MyPos> positions;
    testing::forRandomGamePositions(515, 8000, [&](const MyPos& p) { positions.push_back(withTotals(p)); });
    // Moves that change the pawns the most: en passant, a promotion taking
    // a piece, a capture by a pawn, and castling, which leaves them.
    struct Made {
        const char* fen;
        Square epSquare;
        Move move;
    };
    const Made made[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 3 1", 43, 0x492B},
        {"r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1", -1, 0xEC78},
        {"4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", -1, makeNormalMove(20, 27)},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", -1, 0x8106},
    };
    for (const Made& m : made) {
        MyPos p = fenPos(m.fen);
        if (m.epSquare >= 0) p.basicPos.bpepcas |= squareBit(m.epSquare);
        positions.push_back(withTotals(p));
        positions.push_back(withTotals(doFromToMove(m.move, p)));
    }
    auto checkAll = [&positions] {
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < positions.size(); ++i) {
                const MyPos& p = positions[round == 1 ? positions.size() - 1 - i : i];
                FeatList direct;
                evalFeatures(p, direct);
                ASSERT_EQ(direct, featuresByItems(p)) << "round " << round << "\n" << render(p);
            }
    };
    checkAll();
    std::thread other(checkAll);
    other.join();
}

TEST(EvalProperties, RandomPlacements) {
    std::mt19937_64 rng(77);
    for (int i = 0; i < 3000; ++i) checkPosition(testing::randomPosition(rng, 1 + i % 15));
}

TEST(EvalProperties, MirrorHelperAgreesWithMirroredFen) {
    for (const char* fen :
         {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 7 1",
          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - - 0 1", "rnbqkb1r/ppppp1pp/7n/4Pp2/8/8/PPPP1PPP/RNBQKBNR w Kq f6 0 3"}) {
        const MyPos a = mirrorPos(fenPos(fen)), b = fenPos(mirrorFen(fen));
        EXPECT_EQ(a.basicPos, b.basicPos) << fen;
        EXPECT_EQ(a.mater, b.mater) << fen;
        EXPECT_EQ(mirrorFen(mirrorFen(fen)), fen);
    }
}

// ---------------------------------------------------------------------------
// Score

TEST(EvalScore, FinalScoreRoundsAndLimits) {
    // clang-format off
    const struct {
        int32_t raw, white;
    } cases[] = {{2, 4},          {1, 0},          {-1, 0},          {-2, 0},         {-3, -4},
                 {6, 8},          {0, 0},          {19743, 19744},   {19745, 19744},  {19746, 19744},
                 {50000, 19744},  {-19745, -19744}, {-19746, -19744}, {-50000, -19744}, {INT32_MAX, 19744},
                 {INT32_MIN, -19744}};
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(finalScore(c.raw, White), c.white) << c.raw;
        EXPECT_EQ(finalScore(c.raw, Black), -c.white) << c.raw;
    }
}

TEST(EvalScore, WeightedSumShiftsAsAFloor) {
    // Only the material weight, 1: the sum is the material balance.
    const EvalState materialOnly{{1.0}, {1}};
    FeatList f;
    EXPECT_EQ(weightedScore(fenPos("4k1n1/8/8/8/8/8/8/4K3 w - - 0 1"), materialOnly, f), -41);  // -325 / 8
    EXPECT_EQ(f.size, 20);
    EXPECT_EQ(weightedScore(fenPos("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1"), materialOnly, f), 40);
    EXPECT_EQ(weightedScore(fenPos("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1"), EvalState{}, f), 0);
}

TEST(EvalScore, StartPositionScoresZero) {
    FeatList f;
    EXPECT_EQ(posEval(fenPos(startFenText), White, defaults(), f), 0);
    EXPECT_EQ(f.toVector(), std::vector<int32_t>(20, 0));
}

// Positions without pawns: (position, colour, expected score). The expected
// values follow the pawnless rules by hand, e.g. king and rook against a
// cornered king two squares from the other: 500 + (200 + 6*6 - 2*2).
TEST(EvalScore, PawnlessRules) {
    const struct {
        const char* what;
        const char* fen;
        Color side;
        int32_t score;
    } cases[] = {
        {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", White, 0},
        {"king and bishop", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", White, 0},
        {"king and knight for Black", "4k1n1/8/8/8/8/8/8/4K3 w - - 0 1", White, 0},
        {"king and two knights", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", Black, 0},
        {"rook, black king cornered", "7k/5K2/8/8/8/8/8/R7 w - - 0 1", White, 732},
        {"rook, seen by Black", "7k/5K2/8/8/8/8/8/R7 b - - 0 1", Black, -732},
        {"black rook, white king cornered", "r7/8/8/8/8/8/2k5/K7 w - - 0 1", White, -732},
        {"bishop and knight, light bishop: a8 and h1", "8/8/8/4k3/2K5/3B4/8/1N6 w - - 0 1", White, 864},
        {"bishop and knight, dark bishop: a1 and h8", "8/8/8/4k3/2K5/4B3/8/1N6 w - - 0 1", White, 856},
        {"two bishops: centre distance", "8/8/8/4k3/2K5/3BB3/8/8 w - - 0 1", White, 848},
        {"two minors beside a rook take the corner rule", "8/8/8/4k3/2K5/3B4/R7/1N6 w - - 0 1", White, 1364},
        {"queen: centre distance", "8/8/8/4k3/2K5/8/8/Q7 w - - 0 1", White, 1172},
        {"empty board", "8/8/8/8/8/8/8/8 w - - 0 1", White, 0},
    };
    for (const auto& c : cases) {
        FeatList f;
        EXPECT_EQ(posEval(fenPos(c.fen), c.side, defaults(), f), c.score) << c.what;
        EXPECT_EQ(f, zeroFeatures) << c.what;
    }
}

// Pawnless positions that keep their weighted sum, with zero features.
TEST(EvalScore, PawnlessWeightedSum) {
    for (const char* fen : {"4k1n1/8/8/8/8/8/8/R3K3 w - - 0 1",  // neither side bare
                            "8/8/8/4k3/2K5/8/8/NNN5 w - - 0 1",  // three minor pieces
                            "8/8/8/8/8/8/8/R3K3 w - - 0 1"}) {   // no black king to measure
        const MyPos p = fenPos(fen);
        FeatList real, f;
        const int32_t raw = weightedScore(p, defaults(), real);
        ASSERT_NE(raw, 0) << fen;
        EXPECT_EQ(posEval(p, White, defaults(), f), finalScore(raw, White)) << fen;
        EXPECT_EQ(f, zeroFeatures) << fen;
    }
}

// One side without pawns: a lone minor piece or two knights ahead is a draw.
TEST(EvalScore, PawnlessSideDraw) {
    const struct {
        const char* what;
        const char* fen;
        bool draw;
    } cases[] = {
        {"white knight against a pawn", "4k3/p7/8/8/8/8/8/1N2K3 w - - 0 1", true},
        {"black knight against a pawn", "1n2k3/8/8/8/8/8/P7/4K3 w - - 0 1", true},
        {"two knights against a pawn", "4k3/p7/8/8/8/8/8/1N2KN2 w - - 0 1", true},
        {"knight behind against rook and pawn", "r3k3/p7/8/8/8/8/8/1N2K3 w - - 0 1", false},
        {"knight and bishop against a pawn", "4k3/p7/8/8/8/8/8/1NB1K3 w - - 0 1", false},
        {"rook against a pawn", "4k3/p7/8/8/8/8/8/1R2K3 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        const MyPos p = fenPos(c.fen);
        FeatList real, f;
        const int32_t raw = weightedScore(p, defaults(), real);
        for (Color side : {White, Black}) {
            const int32_t s = posEval(p, side, defaults(), f);
            if (c.draw) {
                EXPECT_EQ(s, 0) << c.what;
                EXPECT_EQ(f, zeroFeatures) << c.what;
            } else {
                EXPECT_EQ(s, finalScore(raw, side)) << c.what;
                EXPECT_EQ(f, real) << c.what;
                EXPECT_NE(s, 0) << c.what;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Evaluation state

TEST(EvalState, DefaultsOfBothTables) {
    const EvalState e = defaultEvalState(engineParamTable);
    const EvalState t = defaultEvalState(tuningParamTable);
    ASSERT_EQ(e.esDParams.size(), 20u);
    ASSERT_EQ(e.esIParams.size(), 20u);
    ASSERT_EQ(t.esIParams.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(e.esDParams[i], engineParamTable[i].defVal);
        EXPECT_EQ(e.esIParams[i], static_cast<int32_t>(engineParamTable[i].defVal));
        EXPECT_EQ(t.esDParams[i], tuningParamTable[i].defVal);
    }
}

TEST(EvalState, SettingsAreAppliedLimitedAndRounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<ParamSetting> settings;
        int index;
        double d;
        int32_t i;
    } cases[] = {
        {{{"KingSafe", 7.0, "7"}}, FKingSafe, 4, 4},  // names are case-sensitive
        {{{"kingSafe", 3.0, "3"}, {"kingSafe", 12.0, "12"}}, FKingSafe, 12, 12},
        {{{"kingSafe", 25.0, "25"}}, FKingSafe, 20, 20},
        {{{"kingSafe", -3.0, "-3"}}, FKingSafe, 0, 0},
        {{{"passPawn5", 500.0, "500"}}, FPassPawn5, 520, 520},
        {{{"materialDiff", 5.0, "5"}}, FMaterialDiff, 8, 8},
        {{{"bishopPair", 250.5, "250.5"}}, FBishopPair, 250.5, 250},
        {{{"bishopPair", 251.5, "251.5"}}, FBishopPair, 251.5, 252},
        {{{"redundanceRook", -104.5, "-104.5"}}, FRedundanceRook, -104.5, -104},
        {{{"redundanceRook", -103.5, "-103.5"}}, FRedundanceRook, -103.5, -104},
        {{{"redundanceRook", -103.7, "-103.7"}}, FRedundanceRook, -103.7, -104},
        {{{"kingSafe", nan, "NaN"}}, FKingSafe, 0, 0},
        {{{"kingSafe", inf, "Infinity"}}, FKingSafe, 20, 20},
        {{{"kingSafe", -inf, "-Infinity"}}, FKingSafe, 0, 0},
        {{{"kingSafe", std::nullopt, "abc"}, {"kingSafe", 9.0, "9"}}, FKingSafe, 9, 9},
        {{{"noSuchParam", std::nullopt, "abc"}}, FKingSafe, 4, 4},
    };
    for (const auto& c : cases) {
        const EvalState es = makeEvalParams(engineParamTable, c.settings);
        ASSERT_EQ(es.esDParams.size(), 20u);
        ASSERT_EQ(es.esIParams.size(), 20u);
        EXPECT_EQ(es.esDParams[c.index], c.d) << c.settings.front().name << " = " << c.settings.back().text;
        EXPECT_EQ(es.esIParams[c.index], c.i) << c.settings.front().name << " = " << c.settings.back().text;
    }
}

TEST(EvalState, LastSettingWithoutValueIsAnError) {
    const std::vector<ParamSetting> bad = {{"kingSafe", 9.0, "9"}, {"kingSafe", std::nullopt, "abc"}};
    try {
        makeEvalParams(engineParamTable, bad);
        FAIL() << "no error";
    } catch (const EvalParamError& e) {
        EXPECT_STREQ(e.what(), "invalid value for kingSafe: abc");
    }
    const std::vector<ParamSetting> missing = {{"passPawn7", std::nullopt, ""}};
    EXPECT_THROW(makeEvalParams(tuningParamTable, missing), EvalParamError);
}

TEST(EvalState, RoundHalfEven) {
    const struct {
        double v;
        int32_t r;
    } cases[] = {
        {0.5, 0},          {1.5, 2},    {2.5, 2},     {-0.5, 0},   {-1.5, -2}, {-2.5, -2}, {0.49999999999999994, 0},
        {2.5000000001, 3}, {-7.25, -7}, {2300, 2300}, {-200, -200}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.r) << c.v;
}

TEST(EvalState, ClampStopsAtTheShorterSequence) {
    const std::vector<double> values = {100, 1000, 5};
    EXPECT_EQ(clampParams(engineParamTable, values), (std::vector<double>{8, 400, 0}));
    EXPECT_EQ(clampParam(8, 8, std::numeric_limits<double>::quiet_NaN()), 8);
    EXPECT_EQ(clampParam(3, 1, 2), 3);  // crossed limits give the lower one
}

}  // namespace
}  // namespace zandrel
