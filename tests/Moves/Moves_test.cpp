/*
 * Checks attack lookups and pawn push lists against slower or simpler ways of getting the same
 * answer, and pins some results as literal bitboards. Squares run from 0 to 63, rank by rank from
 * a1, and bit s of a bitboard stands for square s. Sliding lookups are compared with a walk along
 * the rays, and push lists with a rule that handles one pawn at a time. The magic tables are a
 * shared store, so the tests that read it directly force its build first, once from two threads
 * together.
 */
#include "Moves/Moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "Moves/SlowAttacks.h"

using namespace zandrel;
using zandrel::testing::forEachSubset;
using zandrel::testing::slowSlidingAttacks;
using zandrel::testing::squaresWhere;

namespace {

std::vector<SquarePair> pairsOf(const PushList& l) { return {l.begin(), l.end()}; }

// Sources rise by one, so comparing with this also fixes the order of a list. For example,
// pairsFrom(8, 16, 8) runs from {8, 24} to {15, 31}.
std::vector<SquarePair> pairsFrom(Square firstSrc, Square delta, int n) {
    std::vector<SquarePair> out;
    for (int i = 0; i < n; ++i) out.push_back({firstSrc + i, firstSrc + i + delta});
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pawn tables and step lookups

TEST(PawnAttacks, TablesFollowTheGeometricRule) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(whitePawnAttacks[s], squaresWhere(s, [](int df, int dr) { return dr == 1 && std::abs(df) == 1; }));
        EXPECT_EQ(blackPawnAttacks[s], squaresWhere(s, [](int df, int dr) { return dr == -1 && std::abs(df) == 1; }));
        EXPECT_EQ(pawnAttacksAt(White, s), whitePawnAttacks[s]);
        EXPECT_EQ(pawnAttacksAt(Black, s), blackPawnAttacks[s]);
        EXPECT_EQ(kingAttacksAt(s), kingAttacks[s]);
        EXPECT_EQ(knightAttacksAt(s), knightAttacks[s]);
        // A pawn on the last rank attacks nothing, one on an edge file has one target, and others
        // have two. Black reuses the number through 63 - s, which turns the board half round: s =
        // 56 gives square 7, on Black's last rank, and edge files stay edge files.
        const int expected = s / 8 == 7 ? 0 : (s % 8 == 0 || s % 8 == 7) ? 1 : 2;
        EXPECT_EQ(popCount(whitePawnAttacks[s]), expected);
        EXPECT_EQ(popCount(blackPawnAttacks[63 - s]), expected);
    }
    // Edge squares catch wrapping between files: from 8 only bit 17 may be set, since 8 + 7 = 15
    // lies on the far side of the board.
    EXPECT_EQ(whitePawnAttacks[8], 0x20000u);
    EXPECT_EQ(whitePawnAttacks[15], 0x400000u);
    EXPECT_EQ(whitePawnAttacks[1], 0x500u);
    EXPECT_EQ(blackPawnAttacks[48], 0x20000000000ULL);
    EXPECT_EQ(blackPawnAttacks[57], 0x5000000000000ULL);
    EXPECT_EQ(blackPawnAttacks[27], 0x140000u);
}

TEST(PawnAttacks, ShiftPatternReproducesTheTables) {
    std::array<Bitboard, 64> white{}, black{};
    // The pattern is the attack set of a pawn on the given square: bits 16 and 18 for White on 9,
    // bits 40 and 42 for Black on 49. Squares that the call does not yield stay zero from the
    // initialisation and must be zero in the table too.
    for (const auto& [s, p] : shiftPattern(0x50000, 9)) white[s] = p;
    for (const auto& [s, p] : shiftPattern(0x50000000000ULL, 49)) black[s] = p;
    EXPECT_EQ(white, whitePawnAttacks);
    EXPECT_EQ(black, blackPawnAttacks);
}

// ---------------------------------------------------------------------------
// The store

