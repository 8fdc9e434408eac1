/*
 * Checks how tuning candidates are drawn, limited and blended. Uniform draws in pairs become
 * normal values in gaussSample, which newCandidates scales by the root of each spread, adds to the
 * centre and limits by tuningParamTable. A scripted source makes these paths exact, and its used()
 * count shows how many draws were consumed; tests on the process-wide source check only ranges and
 * statistics. The remaining tests cover the starting distribution, its text form, the blend of old
 * and new values, and settings laid over the tuning table.
 */
#include "Eval/TuningParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Eval/EvalParamFile.h"
#include "support/ScriptedSource.h"

using namespace zandrel;
using zandrel::testing::ScriptedSource;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Inside the unnamed namespace this hides the nan function that <cmath> can declare globally.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The polar method's value for an accepted pair (u, 0).
double polarOf(double u) { return u * std::sqrt((-2.0 * std::log(u * u)) / (u * u)); }

// Exact equality holds only while gaussSample multiplies, divides and takes the root in the same
// order as these expressions.
TEST(GaussSample, RejectsPairsOutsideTheOpenDisc) {
    // (0.8, 0.7) lies outside the unit disc, (0, 0) at its centre, (1, 0) on
    // its edge: all three are drawn again.
    ScriptedSource src({0.8, 0.7, 0.0, 0.0, -1.0, 0.0, 0.6, 0.0});
    const double z = gaussSample(src);
    EXPECT_EQ(src.used(), 8u);
    EXPECT_NEAR(z, 1.42944, 1e-5);
    EXPECT_EQ(z, polarOf(0.6));

    // The companion value from v is dropped: the next sample draws anew.
    ScriptedSource two({0.3, 0.4, -0.5, 0.5});
    // 0.3² + 0.4² = 0.25 is the squared radius, used both in the logarithm and as the divisor.
    EXPECT_EQ(gaussSample(two), 0.3 * std::sqrt((-2.0 * std::log(0.25)) / 0.25));
    EXPECT_EQ(gaussSample(two), -0.5 * std::sqrt((-2.0 * std::log(0.5)) / 0.5));
}

TEST(GaussSample, ClockSeededDrawsAreStandardNormal) {
    UniformSource& src = processUniformSource();
    constexpr int n = 100000;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < n; ++i) {
        const double u = src.uniformDraw();
        ASSERT_TRUE(u >= -1.0 && u < 1.0) << u;
        const double z = gaussSample(src);
        sum += z;
        sumSq += z * z;
    }
    const double mean = sum / n;
    // With 100000 samples the standard error is about 0.003 for the mean and 0.0045 for the
    // variance, so both tolerances are wide enough for practically any seed.
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(sumSq / n - mean * mean, 1.0, 0.05);
}

TEST(NewCandidates, NoCandidatesDrawNothing) {
    ScriptedSource src({});
    EXPECT_TRUE(newCandidates(src, initialDistrib(), 0).empty());
    EXPECT_TRUE(newCandidates(src, initialDistrib(), -3).empty());
    EXPECT_EQ(src.used(), 0u);
}

TEST(NewCandidates, DrawsCandidateByCandidateParameterByParameter) {
    // Three parameters with spread 4: candidate i, parameter j gets the
    // (3i + j)-th accepted pair.
    ParamDistrib d{20, {50, -15, 1}, {4, 4, 4}};
    // Each u is non-zero and inside the disc with v = 0, so no pair is redrawn and the draw count
    // is exactly two per parameter.
    const double us[] = {0.1, 0.2, 0.3, -0.1, -0.2, -0.3};
    std::vector<double> draws;
    for (double u : us) draws.insert(draws.end(), {u, 0.0});
    ScriptedSource src(draws);
    const auto cands = newCandidates(src, d, 2);
    EXPECT_EQ(src.used(), draws.size());
    ASSERT_EQ(cands.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(cands[i].size(), 3u);
        for (int j = 0; j < 3; ++j) {
            // A spread is a variance: 4 scales the draw by its root, 2. For i = 1, j = 0 the draw
            // is us[3] = -0.1, polarOf gives about -3.035, and 50 - 6.07 leaves 43.93, within
            // 0..100.
            const double raw = d.centres[j] + polarOf(us[3 * i + j]) * 2.0;
            EXPECT_EQ(cands[i][j], clampParam(tuningParamTable[j].lo, tuningParamTable[j].hi, raw)) << i << j;
        }
    }
}

TEST(NewCandidates, SpreadsAndLimits) {
    // Row 0 is materialDiff (limits 1..1), row 1 bishopPair (0..100), row 2
    // redundanceRook (-50..0).
    const struct {
        const char* what;
        double centre, spread, u;
        double expected[3];
    } cases[] = {
        {"zero spread gives the centre", 7, 0, 0.5, {1, 7, 0}},
        {"negative spread gives the lower limit", 7, -1, 0.5, {1, 0, -50}},
        {"NaN spread gives the lower limit", 7, nan, 0.5, {1, 0, -50}},
        {"infinite spread, positive draw", 7, inf, 0.5, {1, 100, 0}},
        {"infinite spread, negative draw", 7, inf, -0.5, {1, 0, -50}},
        {"centre beyond the limits", 1e9, 1, 0.5, {1, 100, 0}},
    };
    for (const auto& c : cases) {
        // The same centre and spread go to all three rows, so one case shows three different
        // limits at work. A negative spread has a NaN root, which the limiting turns into the
        // lower limit, just like a NaN spread.
        ParamDistrib d{3, {c.centre, c.centre, c.centre}, {c.spread, c.spread, c.spread}};
        ScriptedSource src({c.u, 0, c.u, 0, c.u, 0});
        const auto cands = newCandidates(src, d, 1);
        ASSERT_EQ(cands.size(), 1u);
        EXPECT_EQ(cands[0], (std::vector<double>(c.expected, c.expected + 3))) << c.what;
    }
}

