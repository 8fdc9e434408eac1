/*
 * Follows training samples from text to a fitted value: a line is parsed into a root vector and
 * its successor vectors, samples are packed into a set, and the set computes the objective for
 * given weights. The objective is the sum of absolute weights plus, for each sample with
 * successors, the squared difference between the root's dot product and the largest successor's.
 * Hand-worked cases fix the meaning, and a plain reimplementation checks the packed forms bit for
 * bit. The last test covers the wrapper that splits a whole text and delays parsing until it is
 * called.
 */
#include "tools/weightfit/FitSamples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace zandrel::weightfit {
namespace {

using V = std::vector<double>;
constexpr double inf = std::numeric_limits<double>::infinity();

// Blanks may stand between tokens, and extra parentheses may wrap a number, a list or the whole
// pair. Numbers out of range are accepted too: they become an infinity or 0.
TEST(ParseSample, AcceptedForms) {
    const struct {
        const char* line;
        Sample sample;
    } cases[] = {
        {"([1,0,-3],[[2,0,-3],[1,-1,0]])", {{1, 0, -3}, {{2, 0, -3}, {1, -1, 0}}}},
        {"([1,0,-3],[])", {{1, 0, -3}, {}}},
        {"([],[[],[7]])", {{}, {{}, {7}}}},
        {" \t( [ 1 ,2 ] ,[ [3 ] ] )\v\f \r", {{1, 2}, {{3}}}},
        {"(([1]),[[2]])", {{1}, {{2}}}},
        {"(([1],[[2]]))", {{1}, {{2}}}},
        {"( ( (([1])) , ([[(2),((-3))]]) ) )", {{1}, {{2, -3}}}},
        {"([1.5,-2.25e1,3E-2,4e+1,0.5e-1],[])", {{1.5, -22.5, 0.03, 40, 0.05}, {}}},
        {"([1e999,-1e999,1e-999],[])", {{inf, -inf, 0}, {}}},
    };
    for (const auto& c : cases) {
        // Catching here reports the refused line and lets the remaining cases run.
        try {
            EXPECT_EQ(parseSample(c.line), c.sample) << c.line;
        } catch (const SampleParseError& e) {
            ADD_FAILURE() << c.line << ": " << e.what();
        }
    }
    // -0 equals 0 under ==, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(parseSample("([-0],[])").root[0]));

    // The pair's own parentheses count towards the limit: exactly maxParenDepth is accepted, one
    // more is refused below.
    const std::string deep = std::string(maxParenDepth, '(') + "[1],[]" + std::string(maxParenDepth, ')');
    EXPECT_EQ(parseSample(deep).root, V{1});
}

TEST(ParseSample, RefusedForms) {
    const char* cases[] = {
        "",          "   \r",     "([1],[[2]]) x",  "([1],[[2]]", "[1],[[2]]",  "([1]),[[2]])",    "([1],[[2]]))",
        "([1.],[])", "([.5],[])", "([+1],[])",      "([- 1],[])", "([NaN],[])", "([Infinity],[])", "([0x10],[])",
        "([1,],[])", "([1],[2])", "([1],[[2]],[])", "([1e],[])",  "([1 2],[])", "((1),[])",        "([1],([2]))",
    };
    for (const char* line : cases) EXPECT_THROW(parseSample(line), SampleParseError) << line;

    const std::string tooDeep = std::string(maxParenDepth + 1, '(') + "[1],[]" + std::string(maxParenDepth + 1, ')');
    EXPECT_THROW(parseSample(tooDeep), SampleParseError);
    // Far deeper than any stack would take if the reader recursed.
    EXPECT_THROW(parseSample(std::string(1 << 20, '(')), SampleParseError);
    try {
        // Columns count from 1: the sample takes 11 characters, the blank is column 12 and the x
        // is 13. The list above already checks that this text throws; here the message matters.
        parseSample("([1],[[2]]) x");
    } catch (const SampleParseError& e) {
        EXPECT_STREQ(e.what(), "unexpected text after the sample at column 13");
    }
}

TEST(SplitLines, LineFeedsOnly) {
    using L = std::vector<std::string_view>;
    // A line feed ends a line rather than separating two, so a final one adds no empty line. A
    // carriage return stays in the line, and the sample parser takes it as a blank.
    EXPECT_EQ(splitLines(""), L{});
    EXPECT_EQ(splitLines("a\n"), L{"a"});
    EXPECT_EQ(splitLines("a\r\nb"), (L{"a\r", "b"}));
    EXPECT_EQ(splitLines("a\n\n"), (L{"a", ""}));
}

double objectiveOf(std::initializer_list<const char*> lines, const V& w) {
    SampleSet set;
    for (const char* line : lines) set.add(parseSample(line));
    return set.objective(w);
}

TEST(FitObjective, Terms) {
    const V w{1, -2, 3};  // the absolute sum is 6
    const struct {
        const char* what;
        const char* line;
        double value;
    } cases[] = {
        {"no successors", "([5,5,5],[])", 6},
        {"root shorter than the weights", "([1],[[1,1,1]])", 6 + (1 - 2) * (1 - 2)},
        {"root longer than the weights", "([1,1,1,9,9],[[0]])", 6 + 2 * 2},
        {"largest successor counts", "([0,0,0],[[1],[0,0,1],[0,1]])", 6 + 3 * 3},
        {"successors of mixed lengths", "([0],[[1],[1,1],[0,0,-5]])", 6 + 1},
        {"CR, blanks and parentheses", " ( ([0], [ [1] , ([0,0,1]) ]) ) \r", 6 + 3 * 3},
        {"negative difference", "([0,0,-1],[[1,0,0]])", 6 + 4 * 4},
    };
    // Dot products stop at the shorter vector. For the root [1], 1 * 1 = 1 meets the successor's 1
    // - 2 + 3 = 2, giving 6 + 1 = 7; in the mixed-length case the successors give 1, -1 and -15,
    // so the largest is 1.
    for (const auto& c : cases) EXPECT_EQ(objectiveOf({c.line}, w), c.value) << c.what;
    EXPECT_EQ(objectiveOf({}, w), 6);
    // The three samples add (1 - 0)^2, nothing and (0 - 2)^2.
    EXPECT_EQ(objectiveOf({"([1],[[0]])", "([0],[])", "([0],[[2]])"}, w), 6 + 1 + 4);
    EXPECT_EQ(objectiveOf({"([1],[[0]])"}, V{}), 0);
}

// The plain form of the objective, sums in the order the packed form keeps.
double plainObjective(const std::vector<Sample>& samples, const V& w) {
    auto dot = [&](const V& u) {
        double s = 0.0;
        for (size_t i = 0; i < std::min(u.size(), w.size()); ++i) s += u[i] * w[i];
        return s;
    };
    // The squared terms are summed apart from the absolute weights and joined at the end. Folding
    // them into one running sum could change the last bits and break the comparison.
    double terms = 0.0;
    for (const Sample& s : samples) {
        if (s.successors.empty()) continue;
        double m = dot(s.successors[0]);
        for (size_t k = 1; k < s.successors.size(); ++k) m = std::max(m, dot(s.successors[k]));
        const double d = dot(s.root);
        terms += (d - m) * (d - m);
    }
    double a = 0.0;
    for (double x : w) a += std::fabs(x);
    return a + terms;
}

TEST(FitObjective, PackedSumsAreBitIdenticalToThePlainForm) {
    // A fixed seed and plain remainders repeat the same data on every run; the standard
    // distributions may differ between libraries.
    std::mt19937_64 rng(99);
    auto value = [&] {
        // Three in four values are integers from -20 to 20, the rest multiples of 1/512 below 98
        // in size. Their numerators fit a float's 24-bit significand, which the compact check
        // below relies on.
        return rng() % 4 ? static_cast<double>(static_cast<int>(rng() % 41) - 20)
                         : std::ldexp(static_cast<double>(rng() % 100000) - 50000, -9);
    };
    auto vec = [&](size_t n) {
        V v(n);
        for (double& x : v) x = value();
        return v;
    };
    std::vector<Sample> samples;
    SampleSet set;
    for (int k = 0; k < 400; ++k) {
        Sample s;
        // Most vectors have 20 components; the others have 0 to 23, to reach the uneven lengths. A
        // count of 0 gives samples that add no term.
        s.root = vec(rng() % 8 ? 20 : rng() % 24);
        const size_t count = rng() % 45;
        const bool ragged = rng() % 5 == 0;
        for (size_t j = 0; j < count; ++j) s.successors.push_back(vec(ragged ? rng() % 24 : 20));
        set.add(s);
        samples.push_back(std::move(s));
    }
    std::vector<V> weights;
    // Weights as long as the usual vector, shorter, longer and empty.
    for (size_t n : {20u, 7u, 23u, 0u})
        for (int t = 0; t < 5; ++t) {
            V w(n);
            for (double& x : w) x = std::ldexp(static_cast<double>(rng() % 2000001) - 1000000, -13);
            weights.push_back(w);
        }
    auto expectSame = [&](const SampleSet& packed, const std::vector<Sample>& plain) {
        for (const V& w : weights)
            EXPECT_EQ(std::bit_cast<uint64_t>(packed.objective(w)), std::bit_cast<uint64_t>(plainObjective(plain, w)))
                << w.size();
    };
    expectSame(set, samples);
    // Every value here is a float exactly: the compact form holds floats.
    set.compact();
    EXPECT_TRUE(set.isCompact());
    expectSame(set, samples);

    // One value that is no float keeps the doubles.
    samples.push_back({{0.1}, {{0.2}}});
    set.add(samples.back());
    // Adding a sample to a compact set takes it back to doubles at once. 0.1 has no exact float,
    // so the next compact() leaves it there.
    EXPECT_FALSE(set.isCompact());
    set.compact();
    EXPECT_FALSE(set.isCompact());
    expectSame(set, samples);
}

TEST(FitObjective, ParsesAtFirstCallAndNamesTheLine) {
    // Construction accepts the bad text and counts the empty line; the error appears at the call,
    // with lines numbered from 1.
    FitObjective objective("([1],[[0]])\n\n([1],[])");
    EXPECT_EQ(objective.lineCount(), 3u);
    try {
        objective(V{1});
        ADD_FAILURE() << "an empty line was read";
    } catch (const SampleParseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("line 2: ", 0), 0u) << e.what();
    }
    FitObjective good("([1],[[0]])\r\n([2],[])\n");
    EXPECT_EQ(good.lineCount(), 2u);
    // |3| + (3 - 0)^2 = 12; the second line has no successors.
    EXPECT_EQ(good(V{3}), 3 + 9);
}

}  // namespace
}  // namespace zandrel::weightfit