TEST(AttackStore, OffsetsAndPinnedEntries) {
    EXPECT_EQ(magicTablesForced(), 1);
    EXPECT_EQ(bishopAttOffsets[0], 0);
    EXPECT_EQ(bishopAttOffsets[1], 64);
    EXPECT_EQ(bishopAttOffsets[2], 96);
    EXPECT_EQ(bishopAttOffsets[64], 5248);
    EXPECT_EQ(rookAttOffsets[1], 4096);
    EXPECT_EQ(rookAttOffsets[2], 6144);
    EXPECT_EQ(rookAttOffsets[64], 102400);
    // Each square owns 1 << bits consecutive entries, so its offset is the sum of the slices
    // before it. Bishop square 0 takes 64 and square 1 takes 32, which gives 96 for square 2. The
    // loop stops at square 63; the totals in entry 64 are pinned above.
    int32_t b = 0, r = 0;
    for (Square s = 0; s < 64; ++s) {
        ASSERT_EQ(bishopAttOffsets[s], b);
        ASSERT_EQ(rookAttOffsets[s], r);
        b += 1 << bishopBits[s];
        r += 1 << rookBits[s];
    }
    EXPECT_EQ(rookAttTable[0], 0x01010101010101FEULL);
    EXPECT_EQ(bishopAttTable[0], 0x8040201008040200ULL);
    // Both entries lie in square 0's slice and hold the fully hemmed-in case: squares 1 and 8 for
    // the rook, square 9 for the bishop. A change in how occupancies map to slots would move them
    // even if lookups stayed correct.
    EXPECT_EQ(rookAttTable[2064], 0x102u);
    EXPECT_EQ(bishopAttTable[8], 0x200u);
    // The records point at the store.
    EXPECT_EQ(rookSlMoves.slTable, rookAttTable.data());
    EXPECT_EQ(bishopSlMoves.slOffsets, bishopAttOffsets.data());
    EXPECT_EQ(rookSlMoves.slMasks, rookMasks.data());
}

// Every subset of every mask, looked up, equals the slow walk; so does the
// same subset with random squares outside the mask added.
TEST(SlidingAttacks, EverySubsetOfEveryMaskMatchesTheSlowWalk) {
    std::mt19937_64 rng(11);
    for (bool fileRank : {true, false}) {
        for (Square s = 0; s < 64; ++s) {
            const Bitboard mask = fileRank ? rookMasks[s] : bishopMasks[s];
            // Mismatches are counted so that a broken square reports one failure, not one for each
            // of up to 4096 subsets.
            int mismatches = 0;
            forEachSubset(mask, [&](Bitboard x) {
                const Bitboard expected = slowSlidingAttacks(fileRank, s, x);
                // Only bits outside the mask are added, possibly the slider's own square or the
                // ends of its rays. None of them may change the result, so the same expected set
                // serves both lookups.
                const Bitboard full = x | (rng() & ~mask);
                const Bitboard got = fileRank ? rookAttacks(x, s) : bishopAttacks(x, s);
                const Bitboard gotFull = fileRank ? rookAttacks(full, s) : bishopAttacks(full, s);
                mismatches += (got != expected) + (gotFull != expected);
            });
            EXPECT_EQ(mismatches, 0) << (fileRank ? "rook " : "bishop ") << s;
        }
    }
}

TEST(SlidingAttacks, RandomBoards) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Combining two random words leaves each square occupied with a chance of one in four,
        // about 16 pieces on a board.
        const Bitboard occ = rng() & rng();
        const Square s = static_cast<Square>(rng() % 64);
        const Bitboard r = slowSlidingAttacks(true, s, occ), b = slowSlidingAttacks(false, s, occ);
        ASSERT_EQ(rookAttacks(occ, s), r) << s << " " << occ;
        ASSERT_EQ(bishopAttacks(occ, s), b) << s << " " << occ;
        ASSERT_EQ(queenAttacks(occ, s), r | b);
        ASSERT_EQ(pieceAttacks(s, Queen, occ), r | b);
        ASSERT_EQ(pieceAttacks(s, Rook, occ), r);
        ASSERT_EQ(pieceAttacks(s, Bishop, occ), b);
        ASSERT_EQ(pieceAttacks(s, Knight, occ), knightAttacks[s]);
        ASSERT_EQ(pieceAttacks(s, King, occ), kingAttacks[s]);
        // This call names no colour, and a pawn gets the empty set from it; pawnAttacksAt is the
        // lookup that takes a colour.
        ASSERT_EQ(pieceAttacks(s, Pawn, occ), 0u);
    }
}

TEST(SlidingAttacks, TellingCases) {
    EXPECT_EQ(rookAttacks(0, 0), 0x01010101010101FEULL);
    EXPECT_EQ(bishopAttacks(0, 0), 0x8040201008040200ULL);
    // The blocker on square 1 is itself attacked, but squares 2 to 7 behind it are not. The file
    // stays open up to square 56.
    EXPECT_EQ(rookAttacks(0x2, 0), 0x0101010101010102ULL);
    // Squares at the end of a ray block nothing behind them.
    EXPECT_EQ(rookAttacks(0x0100000000000080ULL, 0), 0x01010101010101FEULL);
    EXPECT_EQ(queenAttacks(0, 27), 0x88492A1CF71C2A49ULL);
    EXPECT_EQ(rookAttacks(0x102, 0), 0x102u);
    EXPECT_EQ(bishopAttacks(0x200, 0), 0x200u);
    EXPECT_EQ(slidingPairAttacks(rookSlMoves, bishopSlMoves, 0, 27), queenAttacks(0, 27));
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(popCount(rookAttacks(0, s)), 14);
}

