// The search signature pinned: node count, score and move of every signature
// position, and their total. A change that moves any of them changes what the
// search does; it needs its own reason, and these figures are then taken anew
// from `tests/signature`.
#include <gtest/gtest.h>

#include <string>

#include "support/Signature.h"

namespace zandrel::testing {
namespace {

struct Pinned {
    int64_t nodes;
    int32_t score;
    const char* move;
};

// In the order of signaturePositions.
constexpr Pinned pinned[] = {
    {363193, -108, "g2g3"}, {237945, 28, "e2a6"},   {355930, 40, "c4d5"},   {25684, 28, "b1c3"},
    {302193, 24, "c2c3"},   {101292, 696, "b7f3"},  {130116, 24, "c3d5"},   {172207, 636, "a5a3"},
    {82204, -376, "c3b2"},  {92355, 12, "h2h3"},    {22301, 28, "f2e3"},    {27185, 220, "f4f5"},
};
constexpr int64_t pinnedTotal = 1912605;

TEST(Signature, EveryPositionAndTheTotalKeepTheirCounts) {
    static_assert(std::size(pinned) == std::size(signaturePositions));
    ensureMagicTables();
    int64_t total = 0;
    for (size_t i = 0; i < std::size(pinned); ++i) {
        const SignaturePos& sp = signaturePositions[i];
        const SignatureResult r = signatureSearch(sp);
        EXPECT_EQ(r.nodes, pinned[i].nodes) << sp.name;
        EXPECT_EQ(r.score, pinned[i].score) << sp.name;
        EXPECT_EQ(r.move, pinned[i].move) << sp.name;
        total += r.nodes;
    }
    EXPECT_EQ(total, pinnedTotal);
}

}  // namespace
}  // namespace zandrel::testing
