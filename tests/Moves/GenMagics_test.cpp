/*
 * Checks the generation of magic lookup tables for sliding pieces from the bottom up: bit scans,
 * step tables, rays, masks, blocker groups, descriptor lists and finally the table builder. The
 * stages feed one another: ray groups combine into square groups, these must cover the subsets of
 * the masks, and buildMagicTables lays descriptor lists out in one table with an offset per
 * square. Hand-written values pin particular squares, while loops over the whole board compare
 * with slower rules and walks. Squares run from 0 for a1 to 63 for h8, eight to a rank.
 */
#include "Moves/GenMagics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include "FatalText.h"
#include "Moves/MagicNumbers.h"
#include "Moves/SlowAttacks.h"

using namespace zandrel;

TEST(BitScan, EverySingleBitAndZero) {
    for (int i = 0; i < 64; ++i) EXPECT_EQ(lsbIndex(uint64_t{1} << i), i);
    // Zero has no lowest bit. The pinned answer 63 is also that of the highest bit, so a caller
    // must rule out the empty set before it reads the result as a square.
    EXPECT_EQ(lsbIndex(0), 63);
    EXPECT_EQ(lsbIndex(0x100), 8);
    EXPECT_EQ(lsbIndex(0x0000000100000000ULL), 32);
    EXPECT_EQ(bitScan(0x8000000000000001ULL), 0);
    EXPECT_EQ(bitScan(0), 63);
}

TEST(BitScan, TableIsThePermutationOfTheMultiplier) {
    // Bit 0 multiplies by one, so entry 1 answering 0 means the multiplier's top six bits are
    // 000001. Entry 0 answers 63, because shifting the multiplier left by 63 leaves zeros in the
    // top six bits; a zero input lands there too.
    EXPECT_EQ(lsbTable[0], 63);
    EXPECT_EQ(lsbTable[1], 0);
    EXPECT_EQ(lsbTable[2], 58);
    EXPECT_EQ(lsbTable[3], 1);
    EXPECT_EQ(lsbTable[4], 59);
    EXPECT_EQ(lsbTable[63], 5);
    std::set<int32_t> values(lsbTable.begin(), lsbTable.end());
    EXPECT_EQ(values.size(), 64u);
    // The table scan and the hardware scan agree on every single bit.
    for (int i = 0; i < 64; ++i) {
        const uint64_t b = uint64_t{1} << i;
        EXPECT_EQ(lsbTable[(b * deBruijnMultiplier) >> 58], lsbIndex(b));
    }
}