// Two threads forcing the build together both find complete tables.
TEST(AttackStore, ConcurrentForcingSeesCompleteTables) {
    // The reference tables are finished before the threads start, and the workers only read them.
    const MagicTables rook = buildMagicTables(rookDescriptor);
    const MagicTables bishop = buildMagicTables(bishopDescriptor);
    // The latch holds each worker until both have arrived, so that their forcing calls come as
    // close together as possible.
    std::latch start(2);
    // Each worker writes only its own element, and the results are read after both joins, so the
    // plain bools need no lock.
    bool complete[2] = {false, false};
    auto worker = [&](int id) {
        start.arrive_and_wait();
        const bool forced = magicTablesForced() == 1;
        const MagicTables own = buildMagicTables(id == 0 ? rookDescriptor : bishopDescriptor);
        // This form of std::equal takes its length from the first range, so the store must be at
        // least as long as the freshly built table.
        complete[id] = forced && std::equal(rook.table.begin(), rook.table.end(), rookAttTable.begin()) &&
                       std::equal(bishop.table.begin(), bishop.table.end(), bishopAttTable.begin()) &&
                       rook.offsets == rookAttOffsets && bishop.offsets == bishopAttOffsets &&
                       own.table == (id == 0 ? rook.table : bishop.table);
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_TRUE(complete[0]);
    EXPECT_TRUE(complete[1]);
}

// ---------------------------------------------------------------------------
// Pawn pushes

TEST(PawnPushes, TargetsOfOnePawn) {
    // The occupancy holds only blockers, not the pawn itself. A target set may have two bits:
    // 0x10100000 is squares 20 and 28.
    struct Case {
        Square s;
        Color c;
        Bitboard occ;
        Bitboard targets;
    } cases[] = {
        {12, White, 0, 0x0000000010100000ULL},              // e2: e3 e4
        {20, White, 0, 0x0000000010000000ULL},              // e3: e4
        {12, White, squareBit(20), 0},                      // e2, e3 blocked
        {12, White, squareBit(28), 0x0000000000100000ULL},  // e2, e4 blocked: e3
        {52, Black, 0, 0x0000101000000000ULL},              // e7: e6 e5
        {52, Black, squareBit(36), 0x0000100000000000ULL},  // e7, e5 blocked: e6
        {44, Black, 0, 0x0000001000000000ULL},              // e6: e5
        {52, Black, squareBit(44), 0},
        // Outside ranks 2 to 7 nothing leaves the board.
        {55, White, 0, squareBit(63)},
        {62, White, 0, 0},
        {8, Black, 0, squareBit(0)},
        {3, Black, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pawnPushTargets(c.s, c.c, c.occ), c.targets) << c.s;
}

TEST(PawnPushes, SingleAndDoublePushLists) {
    const Bitboard rank2 = 0xFF00, rank7 = 0x00FF000000000000ULL;
    EXPECT_EQ(pairsOf(movesHelperA(White, rank2, rank2)), pairsFrom(8, 8, 8));
    auto withoutE = pairsFrom(8, 8, 8);
    // Index 4 is the pawn on 8 + 4 = 12, whose single push lands on the blocked square 20.
    withoutE.erase(withoutE.begin() + 4);
    EXPECT_EQ(pairsOf(movesHelperA(White, rank2, rank2 | squareBit(20))), withoutE);
    EXPECT_EQ(pairsOf(movesHelperB(White, rank2, rank2)), pairsFrom(8, 16, 8));
    // A double push needs both the square it crosses, 20, and the one it lands on, 28, to be
    // empty. Either blocker removes the same pair.
    for (Square blocker : {20, 28}) {
        auto expected = pairsFrom(8, 16, 8);
        expected.erase(expected.begin() + 4);
        EXPECT_EQ(pairsOf(movesHelperB(White, rank2, rank2 | squareBit(blocker))), expected);
    }
    // These pawns stand on the third rank, so they get no double push even on an empty board.
    EXPECT_TRUE(movesHelperB(White, 0xFF0000, 0).empty());
    EXPECT_TRUE(movesHelperA(White, 0, 0).empty());
    EXPECT_TRUE(movesHelperB(Black, 0, 0).empty());

    std::vector<SquarePair> blackDoubles, blackSingles;
    // Sources rise for Black as well, although the pushes go down the board.
    for (Square s = 48; s < 56; ++s) blackDoubles.push_back({s, s - 16});
    for (Square s = 48; s < 56; ++s) blackSingles.push_back({s, s - 8});
    EXPECT_EQ(pairsOf(movesHelperB(Black, rank7, rank7)), blackDoubles);
    EXPECT_EQ(pairsOf(movesHelperA(Black, rank7, rank7)), blackSingles);
    EXPECT_TRUE(movesHelperB(Black, 0x0000FF0000000000ULL, 0).empty());
    // Black pushes are logical shifts: a pawn set with bit 63 gives h7, not a wrapped bit.
    EXPECT_EQ(pairsOf(movesHelperA(Black, squareBit(63), 0)), (std::vector<SquarePair>{{63, 55}}));
    // Pushes onto the last rank are listed like any other; a full board of
    // pawns still fits the list.
    EXPECT_EQ(pairsOf(movesHelperA(White, squareBit(55), 0)), (std::vector<SquarePair>{{55, 63}}));
    // The eight pawns already on the last rank have nowhere to go, which leaves 64 - 8 = 56
    // entries.
    EXPECT_EQ(movesHelperA(White, ~Bitboard{0}, 0).size, 56);
}

// The two lists together hold exactly the (pawn, target) pairs that the
// one-pawn rule gives, for random pawns on ranks 2 to 7 and random blockers.
TEST(PawnPushes, ListsAgreeWithOnePawnTargets) {
    // Packs a pair into one sortable number. Targets are below 64, so different pairs never
    // collide: {12, 28} becomes 796.
    auto key = [](const SquarePair& p) { return p.src * 64 + p.dst; };
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000; ++i) {
        const Bitboard occ = rng() & rng();
        for (Color c : {White, Black}) {
            const Bitboard pawns = rng() & 0x00FFFFFFFFFFFF00ULL;
            std::vector<int> fromLists, fromTargets;
            for (const auto& p : movesHelperA(c, pawns, occ)) fromLists.push_back(key(p));
            for (const auto& p : movesHelperB(c, pawns, occ)) fromLists.push_back(key(p));
            for (Square s : squareList(pawns))
                for (Square t : squareList(pawnPushTargets(s, c, occ))) fromTargets.push_back(key({s, t}));
            // The lists group pairs by push length and the one-pawn rule groups them by pawn, so
            // both need sorting. Duplicates are kept, and a move listed twice would fail.
            std::sort(fromLists.begin(), fromLists.end());
            std::sort(fromTargets.begin(), fromTargets.end());
            ASSERT_EQ(fromLists, fromTargets);
        }
    }
}

// Where the build indexes sliding attacks by bit extraction, that lookup and
// the magic one agree on every square, for every subset of the mask and for
// random occupancies of the whole board.
TEST(SlidingAttacks, ExtractIndexedEqualsMagicOnEverySquare) {
#ifdef ZANDREL_PEXT
    // Must come before the lookups through the records, which read the magic store directly.
    ensureMagicTables();
    std::mt19937_64 rng(21);
    for (Square s = 0; s < 64; ++s) {
        int mismatches = 0;
        forEachSubset(rookMasks[s],
                      [&](Bitboard x) { mismatches += pextRookAttacks(x, s) != slidingAttacks(rookSlMoves, x, s); });
        forEachSubset(bishopMasks[s], [&](Bitboard x) {
            mismatches += pextBishopAttacks(x, s) != slidingAttacks(bishopSlMoves, x, s);
        });
        for (int i = 0; i < 2000; ++i) {
            // Odd rounds fill about half the board and even rounds about a quarter, covering both
            // crowded and more open rays.
            const Bitboard occ = i % 2 ? rng() : rng() & rng();
            mismatches += pextRookAttacks(occ, s) != slidingAttacks(rookSlMoves, occ, s);
            mismatches += pextBishopAttacks(occ, s) != slidingAttacks(bishopSlMoves, occ, s);
            mismatches += queenAttacks(occ, s) != slidingPairAttacks(rookSlMoves, bishopSlMoves, occ, s);
        }
        EXPECT_EQ(mismatches, 0) << "square " << s;
    }
    EXPECT_EQ(detail::bishopPextOffsetStore[64], bishopTableSize);
#else
    // Reports a skip, so a build without the macro does not show this comparison as passed.
    GTEST_SKIP() << "built without bit extraction";
#endif
}
