/*
 * Checks the stored rook and bishop multipliers and shifts against the masks they serve. Pinned
 * entries guard single values; then every subset of every square's mask is multiplied and shifted,
 * and the indices must come out distinct and fill the whole range.
 */
#include "Moves/MagicNumbers.h"

#include <gtest/gtest.h>

#include <vector>

#include "Moves/GenMagics.h"
#include "Moves/SlowAttacks.h"

using namespace zandrel;
using zandrel::testing::forEachSubset;

TEST(MagicNumbers, GivenMultipliersAndShifts) {
    EXPECT_EQ(rookMagics[0], 0x0080004000976080ULL);
    EXPECT_EQ(rookMagics[1], 0x1040400010002000ULL);
    EXPECT_EQ(rookMagics[63], 0x1001040311802142ULL);
    EXPECT_EQ(bishopMagics[0], 0x001024B002420160ULL);
    EXPECT_EQ(bishopMagics[1], 0x1008080140420021ULL);
    EXPECT_EQ(bishopMagics[63], 0x0010140848044010ULL);
    for (Square s = 0; s < 64; ++s) {
        EXPECT_EQ(rookShifts[s], 64 - rookBits[s]);
        EXPECT_EQ(bishopShifts[s], 64 - bishopBits[s]);
    }
    // A shift of 52 keeps the top 12 bits, one for each relevant square of a rook on a1.
    EXPECT_EQ(rookShifts[0], 52);
    EXPECT_EQ(rookShifts[1], 53);
    EXPECT_EQ(rookShifts[9], 54);
    EXPECT_EQ(bishopShifts[0], 58);
    EXPECT_EQ(bishopShifts[1], 59);
    EXPECT_EQ(bishopShifts[18], 57);
    EXPECT_EQ(bishopShifts[27], 55);
}

// Each multiplier is a perfect hash of its square's mask: every subset gets
// an index of its own below 2^bits, so the top index is 2^bits - 1.
TEST(MagicNumbers, EveryMultiplierIsAPerfectHash) {
    for (bool fileRank : {true, false}) {
        for (Square s = 0; s < 64; ++s) {
            const Bitboard mask = fileRank ? rookMasks[s] : bishopMasks[s];
            const uint64_t magic = fileRank ? rookMagics[s] : bishopMagics[s];
            const int32_t shift = fileRank ? rookShifts[s] : bishopShifts[s];
            const uint64_t size = uint64_t{1} << (64 - shift);
            ASSERT_EQ(std::popcount(mask), 64 - shift);
            std::vector<bool> seen(size, false);
            uint64_t top = 0, count = 0;
            forEachSubset(mask, [&](Bitboard x) {
                // Unsigned multiplication wraps modulo 2^64, which the hash relies on; the index
                // is read from the bits left on top.
                const uint64_t i = (x * magic) >> shift;
                // Must come before `seen` is touched, since operator[] does not check its index.
                ASSERT_LT(i, size);
                EXPECT_FALSE(seen[i]) << (fileRank ? "rook " : "bishop ") << s;
                seen[i] = true;
                top = std::max(top, i);
                ++count;
            });
            // Distinct indices below size, and as many as size, leave no slot unused.
            EXPECT_EQ(count, size);
            EXPECT_EQ(top, size - 1);
        }
    }
}
