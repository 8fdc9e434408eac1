/*
 * Exercises a stepwise random search over weight vectors: each step draws 50 candidates from a
 * distribution of centres and spreads, clamps and scores them, keeps the best point so far and
 * moves the distribution towards the elites. Random draws come from a source passed in and
 * progress goes to a stream passed in, so a test can script the candidates and compare the printed
 * text exactly. The update rule, the ordering of scores and the number text are also checked on
 * their own.
 */
#include "tools/weightfit/FeatureOptimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "support/ScriptedSource.h"

namespace zandrel::weightfit {
namespace {

using V = std::vector<double>;
using zandrel::testing::ScriptedSource;

const Clamp noClamp = [](std::span<const double> x) { return V(x.begin(), x.end()); };

// Draws whose Gaussian values are u * sqrt(-2 ln u^2 / u^2), one pair each.
std::vector<double> pairsOf(const std::vector<double>& us) {
    std::vector<double> draws;
    // The zero second draw makes the squared radius u^2, so a u strictly between 0 and 1 stays
    // inside the unit disc. Its value is then sqrt(-4 ln u), which falls as u grows: distinct u
    // give distinct candidates.
    for (double u : us) draws.insert(draws.end(), {u, 0.0});
    return draws;
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(FeatureOptimizer, NoStepsReturnTheStartPoint) {
    ScriptedSource src({});
    std::ostringstream out;
    int calls = 0;
    const V best = optimizeSteps([&](std::span<const double>) { return ++calls; }, noClamp, 0, V{3, 4}, std::nullopt,
                                 WeightDist{2, {0, 0}, {1, 1}}, src, out);
    EXPECT_EQ(best, (V{3, 4}));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(calls, 0);
}

TEST(FeatureOptimizer, OneStepPrintsItsBlockAndReplacesTheStart) {
    // One weight, mean 10, variance 0: every candidate is 10. The start point
    // 0 scores better but is never scored and is replaced.
    SplitMixSource src(1);
    std::ostringstream out;
    std::vector<V> seen;
    const V best = optimizeSteps(
        [&](std::span<const double> w) {
            seen.emplace_back(w.begin(), w.end());
            return -2.5;
        },
        noClamp, 1, V{0}, std::nullopt, WeightDist{1, {10}, {0}}, src, out);
    EXPECT_EQ(best, V{10});
    ASSERT_EQ(seen.size(), 50u);
    for (const V& w : seen) EXPECT_EQ(w, V{10});
    EXPECT_EQ(out.str(),
              "Generate candidates with dist (1,([10.0],[0.0]))\n"
              "----------------------\n"
              "*** Current best so far: [10.0]\n"
              "Step ended, min = Just (-2.5), steps to go: 0\n"
              "======================\n");
}

TEST(FeatureOptimizer, RankingTiesAndNaN) {
    // Fifty distinct draws per step; the objective ranks by a table.
    std::vector<double> us;
    // Two steps of 50 one-weight candidates use 100 pairs. u runs from 1/64 to 50/64 and then
    // repeats, so candidate k of step 1 gets (k + 1) / 64.
    for (int k = 0; k < 100; ++k) us.push_back((k % 50 + 1) / 64.0);
    ScriptedSource src(pairsOf(us));
    std::ostringstream out;
    int call = 0;
    // Step 1: candidates 0-9 score NaN, the rest 7 except candidate 30, 40 and 45, which score 3.
    // Step 2: every candidate scores 3, equal to the best: the best stays.
    const V best = optimizeSteps(
        [&](std::span<const double>) {
            const int k = call++;
            if (k >= 50) return 3.0;
            // The NaN scores come first because a plain < is false against NaN and could leave one
            // in front. Among the tied 3s the earliest, candidate 30, has to win.
            if (k < 10) return std::nan("");
            return k == 30 || k == 40 || k == 45 ? 3.0 : 7.0;
        },
        noClamp, 2, V{0}, std::nullopt, WeightDist{1, {0}, {1}}, src, out);
    // Candidate 30 drew u = 31/64, and with centre 0 and spread 1 the Gaussian value is the weight
    // itself. Step 2 draws from a moved distribution, so finding z30 at the end shows that an
    // equal score does not replace the best.
    const double z30 = [] {
        ScriptedSource one(pairsOf({31 / 64.0}));
        return gaussSample(one);
    }();
    EXPECT_EQ(best, V{z30});
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 10u);
    // A step prints five lines: index 3 closes step 1, while 7 and 8 are the best point and
    // closing line of step 2.
    EXPECT_EQ(lines[3], "Step ended, min = Just 3.0, steps to go: 1");
    EXPECT_EQ(lines[8], "Step ended, min = Just 3.0, steps to go: 0");
    EXPECT_EQ(lines[7], "*** Current best so far: [" + showTuningReal(z30) + "]");
}

TEST(FeatureOptimizer, ElitesMoveTheDistribution) {
    // Component 0 has mean 3 and variance 10 / 4 = 2.5, the squared deviations divided by n - 1.
    // The other two do not vary.
    const std::vector<V> elite = {{1, 10, 5}, {2, 10, 5}, {3, 10, 5}, {4, 10, 5}, {5, 10, 5}};
    const WeightDist moved = moveDistribution(WeightDist{3, {0, 10, 9}, {1, 4, 2}}, elite);
    EXPECT_EQ(moved.count, 3);
    // Each centre is 0.7 of the old one plus 0.3 of the elite mean: 0.9, 10 and 7.8. The sums are
    // spelled out so that they round as the code's do, since EXPECT_EQ allows no tolerance.
    EXPECT_EQ(moved.centres, (V{0.7 * 0 + 0.3 * 3, 0.7 * 10 + 0.3 * 10, 0.7 * 9 + 0.3 * 5}));
    EXPECT_EQ(moved.spreads, (V{0.7 * 1 + 0.3 * 2.5, 0.7 * 4, 0.7 * 2}));

    // The count limits the components that survive; shorter vectors cut the rest.
    const WeightDist cut = moveDistribution(WeightDist{2, {0, 0, 0}, {1, 1, 1}}, elite);
    EXPECT_EQ(cut.centres.size(), 2u);
    EXPECT_EQ(cut.spreads.size(), 2u);
    std::vector<V> ragged = elite;
    // A single elite of length 1 is enough to cut the result to one component.
    ragged[2] = {1};
    EXPECT_EQ(moveDistribution(WeightDist{3, {0, 0, 0}, {1, 1, 1}}, ragged).centres.size(), 1u);
}

TEST(FeatureOptimizer, FixedComponentAndShrinkingCount) {
    // Component 0 is clamped to 1: its variance shrinks by 0.7 per step.
    // The count 2 leaves the third component out after the first update.
    SplitMixSource src(5);
    std::ostringstream out;
    std::vector<size_t> sizes;
    const Clamp fixFirst = [](std::span<const double> x) {
        V v(x.begin(), x.end());
        if (!v.empty()) v[0] = 1;
        return v;
    };
    optimizeSteps(
        [&](std::span<const double> w) {
            sizes.push_back(w.size());
            return w.size() > 1 ? std::fabs(w[1]) : 0.0;
        },
        fixFirst, 3, V{}, std::nullopt, WeightDist{2, {1, 0, 0}, {4, 1, 1}}, src, out);
    ASSERT_EQ(sizes.size(), 150u);
    EXPECT_EQ(sizes[0], 3u);
    EXPECT_EQ(sizes[50], 2u);
    const auto lines = linesOf(out.str());
    EXPECT_EQ(lines[5].rfind("Generate candidates with dist (2,([1.0,", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find("],[" + showTuningReal(0.7 * 4) + ","), std::string::npos) << lines[5];
    EXPECT_NE(lines[10].find("],[" + showTuningReal(0.7 * (0.7 * 4)) + ","), std::string::npos) << lines[10];
}

TEST(FeatureOptimizer, OptionalRealText) {
    EXPECT_EQ(showOptionalReal(std::nullopt), "Nothing");
    EXPECT_EQ(showOptionalReal(1523.75), "Just 1523.75");
    EXPECT_EQ(showOptionalReal(-2.5), "Just (-2.5)");
    // The sign bit decides on the parentheses, as -0.0 is not less than 0.
    EXPECT_EQ(showOptionalReal(-0.0), "Just (-0.0)");
    EXPECT_EQ(showOptionalReal(std::nan("")), "Just NaN");
    EXPECT_EQ(showOptionalReal(-std::numeric_limits<double>::infinity()), "Just (-Infinity)");
    // NaN sorts after numbers and ties with itself, which keeps the ordering strict enough for
    // sorting.
    EXPECT_TRUE(valueBefore(1, std::nan("")));
    EXPECT_FALSE(valueBefore(std::nan(""), 1));
    EXPECT_FALSE(valueBefore(std::nan(""), std::nan("")));
    EXPECT_FALSE(valueBefore(2, 2));
}

}  // namespace
}  // namespace zandrel::weightfit
