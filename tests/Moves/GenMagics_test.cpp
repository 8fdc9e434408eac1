#include "Moves/GenMagics.h"

#include <gtest/gtest.h>

#include <set>

using namespace zandrel;

TEST(BitScan, EverySingleBitAndZero) {
    for (int i = 0; i < 64; ++i) EXPECT_EQ(lsbIndex(uint64_t{1} << i), i);
    EXPECT_EQ(lsbIndex(0), 63);
    EXPECT_EQ(lsbIndex(0x100), 8);
    EXPECT_EQ(lsbIndex(0x0000000100000000ULL), 32);
    EXPECT_EQ(bitScan(0x8000000000000001ULL), 0);
    EXPECT_EQ(bitScan(0), 63);
}

TEST(BitScan, TableIsThePermutationOfTheMultiplier) {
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
    EXPECT_EQ(unionMap([&](Square) { ++calls; return Bitboard{1}; }, 0), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(unionMap([](Square s) { return squareBit(s + 8); }, 0x81), 0x8100u);
    EXPECT_EQ(lowestBit(0), 0u);
    EXPECT_EQ(lowestBit(0x60), 0x20u);
    EXPECT_FALSE(isSingleBit(0));
    EXPECT_TRUE(isSingleBit(0x40));
    EXPECT_FALSE(isSingleBit(0x41));
    EXPECT_TRUE(hasSquare(0x8000000000000000ULL, 63));
    EXPECT_EQ(bbAndNot(0xFF, 0x0F), 0xF0u);
}

TEST(BitScan, StepsWhile) {
    auto inc = [](int x) { return x + 1; };
    EXPECT_TRUE(stepsWhile<int>(inc, [](int x) { return x < 0; }, 0).empty());
    EXPECT_TRUE(stepsWhile<int>(inc, [](int x) { return x < 1; }, 0).empty());
    EXPECT_EQ(stepsWhile<int>(inc, [](int x) { return x < 4; }, 0), (std::vector<int>{1, 2, 3}));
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
