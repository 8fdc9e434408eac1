/*
 * Searches for a weight vector with a low objective value by sampling around a moving
 * distribution. Each step draws candidates, clamps and scores them, sorts them by value and shifts
 * the distribution towards the leading ones, from which the next step draws. The best vector found
 * is carried separately from the distribution, so a poor later step cannot lose it. Random draws
 * and output happen in a fixed order, one candidate after another.
 */
#include "tools/weightfit/FeatureOptimizer.h"

#include <algorithm>
#include <ostream>

namespace zandrel::weightfit {

namespace {

// x * a + y * b element by element, as long as the shorter.
std::vector<double> mix(std::span<const double> x, double a, std::span<const double> y, double b) {
    // Cutting to the shorter input keeps the indexing in range when the lengths differ, at the
    // price of dropping the longer one's tail.
    const size_t n = std::min(x.size(), y.size());
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = a * x[i] + b * y[i];
    return out;
}

}  // namespace

std::string showOptionalReal(std::optional<double> v) {
    if (!v) return "Nothing";
    // A negative number gets parentheses, so its minus sign stays apart from the word before it.
    const std::string text = showTuningReal(*v);
    return text.front() == '-' ? "Just (" + text + ")" : "Just " + text;
}

WeightDist moveDistribution(const WeightDist& dist, std::span<const std::vector<double>> elite) {
    // Sums from the last elite candidate to the first, onto zeros.
    auto foldFromLast = [&](size_t length, auto term) {
        std::vector<double> acc(length, 0.0);
        // The test comes before the decrement, so the unsigned k runs from size - 1 down to 0 and
        // an empty elite is skipped. The order matters for exact results: floating-point sums can
        // change in their last bits when the terms are added in another order.
        for (size_t k = elite.size(); k-- > 0;) {
            const std::vector<double>& e = elite[k];
            acc.resize(std::min(acc.size(), e.size()));
            for (size_t i = 0; i < acc.size(); ++i) acc[i] = term(e[i], i) + acc[i];
        }
        return acc;
    };
    std::vector<double> mean = foldFromLast(static_cast<size_t>(std::max(dist.count, 0)),
                                            [](double x, size_t) { return x; });
    // Divides by the constant, not by elite.size(), so the caller must pass exactly eliteCount
    // vectors.
    for (double& x : mean) x /= static_cast<double>(eliteCount);
    std::vector<double> var = foldFromLast(mean.size(), [&](double x, size_t i) { return squaredDiff(x, mean[i]); });
    // One less than the count, as for a sample variance, so eliteCount must be at least 2.
    for (double& x : var) x /= static_cast<double>(eliteCount - 1);

    WeightDist next;
    next.count = dist.count;
    // Keeps most of the old distribution, which damps the jump a single step can cause: an old
    // centre of 10 and an elite mean of 20 give 0.7 * 10 + 0.3 * 20 = 13.
    next.centres = mix(dist.centres, 0.7, mean, 0.3);
    next.spreads = mix(dist.spreads, 0.7, var, 0.3);
    return next;
}

std::vector<double> optimizeSteps(const Objective& objective, const Clamp& clamp, int32_t steps,
                                  std::vector<double> best, std::optional<double> bestValue, WeightDist dist,
                                  UniformSource& src, std::ostream& out) {
    for (; steps > 0; --steps) {
        out << "Generate candidates with dist " << showParamDistrib(dist) << '\n';
        std::vector<std::vector<double>> cands(candidatesPerStep);
        // Clamped before scoring, so the best vector and the elite hold the values that were
        // really evaluated, not the raw draws.
        for (auto& c : cands) c = clamp(sampleVector(src, dist.spreads, dist.centres));
        std::vector<std::pair<std::vector<double>, double>> scored;
        scored.reserve(cands.size());
        for (auto& c : cands) {
            const double v = objective(c);
            scored.emplace_back(std::move(c), v);
        }
        out << "----------------------\n";

        // Stable, so candidates that valueBefore ranks equal stay in the order they were drawn and
        // the elite is reproducible.
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return valueBefore(a.second, b.second); });
        // A tie keeps the earlier best. Without a best value the first step's leader is taken
        // whatever it scored.
        if (!bestValue || scored.front().second < *bestValue) {
            best = scored.front().first;
            bestValue = scored.front().second;
        }
        out << "*** Current best so far: " << showRealList(best) << '\n';
        out << "Step ended, min = " << showOptionalReal(bestValue) << ", steps to go: " << steps - 1 << '\n';
        out << "======================" << std::endl;

        std::vector<std::vector<double>> elite;
        // Needs at least eliteCount candidates in each step, as the index is not checked.
        for (int k = 0; k < eliteCount; ++k) elite.push_back(scored[k].first);
        dist = moveDistribution(dist, elite);
    }
    return best;
}

std::vector<double> optimizeWeights(const Objective& objective, const Clamp& clamp, std::vector<double> start,
                                    WeightDist dist, UniformSource& src, std::ostream& out) {
    // The start vector is never scored: with no value given, the first step replaces it, and it
    // comes back only if no step runs.
    return optimizeSteps(objective, clamp, searchSteps, std::move(start), std::nullopt, std::move(dist), src, out);
}

}  // namespace zandrel::weightfit