TEST(NewCandidates, LengthsAreCutToTheShortest) {
    // Centres and spreads of unequal length: the shorter counts.
    ScriptedSource src(std::vector<double>(60, 0.5));
    // The result follows the vectors, not the count field of 20: three spreads mean three values
    // and six draws.
    ParamDistrib shortSpreads{20, std::vector<double>(5, 1.0), std::vector<double>(3, 0.0)};
    EXPECT_EQ(newCandidates(src, shortSpreads, 1)[0].size(), 3u);
    EXPECT_EQ(src.used(), 6u);
    // Longer than the table: drawn in full, limited to the table's 20 rows.
    ParamDistrib longer{20, std::vector<double>(25, 1.0), std::vector<double>(25, 0.0)};
    ScriptedSource src2(std::vector<double>(50, 0.5));
    EXPECT_EQ(newCandidates(src2, longer, 1)[0].size(), 20u);
    EXPECT_EQ(src2.used(), 50u);
}

TEST(NewCandidates, WholePopulationStaysWithinTheLimits) {
    const auto cands = newCandidates(processUniformSource(), initialDistrib(), 12);
    ASSERT_EQ(cands.size(), 12u);
    for (const auto& c : cands) {
        ASSERT_EQ(c.size(), 20u);
        // Both limits of this row are 1, so it stays fixed whatever is drawn.
        EXPECT_EQ(c[FMaterialDiff], 1.0);
        for (int i = 0; i < 20; ++i) {
            EXPECT_GE(c[i], tuningParamTable[i].lo);
            EXPECT_LE(c[i], tuningParamTable[i].hi);
        }
    }
}

TEST(Distribution, InitialDistributionAndText) {
    const ParamDistrib d = initialDistrib();
    EXPECT_EQ(d.count, 20);
    EXPECT_EQ(d.centres, tuningDefaults());
    EXPECT_EQ(d.spreads, (std::vector<double>{1,  100, 50, 1,  30,  20,  20,  20,  100, 80,
                                              50, 50,  50, 50, 100, 100, 200, 300, 400, 500}));
    // The spread is the larger magnitude of the two limits, not their distance: -100 and 20 give
    // 100, not 120.
    EXPECT_EQ(initialSpread(-100, 20), 100);
    EXPECT_EQ(initialSpread(-0.5, 0.25), 0.5);
    EXPECT_EQ(showParamDistrib({2, {1, 50}, {1, 100}}), "(2,([1.0,50.0],[1.0,100.0]))");
    // The double nearest to 1e23 lies slightly below it. Shortest round-trip printing such as
    // std::to_chars would give 1e+23, so changing the formatter can break this text.
    EXPECT_EQ(showParamDistrib({0, {}, {-2.5, 1e23}}), "(0,([],[-2.5,9.999999999999999e22]))");
}

TEST(Distribution, BlendingHelpers) {
    EXPECT_EQ(halveValue(-7.0), -3.5);
    EXPECT_EQ(squaredDiff(1.5, -2.5), 16.0);
    // Only the first argument is halved here: 1 / 2 + 10 = 10.5. The second is added as it stands,
    // and the unmatched 3 is dropped.
    EXPECT_EQ(blendValues(std::vector<double>{1, 2, 3}, std::vector<double>{10, 20}), (std::vector<double>{10.5, 21}));
    EXPECT_TRUE(blendValues(std::vector<double>{}, std::vector<double>{1}).empty());
    // Per parameter the blend is half the old value and half the new one.
    const std::vector<double> olds{40, -12}, news{60, -4};
    // The new values must be halved before the call: 60 becomes 30, and 40 / 2 + 30 = 50.
    std::vector<double> halves;
    for (double x : news) halves.push_back(halveValue(x));
    EXPECT_EQ(blendValues(olds, halves), (std::vector<double>{50, -8}));
}

TEST(ToolsTable, SettingsOverTheToolsDefaults) {
    const std::vector<ParamSetting> settings = parseEvalParams("materialDiff = 8\nbishopPair = 10\nnoSuch = 3\n");
    const EvalState es = makeTuningParams(settings);
    // The setting of 8 is cut to the row's only allowed value, while the unknown name noSuch is
    // ignored without an error.
    EXPECT_EQ(es.esDParams[FMaterialDiff], 1.0);
    EXPECT_EQ(es.esDParams[FBishopPair], 10.0);
    EXPECT_EQ(es.esDParams[FPassPawn7], 374.0);
    EXPECT_EQ(tuningDefaultState(), makeTuningParams({}));
    EXPECT_EQ(clampTuningParams(std::vector<double>{5, -1, nan}), (std::vector<double>{1, 0, -50}));
}

}  // namespace
