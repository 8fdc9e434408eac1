#include "tools/weightfit/WeightFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Eval/EvalParamFile.h"
#include "Eval/Eval.h"
#include "support/ScriptedSource.h"
#include "support/ToolRun.h"

namespace zandrel::weightfit {
namespace {

using testing::ScratchDir;
using testing::ScriptedSource;

// Two samples shaped as samplewriter writes them: one with two successors,
// one without.
constexpr const char* twoLines =
    "([0,0,0,0,0,0,0,0,0,-1,-3,0,-1,0,-1,0,0,0,0,0],[[0,0,0,0,0,0,0,0,-3,-1,-3,-1,-2,1,-1,0,0,0,0,0],"
    "[0,0,0,0,0,0,0,0,0,0,-3,0,0,0,0,0,0,0,0,0]])\n"
    "([1,0,0,0,0,0,0,0,0,0,2,0,0,0,1,0,0,0,0,0],[])\n";

// A fixed sequence of draws in (-1, 1), some of whose pairs fall outside
// the unit disc and are drawn again.
std::vector<double> fixedDraws(size_t n) {
    std::vector<double> draws;
    for (size_t k = 0; k < n; ++k)
        draws.push_back(static_cast<double>(static_cast<int64_t>(k * 7919 % 1999) - 999) / 1000.0);
    return draws;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The last lines of a run: the search's closing line, the program's, the
// heading and one line per parameter.
void expectTail(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 23u);
    const size_t t = lines.size() - 23;
    EXPECT_EQ(lines[t], "======================");
    EXPECT_EQ(lines[t + 1], "======================");
    EXPECT_EQ(lines[t + 2], "Optimum is:");
    for (size_t i = 0; i < tuningParamTable.size(); ++i) {
        const std::string& line = lines[t + 3 + i];
        const std::string prefix = std::string(tuningParamTable[i].name) + " = ";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        const std::optional<double> v = parseParamValue(line.substr(prefix.size()));
        ASSERT_TRUE(v) << line;
        EXPECT_GE(*v, tuningParamTable[i].lo) << line;
        EXPECT_LE(*v, tuningParamTable[i].hi) << line;
    }
    EXPECT_EQ(lines[t + 3], "materialDiff = 1.0");
}

// The numbers of a comma-separated text; none for an empty one.
std::vector<double> numbersOf(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
    return out;
}

// weightfit's objective written out from its definition, apart from the
// program's reader and packing: on each line of the samples' text the first
// innermost bracketed list is the root's features and every later non-empty
// one a successor's; the objective is the sum of |w_i| plus, for each line
// with successors, (root . w - the largest successor . w)^2.
double objectiveFromText(const std::string& samples, const std::vector<double>& w) {
    auto dot = [&w](const std::vector<double>& v) {
        double d = 0.0;
        for (size_t i = 0; i < v.size() && i < w.size(); ++i) d += v[i] * w[i];
        return d;
    };
    double terms = 0.0;
    std::istringstream in(samples);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::vector<double>> lists;
        size_t open = std::string::npos;  // the last "[" not yet closed by a "]"
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '[') open = i;
            if (line[i] != ']' || open == std::string::npos) continue;
            std::vector<double> v = numbersOf(line.substr(open + 1, i - open - 1));
            if (lists.empty() || !v.empty()) lists.push_back(std::move(v));
            open = std::string::npos;
        }
        if (lists.size() < 2) continue;
        double best = -std::numeric_limits<double>::infinity();
        for (size_t j = 1; j < lists.size(); ++j) best = std::max(best, dot(lists[j]));
        const double diff = dot(lists[0]) - best;
        terms += diff * diff;
    }
    double sum = 0.0;
    for (double x : w) sum += std::fabs(x);
    return sum + terms;
}

// The expected text was checked by hand where it can be: materialDiff keeps
// 1.0 and its variance 0.7 after one step, and a line of dashes, the best
// point, the step line and a line of equals signs close each step. The test
// also recomputes the objective of every printed best point, and of the
// printed optimum, from the samples and finds the printed minimum.
TEST(WeightFit, TwoStepsWithFixedDrawsByteForByte) {
    ScratchDir dir;
    dir.write("theVectors.txt", twoLines);
    ScriptedSource src(fixedDraws(20000));
    std::ostringstream out, errors;
    ASSERT_EQ(runWeightFit(dir.file("theVectors.txt"), 2, src, out, errors), 0) << errors.str();
    const std::string golden = readText(std::string(ZANDREL_TEST_DATA) + "/weightfit-two-steps.txt");
    EXPECT_EQ(out.str(), golden);
    EXPECT_EQ(errors.str(), "");
    expectTail(out.str());

    const std::string bestHead = "*** Current best so far: [", minHead = "Step ended, min = Just ";
    std::vector<double> best, optimum;
    double lastMin = 0.0;
    int steps = 0;
    std::istringstream lines(golden);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(bestHead)) {
            best = numbersOf(line.substr(bestHead.size(), line.size() - bestHead.size() - 1));
            ASSERT_EQ(best.size(), tuningParamTable.size()) << line;
        } else if (line.starts_with(minHead)) {
            lastMin = std::stod(line.substr(minHead.size()));
            EXPECT_DOUBLE_EQ(objectiveFromText(twoLines, best), lastMin) << line;
            ++steps;
        } else if (const size_t eq = line.find(" = "); eq != std::string::npos) {
            optimum.push_back(std::stod(line.substr(eq + 3)));
        }
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(optimum, best);
    EXPECT_DOUBLE_EQ(objectiveFromText(twoLines, optimum), lastMin);
}

