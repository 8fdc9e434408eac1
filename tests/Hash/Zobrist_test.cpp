#include "Hash/Zobrist.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace zandrel;

TEST(Zobrist, KeysComeFromTheSeededTwister) {
    // The compile-time generator yields std::mt19937's words: the keys are
    // the pairs of draws, the first draw in the upper half.
    std::mt19937 rng(zobSeed);
    for (int i = 0; i < zobKeyCount; ++i) {
        const uint64_t first = static_cast<uint32_t>(rng());
        const uint64_t second = static_cast<uint32_t>(rng());
        ASSERT_EQ(zobKeys[i], first << 32 | second) << i;
    }
    EXPECT_EQ(zobKeys.size(), 781u);
    std::set<uint64_t> distinct(zobKeys.begin(), zobKeys.end());
    EXPECT_EQ(distinct.size(), 781u);
}

TEST(Zobrist, IndexLayoutAndGoldenValues) {
    EXPECT_EQ(pieceKey(White, Pawn, 0), zobKeys[0]);
    EXPECT_EQ(pieceKey(Black, King, 63), zobKeys[767]);
    EXPECT_EQ(pieceKey(Black, Pawn, 0), zobKeys[384]);
    EXPECT_EQ(zobBaseBlack[Pawn], 384);
    EXPECT_EQ(zobBaseBlack[King], 704);
    EXPECT_EQ(zobKey768, zobKeys[768]);
    // Pinned values of this generator: a change to the keys shows here.
    EXPECT_EQ(zobKeys[0], 0x728224116B0A9D91ULL);
    EXPECT_EQ(zobKeys[1], 0x593AA406D0E24735ULL);
    EXPECT_EQ(zobKeys[768], 0xFBFD1E9ACF65D68BULL);
    EXPECT_EQ(zobKeys[780], 0x7D818966D5557CAFULL);
    // No key has the all-ones upper half that sign extension would give to half of them.
    int allOnes = 0;
    for (uint64_t k : zobKeys) allOnes += (k >> 32) == 0xFFFFFFFFu;
    EXPECT_LT(allOnes, 3);
}