TEST(BitScan, WalkingSets) {
    EXPECT_EQ(squareList(0x8000000000000001ULL), (std::vector<Square>{0, 63}));
    EXPECT_EQ(squareList(0xFF), (std::vector<Square>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(squareList(0).empty());
    int calls = 0;
    // clang-format off
    EXPECT_EQ(unionMap([&](Square) { ++calls; return Bitboard{1}; }, 0), 0u);
    // clang-format on
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(unionMap([](Square s) { return squareBit(s + 8); }, 0x81), 0x8100u);
    EXPECT_EQ(lowestBit(0), 0u);
    EXPECT_EQ(lowestBit(0x60), 0x20u);
    // Zero needs its own answer: the usual test (x & (x - 1)) == 0 accepts it as well as the
    // powers of two.
    EXPECT_FALSE(isSingleBit(0));
    EXPECT_TRUE(isSingleBit(0x40));
    EXPECT_FALSE(isSingleBit(0x41));
    EXPECT_TRUE(hasSquare(0x8000000000000000ULL, 63));
    EXPECT_EQ(bbAndNot(0xFF, 0x0F), 0xF0u);
}

TEST(BitScan, StepsWhile) {
    auto inc = [](int x) { return x + 1; };
    // clang-format off
    EXPECT_TRUE(stepsWhile<int>(inc, [](int x) { return x < 0; }, 0).empty());
    // The start value passes the test here but is not in the result: only values reached by a step
    // are collected, and 1 already fails.
    EXPECT_TRUE(stepsWhile<int>(inc, [](int x) { return x < 1; }, 0).empty());
    EXPECT_EQ(stepsWhile<int>(inc, [](int x) { return x < 4; }, 0), (std::vector<int>{1, 2, 3}));
    // clang-format on
}

TEST(SquareMasks, Values) {
    EXPECT_EQ(fileMask(7), 0x8080808080808080ULL);
    EXPECT_EQ(fileMask(0), 0x0101010101010101ULL);
    EXPECT_EQ(rankMask(0), 0xFFULL);
    EXPECT_EQ(rankMask(7), 0xFF00000000000000ULL);
    EXPECT_THROW(fileMask(8), FatalError);
    EXPECT_THROW(rankMask(-1), FatalError);
    EXPECT_EQ(darkSquares | lightSquares, ~uint64_t{0});
    EXPECT_EQ(darkSquares & lightSquares, 0u);
    EXPECT_TRUE(hasSquare(darkSquares, 0));
    EXPECT_EQ(notFileA, 0xFEFEFEFEFEFEFEFEULL);
    EXPECT_EQ(notFileH, 0x7F7F7F7F7F7F7F7FULL);
    EXPECT_EQ(edgeFiles, 0x8181818181818181ULL);
}

// ---------------------------------------------------------------------------
// Step attacks and piece values

namespace {

using zandrel::testing::failureOf;
using zandrel::testing::forEachSubset;
using zandrel::testing::slowSlidingAttacks;
using zandrel::testing::squaresWhere;

}  // namespace

TEST(StepAttacks, TablesFollowTheGeometricRule) {
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(kingAttacks[s],
                  squaresWhere(
                      s, [](int df, int dr) { return std::abs(df) <= 1 && std::abs(dr) <= 1 && (df != 0 || dr != 0); }))
            << s;
        EXPECT_EQ(knightAttacks[s], squaresWhere(s, [](int df, int dr) { return std::abs(df * dr) == 2; })) << s;
        EXPECT_FALSE(hasSquare(kingAttacks[s] | knightAttacks[s], s));
    }
}

TEST(StepAttacks, TellingEntriesAndCounts) {
    // Corners and squares near an edge show a step that wraps round the board. From h1 (7) the
    // king reaches g1, g2 and h2, bits 6, 14 and 15, hence 0xC040; a wrapped step east would add
    // bit 8, a2.
    struct Case {
        const std::array<Bitboard, 64>& table;
        Square s;
        Bitboard value;
    } cases[] = {
        {kingAttacks, 0, 0x302},
        {kingAttacks, 7, 0xC040},
        {kingAttacks, 56, 0x0203000000000000ULL},
        {kingAttacks, 63, 0x40C0000000000000ULL},
        {kingAttacks, 27, 0x1C141C0000ULL},
        {knightAttacks, 0, 0x20400},
        {knightAttacks, 7, 0x402000},
        {knightAttacks, 56, 0x0004020000000000ULL},
        {knightAttacks, 63, 0x0020400000000000ULL},
        {knightAttacks, 9, 0x5080008},
        {knightAttacks, 27, 0x142200221400ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.table[c.s], c.value) << c.s;

    // Indexed by the number of attacked squares, 0 to 8. A king has 3 in the 4 corners, 5 on the
    // 24 other edge squares and 8 on the 36 inner ones.
    int kingCounts[9] = {}, knightCounts[9] = {};
    for (Square s = 0; s < 64; ++s) {
        ++kingCounts[popCount(kingAttacks[s])];
        ++knightCounts[popCount(knightAttacks[s])];
    }
    EXPECT_EQ(kingCounts[3], 4);
    EXPECT_EQ(kingCounts[5], 24);
    EXPECT_EQ(kingCounts[8], 36);
    EXPECT_EQ(knightCounts[2], 4);
    EXPECT_EQ(knightCounts[8], 16);
    EXPECT_EQ(knightCounts[0] + knightCounts[1], 0);
}

TEST(ShiftPattern, ReproducesTheKingAndKnightTables) {
    for (const auto& [base, centre, table] : {std::tuple{kingBasePattern, kingBaseCentre, kingAttacks},
                                              std::tuple{knightBasePattern, knightBaseCentre, knightAttacks}}) {
        const auto pairs = shiftPattern(base, centre);
        ASSERT_EQ(pairs.size(), 64u);
        std::array<Bitboard, 64> built{};
        // The pairs come in walking order, not square order, so each is stored by its square. A
        // square left out would keep the initial 0 and differ from the table, where no entry is
        // empty.
        for (const auto& [s, p] : pairs) built[s] = p;
        EXPECT_EQ(built, table);
    }
}

TEST(ShiftPattern, OrderOfTheSquares) {
    auto squares = [](Square centre) {
        std::vector<Square> out;
        for (const auto& p : shiftPattern(kingBasePattern, centre)) out.push_back(p.first);
        return out;
    };
    // The walk takes the centre's own rank first, then the ranks above it, then those below. In
    // each rank it starts on the centre's file, goes west to the edge and then east: from b2 that
    // is 9, 8, 10 to 15, then 17, 16.
    const auto from9 = squares(9);
    EXPECT_EQ(std::vector<Square>(from9.begin(), from9.begin() + 10),
              (std::vector<Square>{9, 8, 10, 11, 12, 13, 14, 15, 17, 16}));
    EXPECT_EQ(std::vector<Square>(from9.end() - 16, from9.end()),
              (std::vector<Square>{57, 56, 58, 59, 60, 61, 62, 63, 1, 0, 2, 3, 4, 5, 6, 7}));
    const auto from18 = squares(18);
    EXPECT_EQ(std::vector<Square>(from18.begin(), from18.begin() + 11),
              (std::vector<Square>{18, 17, 16, 19, 20, 21, 22, 23, 26, 25, 24}));
    EXPECT_EQ(std::vector<Square>(from18.end() - 16, from18.end()),
              (std::vector<Square>{10, 9, 8, 11, 12, 13, 14, 15, 2, 1, 0, 3, 4, 5, 6, 7}));
}

TEST(ShiftPattern, EveryCentreCoversTheBoardByTheRule) {
    std::mt19937_64 rng(7);
    for (Square centre = 0; centre < 64; ++centre) {
        for (Bitboard base : {kingBasePattern, ~Bitboard{0}, rng(), rng() & rng()}) {
            const auto pairs = shiftPattern(base, centre);
            ASSERT_EQ(pairs.size(), 64u);
            std::set<Square> seen;
            for (const auto& [s, p] : pairs) {
                seen.insert(s);
                // Each base bit moved by the square's file and rank distance, if still on the board.
                Bitboard expected = 0;
                for (Square b : squareList(base)) {
                    // Files and ranks are kept apart so that nothing wraps. With centre 9, square
                    // 10 and base bit 15, f is 7 + 2 - 1 = 8 and the bit is dropped, while a plain
                    // shift by one would put it on 16.
                    const int f = b % 8 + s % 8 - centre % 8, r = b / 8 + s / 8 - centre / 8;
                    if (f >= 0 && f < 8 && r >= 0 && r < 8) expected |= squareBit(8 * r + f);
                }
                EXPECT_EQ(p, expected) << "centre " << centre << " square " << s;
            }
            EXPECT_EQ(seen.size(), 64u);
        }
    }
}

TEST(PieceValues, ValuesAndSigns) {
    EXPECT_EQ(pieceValues, (std::array<int32_t, 6>{100, 325, 325, 500, 975, 20000}));
    EXPECT_EQ(materialValue(Black, Queen), -975);
    EXPECT_EQ(materialValue(White, King), 20000);
    EXPECT_EQ(materialValue(White, Knight), materialValue(White, Bishop));
    EXPECT_EQ(materialValue(Black, Pawn), -100);
}

// ---------------------------------------------------------------------------
// Rays and masks

TEST(Rays, SelectorsPickFromTheFarEnd) {
    // Selector bits count from the far end: on a ray of length n, bit i picks the square n - i
    // steps out. With n = 6, bit 5 (0x20) is one step from a1, b1 = 0x02, and bit 0 is six steps
    // out, g1 = 0x40.
    EXPECT_EQ(eastRay(6, 0, 0xFF), 0x7Eu);
    EXPECT_EQ(eastRay(6, 0, 0x20), 0x02u);
    EXPECT_EQ(eastRay(6, 0, 0x01), 0x40u);
    EXPECT_EQ(eastRay(6, 0, 0x00), 0u);
    EXPECT_EQ(eastRay(6, 0, 0xC0), 0u);  // bits 6 and 7 lie beyond a ray of six
    for (int sel = 0; sel < 256; ++sel) EXPECT_EQ(eastRay(0, 27, static_cast<uint8_t>(sel)), 0u);
    // Targets off the board are dropped, however long the ray.
    EXPECT_EQ(northRay(7, 56, 0xFF), 0u);
    EXPECT_EQ(southWestRay(3, 9, 0xFF), 0x1u);
    EXPECT_EQ(rayBits(0, 1, 20, 60, 0xFF), 0xF000000000000000ULL);
}

TEST(Rays, Lengths) {
    // A relevant ray leaves out the last square before the edge, since a blocker there changes no
    // attack. From d4 four squares lie to the east and three are relevant. A direction with no
    // squares stays at 0 instead of falling to -1, as for a1 below.
    EXPECT_EQ(relevantRayLengths(27), (RayLengths{{3, 3, 2, 2}, {3, 2, 2, 2}}));
    EXPECT_EQ(fullRayLengths(27), (RayLengths{{4, 4, 3, 3}, {4, 3, 3, 3}}));
    EXPECT_EQ(relevantRayLengths(0), (RayLengths{{6, 6, 0, 0}, {6, 0, 0, 0}}));
    EXPECT_EQ(fullRayLengths(0), (RayLengths{{7, 7, 0, 0}, {7, 0, 0, 0}}));
}

TEST(Masks, TellingRows) {
    // The counts set the index width. A rook on a1 has b1 to g1 and a2 to a7, 6 + 6 = 12 bits; a
    // bishop on d4 has 3 + 2 + 2 + 2 = 9.
    struct Row {
        Square s;
        Bitboard rook;
        int rookCount;
        Bitboard bishop;
        int bishopCount;
    } rows[] = {
        {0, 0x000101010101017EULL, 12, 0x0040201008040200ULL, 6},
        {1, 0x000202020202027CULL, 11, 0x0000402010080400ULL, 5},
        {7, 0x008080808080807EULL, 12, 0x0002040810204000ULL, 6},
        {8, 0x0001010101017E00ULL, 11, 0x0020100804020000ULL, 5},
        {9, 0x0002020202027C00ULL, 10, 0x0040201008040000ULL, 5},
        {18, 0x00040404047A0400ULL, 10, 0x004020100A000A00ULL, 7},
        {24, 0x000101017E010100ULL, 11, 0x0008040200020400ULL, 5},
        {27, 0x0008080876080800ULL, 10, 0x0040221400142200ULL, 9},
        {28, 0x001010106E101000ULL, 10, 0x0002442800284400ULL, 9},
        {56, 0x7E01010101010100ULL, 12, 0x0002040810204000ULL, 6},
        {63, 0x7E80808080808000ULL, 12, 0x0040201008040200ULL, 6},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(rookMasks[r.s], r.rook) << r.s;
        EXPECT_EQ(bishopMasks[r.s], r.bishop) << r.s;
        EXPECT_EQ(popCount(rookMasks[r.s]), r.rookCount) << r.s;
        EXPECT_EQ(popCount(bishopMasks[r.s]), r.bishopCount) << r.s;
    }
}

TEST(Masks, EmptyBoardAttacksWithoutTheEdgeSquares) {
    const Bitboard inner = 0x007E7E7E7E7E7E00ULL;
    for (Square s = 0; s < 64; ++s) {
        // Only the ends of the line itself are removed. Masking with `inner` would fail for a rook
        // on an edge: on a1 it would wipe b1 to g1, whose blockers do change the attacks.
        const Bitboard file = fileMasks[s % 8] & ~(rankMasks[0] | rankMasks[7]);
        const Bitboard rank = rankMasks[s / 8] & ~edgeFiles;
        EXPECT_EQ(rookMasks[s], (file | rank) & ~squareBit(s)) << s;
        // A bishop can use `inner`, because any edge square it reaches is the last of its ray.
        EXPECT_EQ(bishopMasks[s], slowSlidingAttacks(false, s, 0) & inner) << s;
        EXPECT_EQ(popCount(rookMasks[s]), 64 - rookShifts[s]) << s;
        EXPECT_EQ(popCount(bishopMasks[s]), 64 - bishopShifts[s]) << s;
    }
}

// ---------------------------------------------------------------------------
// Groups

namespace {

// A RayEntry with its occupancy list reduced to a length; the defaulted comparison lets whole
// vectors be compared, order included.
struct EntryView {
    Bitboard blockers;
    Bitboard attacks;
    size_t count;
    friend bool operator==(const EntryView&, const EntryView&) = default;
};

std::vector<EntryView> viewOf(const std::vector<RayEntry>& es) {
    std::vector<EntryView> out;
    for (const auto& e : es) out.push_back({e.blockers, e.attacks, e.occupancies.size()});
    return out;
}

}  // namespace

TEST(RayGroups, FirstBlockerPositions) {
    // Each entry belongs to one nearest blocker, and the relevant squares behind it vary freely.
    // East of d4, a blocker on e4 leaves f4 and g4 open, 4 occupancies; f4 leaves 2 and g4 leaves
    // 1. With the empty ray that is 1 + 4 + 2 + 1 = 8, all subsets of three squares.
    const auto d4 = rayGroups(eastRay, 27, 3, 4);
    EXPECT_EQ(viewOf(d4), (std::vector<EntryView>{{0, 0xF0000000, 1},
                                                  {0x10000000, 0x10000000, 4},
                                                  {0x20000000, 0x30000000, 2},
                                                  {0x40000000, 0x70000000, 1}}));
    EXPECT_EQ(d4[1].occupancies, (std::vector<Bitboard>{0x10000000, 0x50000000, 0x30000000, 0x70000000}));
    EXPECT_EQ(d4[2].occupancies, (std::vector<Bitboard>{0x20000000, 0x60000000}));

    EXPECT_EQ(viewOf(rayGroups(eastRay, 0, 6, 7)), (std::vector<EntryView>{{0, 0xFE, 1},
                                                                           {0x02, 0x02, 32},
                                                                           {0x04, 0x06, 16},
                                                                           {0x08, 0x0E, 8},
                                                                           {0x10, 0x1E, 4},
                                                                           {0x20, 0x3E, 2},
                                                                           {0x40, 0x7E, 1}}));
    // Rays of one square (b1 west) and of none (h1 east) still give one entry.
    EXPECT_EQ(viewOf(rayGroups(westRay, 1, 0, 1)), (std::vector<EntryView>{{0, 0x1, 1}}));
    EXPECT_EQ(viewOf(rayGroups(eastRay, 7, 0, 0)), (std::vector<EntryView>{{0, 0, 1}}));
}

TEST(SquareGroups, CornerExamples) {
    // A group takes one entry from each of the four rays, so the number of groups is the product
    // of the relevant lengths plus one: 7 * 7 * 1 * 1 = 49 on a1, 4 * 4 * 3 * 3 = 144 on d4. A
    // direction without squares must still supply one entry, or the product would be 0.
    const auto rook = squareGroups(true, 0);
    ASSERT_EQ(rook.size(), 49u);
    EXPECT_EQ(rook[0].grBlockers, 0u);
    EXPECT_EQ(rook[0].grAttacks, 0x01010101010101FEULL);
    EXPECT_EQ(rook[0].grOccupancies, std::vector<Bitboard>{0});
    EXPECT_EQ(rook[1].grBlockers, 0x100u);
    EXPECT_EQ(rook[1].grAttacks, 0x1FEu);
    ASSERT_EQ(rook[1].grOccupancies.size(), 32u);
    EXPECT_EQ(rook[1].grOccupancies[0], 0x100u);
    EXPECT_EQ(rook[1].grOccupancies[1], 0x0001000000000100ULL);
    EXPECT_EQ(rook[1].grOccupancies[2], 0x0000010000000100ULL);
    EXPECT_EQ(rook[48].grBlockers, 0x0001000000000040ULL);
    EXPECT_EQ(rook[48].grAttacks, 0x000101010101017EULL);
    EXPECT_EQ(rook[48].grOccupancies, std::vector<Bitboard>{0x0001000000000040ULL});

    const auto bishop = squareGroups(false, 0);
    std::vector<EntryView> view;
    for (const auto& g : bishop) view.push_back({0, g.grAttacks, g.grOccupancies.size()});
    EXPECT_EQ(view, (std::vector<EntryView>{{0, 0x8040201008040200ULL, 1},
                                            {0, 0x200, 32},
                                            {0, 0x40200, 16},
                                            {0, 0x8040200, 8},
                                            {0, 0x1008040200ULL, 4},
                                            {0, 0x201008040200ULL, 2},
                                            {0, 0x40201008040200ULL, 1}}));
    EXPECT_EQ(squareGroups(true, 27).size(), 144u);
    EXPECT_EQ(squareGroups(false, 27).size(), 108u);
}

// The groups of every square partition the subsets of its mask, and each
// occupancy's attack set, walked square by square, is its group's.
TEST(SquareGroups, PartitionTheSubsetsWithTheirAttackSets) {
    for (bool fileRank : {true, false}) {
        size_t groupTotal = 0;
        for (Square s = 0; s < 64; ++s) {
            const Bitboard mask = fileRank ? rookMasks[s] : bishopMasks[s];
            const auto groups = squareGroups(fileRank, s);
            groupTotal += groups.size();
            std::vector<Bitboard> all;
            for (const Group& g : groups) {
                for (Bitboard o : g.grOccupancies) {
                    ASSERT_EQ(o & ~mask, 0u);
                    ASSERT_EQ(o & g.grBlockers, g.grBlockers);
                    ASSERT_EQ(slowSlidingAttacks(fileRank, s, o), g.grAttacks) << s << " " << o;
                    all.push_back(o);
                }
            }
            // Sorting puts equal values side by side, which adjacent_find needs. No subset can
            // then be missing: every member lies in the mask, none occurs twice, and there are
            // 2^bits of them.
            std::sort(all.begin(), all.end());
            EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
            EXPECT_EQ(all.size(), size_t{1} << popCount(mask));
            EXPECT_EQ(groupPairs(groups).size(), all.size());
        }
        // Rook totals factor into files and ranks: the choices along a rank for files a to h are
        // 7, 6, 10, 12, 12, 10, 6, 7, which add up to 70, and 70 * 70 = 4900.
        EXPECT_EQ(groupTotal, fileRank ? 4900u : 1428u);
    }
    // Fixed values for the reference walker itself, so that the comparison above does not rest on
    // two routines sharing a mistake.
    EXPECT_EQ(slowSlidingAttacks(true, 0, 0x102), 0x102u);
    EXPECT_EQ(slowSlidingAttacks(false, 0, 0x200), 0x200u);
    EXPECT_EQ(slowSlidingAttacks(false, 27, 0), 0x8041221400142241ULL);
    EXPECT_EQ(slowSlidingAttacks(true, 27, 0), 0x08080808F7080808ULL);
}

// ---------------------------------------------------------------------------
// Descriptors and the builder

TEST(Descriptors, EverySubsetHasItsOwnIndex) {
    for (bool fileRank : {true, false}) {
        for (Square s = 0; s < 64; ++s) {
            const auto list = fileRank ? rookDescriptor(s) : bishopDescriptor(s);
            const int bits = popCount(fileRank ? rookMasks[s] : bishopMasks[s]);
            ASSERT_EQ(list.size(), size_t{1} << bits) << s;
            // Position equals index: the list comes sorted, starts at 0 and has no gap, so a
            // lookup table can be filled straight from it.
            for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].first, static_cast<int32_t>(i)) << s;
        }
    }
    // Different occupancies can share an attack set and still keep separate indices: 2 and 3 both
    // hold 0x1011E, which is a2, a3 and b1 to e1.
    const auto a1 = rookDescriptor(0);
    EXPECT_EQ(DescriptorList(a1.begin(), a1.begin() + 4),
              (DescriptorList{{0, 0x01010101010101FEULL}, {1, 0x102}, {2, 0x1011E}, {3, 0x1011E}}));
    EXPECT_EQ(a1.back().first, 4095);
    const auto d4 = bishopDescriptor(27);
    ASSERT_EQ(d4.size(), 512u);
    // Which attack set comes next depends on d4's multiplier; index 0 is
    // always the empty board's.
    EXPECT_EQ(d4.front(), (std::pair<int32_t, Bitboard>{0, 0x8041221400142241ULL}));
}

