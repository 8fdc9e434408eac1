// The weight search of weightfit: a population search over a normal
// distribution per weight. Every step draws candidatesPerStep candidates,
// limits them with the caller's clamp, scores them with the objective, keeps
// the eliteCount best and moves the distribution towards their mean and
// spread (0.7 old, 0.3 new); the best candidate of all steps is the result.
// Lower objective values are better. Every step prints a block of progress
// lines.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Eval/TuningParams.h"
#include "Struct/RandomSource.h"

namespace zandrel::weightfit {

// (count, (means, variances)): count is the length of the update's sums, so
// at most that many components survive an update.
using WeightDist = ParamDistrib;

inline constexpr int candidatesPerStep = 50;
inline constexpr int eliteCount = 500 / 100;
inline constexpr int searchSteps = 200;

// The objective is called once per candidate, in drawing order, never on the
// start point; it may print and may throw, which ends the search.
using Objective = std::function<double(std::span<const double>)>;
using Clamp = std::function<std::vector<double>(std::span<const double>)>;

// `steps` steps from the best point and value given; with 0 steps the best
// point is returned at once and nothing is printed.
std::vector<double> optimizeSteps(const Objective& objective, const Clamp& clamp, int32_t steps,
                                  std::vector<double> best, std::optional<double> bestValue, WeightDist dist,
                                  UniformSource& src, std::ostream& out);

// searchSteps steps from the start point, with no best value yet.
std::vector<double> optimizeWeights(const Objective& objective, const Clamp& clamp, std::vector<double> start,
                                    WeightDist dist, UniformSource& src, std::ostream& out);

// "Nothing", or "Just " and the real, in parentheses when negative or -0.0.
std::string showOptionalReal(std::optional<double> v);

// The order of the elite sort: ascending, a NaN after every number, NaNs
// equal (a strict weak order, so the stable sort is well defined).
constexpr bool valueBefore(double a, double b) { return a < b || (a == a && b != b); }

// The distribution moved towards the elite (its candidates in rank order):
// per component the mean m (divisor eliteCount) and the variance w (divisor
// eliteCount - 1), each summed from the last candidate to the first onto a
// zero vector of length count; then 0.7 * old + 0.3 * new for the means and
// the variances. Sequences are cut to the shortest operand.
WeightDist moveDistribution(const WeightDist& dist, std::span<const std::vector<double>> elite);

}  // namespace zandrel::weightfit
