#include "tools/tunerunner/MatchResult.h"

#include <gtest/gtest.h>

#include "FatalText.h"

using namespace zandrel;
using zandrel::testing::failureOf;

TEST(TunerMatchResult, ScoreLines) {
    const struct {
        const char* line;
        MatchScore score;
    } cases[] = {
        {"Score of a vs b: 1 - 0 - 1", {1, 0, 1}},
        {"Score of a vs b: 0 - 2 - 0", {0, 2, 0}},
        {"Score of a vs b: 12 - 3 - 5", {12, 3, 5}},
        {"Score of a vs b: 1 x 0 y 1", {1, 0, 1}},
        {"Score of a vs b: 1 - 0 - 1  [0.750] 2", {0, 1, 2}},
        {"Score of e1-1-1.txt vs e1-1-2.txt:\t-1 - 0 - 1\r", {-1, 0, 1}},
        {"7 - 8 - 9", {7, 8, 9}},  // five words, nothing before the counts
    };
    for (const auto& c : cases) EXPECT_EQ(parseScoreLine(c.line), c.score) << c.line;
}

TEST(TunerMatchResult, ScoreLineFailures) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"Score of a b c", "not a number: \"Score\""},
        {"Score: 1 - 0", "listToTrio"},
        {"Score of a vs b: 1 - 0 - +1", "not a number: \"+1\""},
        {"Score of a vs b: 1 - 0 - 1.5", "not a number"},
        {"Score of a vs b: 1 - 0 - 99999999999", "not a number"},
    };
    for (const auto& c : cases) {
        const std::string m = failureOf([&] { parseScoreLine(c.line); });
        EXPECT_NE(m.find(c.message), std::string::npos) << c.line << ": " << m;
        EXPECT_NE(m.find(c.line), std::string::npos) << m;
    }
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