TEST(MagicIndex, PinnedProductsAndEdges) {
    // Rook a1 with b1 and a2: product 0x81004080988F4100, shifted by 52.
    EXPECT_EQ(0x102 * rookMagics[0], 0x81004080988F4100ULL);
    // The top twelve bits of the product are 0x810, that is 8 * 256 + 16 = 2064.
    EXPECT_EQ(magicIndex(0, 0x102, rookMagics, rookShifts), 2064);
    // Bishop a1 with b2: product 0x204960048402C000, shifted by 58.
    EXPECT_EQ(0x200 * bishopMagics[0], 0x204960048402C000ULL);
    EXPECT_EQ(magicIndex(0, 0x200, bishopMagics, bishopShifts), 8);
    // No blockers means a product of 0 whatever the multiplier, so index 0 of every square is the
    // empty board.
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(magicIndex(s, 0, rookMagics, rookShifts), 0);

    std::array<int32_t, 64> wide{};
    // C++ leaves a shift of a 64-bit value by 64 or more undefined, so magicIndex must settle
    // these cases itself, with 0. A negative shift stops with an error instead.
    wide.fill(64);
    wide[1] = 200;
    EXPECT_EQ(magicIndex(0, ~Bitboard{0}, rookMagics, wide), 0);
    EXPECT_EQ(magicIndex(1, ~Bitboard{0}, rookMagics, wide), 0);
    wide[2] = -1;
    EXPECT_EQ(failureOf([&] { magicIndex(2, 1, rookMagics, wide); }), "magicIndex: negative shift (-1) for square 2");
    EXPECT_EQ(failureOf([] { magicIndex(64, 0, rookMagics, rookShifts); }),
              "magicIndex: Index (64) out of range ((0,63))");
    EXPECT_EQ(failureOf([] { magicIndex(-1, 0, rookMagics, rookShifts); }),
              "magicIndex: Index (-1) out of range ((0,63))");
}

