/*
 * Carries the fit from the file to the printed weights: the bytes go into a FitObjective, the
 * search calls it starting from the default weights, and the best point is printed by name.
 * Samples are parsed at the objective's first call, so a bad line is reported after
 * "Optimizing..." has been printed, and not at all with 0 steps.
 */
#include "tools/weightfit/WeightFit.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "Eval/TuningParams.h"
#include "tools/weightfit/FeatureOptimizer.h"
#include "tools/weightfit/FitSamples.h"

namespace zandrel::weightfit {

namespace {

std::string readBytes(const std::string& fileName) {
    // Cleared so that the message cannot carry the reason of an earlier failure.
    errno = 0;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + fileName + ": " + std::strerror(errno));
    try {
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // A read error that only marks the stream would otherwise pass for the end of the file.
        if (in.bad()) throw std::runtime_error("read error");
        return bytes;
    } catch (const std::exception& e) {  // a directory, for one, fails only here
        throw std::runtime_error("cannot read " + fileName + ": " + e.what());
    }
}

}  // namespace

void printOptimum(std::span<const double> values, std::ostream& out) {
    const size_t n = std::min(values.size(), tuningParamTable.size());
    for (size_t i = 0; i < n; ++i) out << tuningParamTable[i].name << " = " << showTuningReal(values[i]) << '\n';
}

int runWeightFit(const std::string& fileName, int32_t steps, UniformSource& src, std::ostream& out,
                 std::ostream& errors) {
    try {
        out << "Reading the vectors..." << std::endl;
        FitObjective objective(readBytes(fileName));
        // Weights fitted to nothing are no result.
        if (objective.lineCount() == 0)
            throw std::runtime_error(fileName + ": no samples to fit the weights to (the file is empty)");
        out << objective.lineCount() << " samples read" << '\n';
        out << "Optimizing..." << std::endl;

        const std::vector<double> start = tuningDefaults();
        // Wrapped by reference because std::function copies its callable: a copied FitObjective
        // would hold views into another object's bytes and parse the lines for itself.
        const std::vector<double> best = optimizeSteps([&](std::span<const double> w) { return objective(w); },
                                                       [](std::span<const double> x) { return clampTuningParams(x); },
                                                       steps, start, std::nullopt, initialDistrib(), src, out);

        out << "======================\n";
        out << "Optimum is:\n";
        printOptimum(best, out);
        out.flush();
        return 0;
    } catch (const SampleParseError& e) {
        // Caught before its base class, as its message has the line but not the file name.
        // Flushing first puts the progress lines ahead of the error.
        out.flush();
        errors << "weightfit: " << fileName << ": " << e.what() << std::endl;
    } catch (const std::exception& e) {
        out.flush();
        errors << "weightfit: " << e.what() << std::endl;
    }
    return 1;
}

}  // namespace zandrel::weightfit
