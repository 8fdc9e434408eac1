/*
 * Checks the tuner's tournament schedule, in which each pair of players meets once in round-robin
 * order and colours swap at every second place of the list; pairsOf cuts the games down to index
 * pairs for comparison.
 */
#include "tools/tunerunner/Pairings.h"

#include <gtest/gtest.h>

#include <set>

using namespace zandrel;

namespace {

std::vector<std::pair<int32_t, int32_t>> pairsOf(const std::vector<Pairing>& games) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Pairing& g : games) {
        EXPECT_TRUE(isUnplayed(g));
        out.push_back(g.pair);
    }
    return out;
}

}  // namespace

TEST(TunerPairings, SmallTournaments) {
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(pairsOf(tournamentGames(0)), P{});
    EXPECT_EQ(pairsOf(tournamentGames(1)), P{});
    EXPECT_EQ(pairsOf(tournamentGames(2)), (P{{0, 1}}));
    EXPECT_EQ(pairsOf(tournamentGames(3)), (P{{0, 1}, {2, 0}, {1, 2}}));
    EXPECT_EQ(pairsOf(tournamentGames(4)), (P{{0, 1}, {2, 0}, {0, 3}, {2, 1}, {1, 3}, {3, 2}}));
    EXPECT_EQ(alternateColours({}), P{});
    EXPECT_EQ(alternateColours({{5, 4}}), (P{{5, 4}}));
    // Equal elements are paired like different ones.
    EXPECT_EQ(roundRobinPairs({7, 7, 1}), (P{{7, 7}, {7, 1}, {7, 1}}));
}

TEST(TunerPairings, TwelvePlayers) {
    const auto pairs = pairsOf(tournamentGames(12));
    // 12 * 11 / 2 = 66 pairs; the fixed places read below need them, so a wrong size ends the test
    // here.
    ASSERT_EQ(pairs.size(), 66u);
    const std::vector<std::pair<int32_t, int32_t>> head{{0, 1}, {2, 0}, {0, 3}, {4, 0}, {0, 5}, {6, 0}};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), pairs.begin()));
    EXPECT_EQ(pairs[10], (std::pair<int32_t, int32_t>{0, 11}));
    // Player 0 fills places 0 to 10, and place 11 is odd, so {1, 2} is turned into {2, 1}.
    EXPECT_EQ(pairs[11], (std::pair<int32_t, int32_t>{2, 1}));
    EXPECT_EQ(pairs[12], (std::pair<int32_t, int32_t>{1, 3}));
    EXPECT_EQ(pairs.back(), (std::pair<int32_t, int32_t>{11, 10}));
    std::set<std::pair<int32_t, int32_t>> unordered;
    for (auto [a, b] : pairs) {
        EXPECT_NE(a, b);
        // Sorting the two indices makes {2, 0} and {0, 2} one entry, so a repeated pair would
        // leave fewer than 66.
        unordered.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(unordered.size(), 66u);
}