TEST(WeightFit, Failures) {
    ScratchDir dir;
    SplitMixSource src(3);
    {
        std::ostringstream out, errors;
        EXPECT_EQ(runWeightFit(dir.file("theVectors.txt"), 200, src, out, errors), 1);
        EXPECT_EQ(out.str(), "Reading the vectors...\n");
        EXPECT_NE(errors.str().find("theVectors.txt"), std::string::npos) << errors.str();
    }
    {
        // A directory in the file's place.
        std::filesystem::create_directory(dir.file("theVectors.txt"));
        std::ostringstream out, errors;
        EXPECT_EQ(runWeightFit(dir.file("theVectors.txt"), 200, src, out, errors), 1);
        EXPECT_EQ(out.str(), "Reading the vectors...\n");
        EXPECT_NE(errors.str().find("cannot read " + dir.file("theVectors.txt")), std::string::npos) << errors.str();
        std::filesystem::remove(dir.file("theVectors.txt"));
    }
    {
        // An empty line inside the file fails at the first objective call.
        dir.write("theVectors.txt", "([1],[[2]])\n\n([1],[])\n");
        std::ostringstream out, errors;
        EXPECT_EQ(runWeightFit(dir.file("theVectors.txt"), 200, src, out, errors), 1);
        const std::string text = out.str();
        EXPECT_EQ(
            text.rfind("Reading the vectors...\n3 samples read\nOptimizing...\nGenerate candidates with dist (20,(", 0),
            0u);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
        EXPECT_NE(errors.str().find("theVectors.txt: line 2: "), std::string::npos) << errors.str();
    }
    {
        // No samples, no fit: weights fitted to nothing are no result.
        dir.write("theVectors.txt", "");
        std::ostringstream out, errors;
        EXPECT_EQ(runWeightFit(dir.file("theVectors.txt"), 3, src, out, errors), 1);
        EXPECT_EQ(out.str(), "Reading the vectors...\n");
        EXPECT_NE(errors.str().find(dir.file("theVectors.txt") + ": no samples"), std::string::npos) << errors.str();
    }
}

#if defined(ZANDREL_WEIGHTFIT_PROGRAM) && defined(ZANDREL_SAMPLEWRITER_PROGRAM)
// The programs together: samplewriter's file read back by a full run.
TEST(WeightFitProgram, ReadsWhatSamplewriterWrites) {
    ScratchDir dir;
    dir.write("fens.txt",
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"
              "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4\n"
              "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1\n");
    ASSERT_EQ(dir.run(ZANDREL_SAMPLEWRITER_PROGRAM, "fens.txt"), 0) << dir.read("stderr.txt");
    ASSERT_EQ(dir.run(ZANDREL_WEIGHTFIT_PROGRAM), 0) << dir.read("stderr.txt");
    const std::string out = dir.read("stdout.txt");
    EXPECT_EQ(out.rfind("Reading the vectors...\n3 samples read\nOptimizing...\nGenerate candidates with dist ", 0),
              0u);
    EXPECT_NE(out.find("steps to go: 199\n"), std::string::npos);
    EXPECT_NE(out.find("steps to go: 0\n"), std::string::npos);
    expectTail(out);

    dir.write("theVectors.txt", "([1],[[2]])\n(");
    EXPECT_EQ(dir.run(ZANDREL_WEIGHTFIT_PROGRAM), 1);
    EXPECT_NE(dir.read("stderr.txt").find("line 2"), std::string::npos);
}

// samplewriter on an empty positions file, or on one whose first line is no
// FEN, leaves an empty "theVectors.txt": weightfit then fits nothing and says
// so. A file whose first line is no sample fails as before.
TEST(WeightFitProgram, NoSamplesNoFit) {
    const struct {
        const char* what;
        const char* positions;  // nullptr: the vectors file is written as it stands
        const char* vectors;
        const char* message;
    } cases[] = {
        {"no positions", "", "", "theVectors.txt: no samples"},
        {"a first line that is no FEN", "not a position\n", "", "theVectors.txt: no samples"},
        {"a first line that is no sample", nullptr, "\n", "theVectors.txt: line 1: expected \"(\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.positions) {
            dir.write("fens.txt", c.positions);
            dir.run(ZANDREL_SAMPLEWRITER_PROGRAM, "fens.txt");
            ASSERT_TRUE(dir.exists("theVectors.txt"));
        } else {
            dir.write("theVectors.txt", c.vectors);
        }
        ASSERT_EQ(dir.read("theVectors.txt"), c.vectors);
        EXPECT_EQ(dir.run(ZANDREL_WEIGHTFIT_PROGRAM), 1);
        EXPECT_NE(dir.read("stderr.txt").find(c.message), std::string::npos) << dir.read("stderr.txt");
        EXPECT_EQ(dir.read("stdout.txt").find(" = "), std::string::npos) << dir.read("stdout.txt");
    }
}
#endif

}  // namespace
}  // namespace zandrel::weightfit
