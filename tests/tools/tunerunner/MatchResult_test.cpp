#include "tools/tunerunner/MatchResult.h"

#include <gtest/gtest.h>

#include "FatalText.h"

using namespace zandrel;
using zandrel::testing::failureOf;

// The counts follow "Score of <first> vs <second>:", whatever the names
// hold and whatever text follows the counts: matchrunner's line ends with
// them, cutechess-cli's adds the points ratio and the games played.
TEST(TunerMatchResult, ScoreLines) {
    const struct {
        const char* line;
        const char* first;
        const char* second;
        MatchScore score;
    } cases[] = {
        {"Score of a vs b: 1 - 0 - 1", "a", "b", {1, 0, 1}},
        {"Score of a vs b: 12 - 3 - 5", "a", "b", {12, 3, 5}},
        {"Score of a vs b: 1 - 1 - 0  [0.500] 2", "a", "b", {1, 1, 0}},
        {"Score of a vs b: 1 - 0 - 1  [0.750] 2", "a", "b", {1, 0, 1}},
        {"Score of a vs b: 0 - 2 - 0  [0.000] 2", "a", "b", {0, 2, 0}},
        {"Score of e1-1-1.txt vs e1-1-2.txt:\t0 - 0 - 2\r", "e1-1-1.txt", "e1-1-2.txt", {0, 0, 2}},
        // Names that hold what a reader from either end would take for counts.
        {"Score of 1 - 2 - 3 vs x: 4 - 5 - 6: 7 - 8 - 9 x", "1 - 2 - 3", "x: 4 - 5 - 6", {7, 8, 9}},
        {"Score of run 7 vs 8-1-2.txt vs run 7-1-3.txt: 2 - 0 - 0 trailing words 1 - 1 - 1",
         "run 7 vs 8-1-2.txt",
         "run 7-1-3.txt",
         {2, 0, 0}},
        {"Score of a vs b:2-0-0", "a", "b", {2, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseScoreLine(c.line, c.first, c.second), c.score) << c.line;
}

// A line from which no three counts can be read after the two names gives
// no score.
TEST(TunerMatchResult, LinesWithoutCounts) {
    const char* const lines[] = {
        "Score of a vs b: 1 - 0",
        "Score of a vs b: 1 - 0 -",
        "Score of a vs b: 1 x 0 y 1",
        "Score of a vs b: 1 - 0 - one",
        "Score of a vs b: 1 - 0 - +1",
        "Score of a vs b: -1 - 0 - 1",
        "Score of a vs b: 1 - 0 - 1.5",
        "Score of a vs b: 1 - 0 - 1[0.750] 2",
        "Score of a vs b: 1 - 0 - 99999999999",
        "Score of a vs b: [0.750] 2",
        "Score of a vs b:",
        "Score of b vs a: 1 - 0 - 1",
        "Score of a vs bb: 1 - 0 - 1",
        "Score of a vs b 1 - 0 - 1",
        "score of a vs b: 1 - 0 - 1",
        " Score of a vs b: 1 - 0 - 1",
        "1 - 0 - 1",
        "",
    };
    for (const char* line : lines) EXPECT_EQ(parseScoreLine(line, "a", "b"), std::nullopt) << line;
}

TEST(TunerMatchResult, ListToTrio) {
    EXPECT_NE(failureOf([] { listToTrio({1, 2}); }).find("listToTrio"), std::string::npos);
    EXPECT_EQ(listToTrio({4, 5, 6, 7}), (MatchScore{4, 5, 6}));
}

TEST(TunerMatchResult, GameScores) {
    using S = std::vector<std::pair<int32_t, int64_t>>;
    EXPECT_EQ(gameScores({Pairing{{3, 7}, MatchScore{1, 0, 1}}}), (S{{3, 3}, {7, 1}}));
    EXPECT_EQ(gameScores({Pairing{{0, 1}, {}}, Pairing{{2, 0}, {}}}), S{});
    EXPECT_EQ(
        gameScores({Pairing{{0, 1}, {}}, Pairing{{2, 0}, MatchScore{0, 2, 0}}, Pairing{{1, 2}, MatchScore{2, 0, 0}}}),
        (S{{2, 0}, {0, 4}, {1, 4}, {2, 0}}));
}