TEST(BuildMagicTables, SlicesFollowTheLargestIndex) {
    // Square s names indices 0 and s % 3 + 2 only: slices of 3, 4 and 5
    // entries, the unnamed ones left 0.
    const auto t = buildMagicTables([](Square s) { return DescriptorList{{0, Bitboard{1} << s}, {s % 3 + 2, 7}}; });
    int32_t at = 0;
    for (Square s = 0; s < 64; ++s) {
        // Each slice is its largest index plus one, s % 3 + 3, and starts where the one before
        // ended: offsets 0, 3, 7, 12 and so on.
        ASSERT_EQ(t.offsets[s], at);
        EXPECT_EQ(t.table[at], Bitboard{1} << s);
        EXPECT_EQ(t.table[at + 1], 0u);
        EXPECT_EQ(t.table[at + s % 3 + 2], 7u);
        at += s % 3 + 3;
    }
    // There is one more offset than squares. The last is the end of square 63's slice, 21 * 12 + 3
    // = 255, so offsets[s + 1] - offsets[s] works for every square.
    EXPECT_EQ(t.offsets[64], at);
    EXPECT_EQ(t.table.size(), static_cast<size_t>(at));
}

TEST(BuildMagicTables, FaultyDescriptorsStop) {
    // Square `at` gets the faulty list, every other square one plain pair.
    struct Case {
        Square at;
        DescriptorList list;
        const char* text;
    } cases[] = {
        {5, {{1, 2}, {1, 3}}, "buildMagicTables: square 5 index 1 has two attack sets"},
        {9, {}, "buildMagicTables: empty descriptor list for square 9"},
        {3, {{-1, 1}, {2, 1}}, "buildMagicTables: square 3 index (-1) out of range ((0,2))"},
        {-1, {{INT32_MAX - 1, 1}}, "buildMagicTables: table longer than 2^31 - 1 entries at square 1"},
    };
    for (const auto& c : cases) {
        // A negative `at` gives the list to all squares. In that case each slice needs 2^31 - 1
        // entries: square 0 still fits the limit, and square 1 is the first to pass it, hence the
        // square named in the message.
        const auto descriptor = [&c](Square s) { return c.at < 0 || s == c.at ? c.list : DescriptorList{{0, 1}}; };
        EXPECT_EQ(failureOf([&] { buildMagicTables(descriptor); }), c.text);
    }
    // The same pair twice is one entry, not a collision.
    EXPECT_EQ(buildMagicTables([](Square) { return DescriptorList{{0, 4}, {0, 4}}; }).offsets[64], 64);
}

// With the stored numbers every slice is 2^bits long and fully written; the
// pinned offsets and entries are checked on the store (Moves_test).
TEST(BuildMagicTables, StoredNumbersFillEverySlice) {
    for (const auto& [t, shifts] : {std::pair{buildMagicTables(bishopDescriptor), bishopShifts},
                                    std::pair{buildMagicTables(rookDescriptor), rookShifts}}) {
        EXPECT_EQ(t.offsets[0], 0);
        EXPECT_EQ(t.offsets[64], static_cast<int32_t>(t.table.size()));
        for (Square s = 0; s < 64; ++s) {
            EXPECT_EQ(t.offsets[s + 1] - t.offsets[s], 1 << (64 - shifts[s]));
            // Every attack set holds at least one square.
            for (int32_t k = t.offsets[s]; k < t.offsets[s + 1]; ++k) ASSERT_NE(t.table[k], 0u) << s;
        }
    }
}
