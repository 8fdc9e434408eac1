// The tuning tools' side of the evaluation parameters: their table's
// defaults and limits, the per-parameter normal distribution that candidates
// are drawn from, the draws themselves, and the arithmetic that moves a
// distribution towards the best candidates.
//
// Every per-parameter sequence is in the order of tuningParamTable. Values
// stay reals; nothing here rounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Eval/Eval.h"
#include "Struct/RandomSource.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// The tools' parameter table

// The tools' state of the given settings (see makeEvalParams).
EvalState makeTuningParams(std::span<const ParamSetting> settings);

// Every parameter at the tools' default.
EvalState tuningDefaultState();

// The tools' defaults, each limited to its range, as reals in table order.
std::vector<double> tuningDefaults();

// Each value limited to the range of its row of the tools' table; the result
// is as long as the shorter of the values and the table.
std::vector<double> clampTuningParams(std::span<const double> values);

// ---------------------------------------------------------------------------
// Distribution

// A normal distribution per parameter: its centre (mean) and its spread, a
// variance (a value is drawn as centre + z * sqrt(spread)). `count` is the
// number of parameters; drawing reads only the two sequences, and the
// updates that sum over candidates use it as the length of their sums.
struct ParamDistrib {
    int32_t count = 0;
    std::vector<double> centres;
    std::vector<double> spreads;
    friend bool operator==(const ParamDistrib&, const ParamDistrib&) = default;
};

// The larger of |lo| and |hi|: the starting spread of a parameter.
double initialSpread(double lo, double hi);

// Where the tools start: the defaults, limited, as centres and each row's
// initialSpread as spread.
ParamDistrib initialDistrib();

// "(count,([centres],[spreads]))", reals in the tuning form.
std::string showParamDistrib(const ParamDistrib& d);

// "[x1,x2,...]", reals in the tuning form.
std::string showRealList(std::span<const double> xs);

// ---------------------------------------------------------------------------
// Draws

// One standard normal number by the polar method: pairs (u, v) of draws are
// taken until 0 < u*u + v*v < 1; the result is u * sqrt(-2 ln s / s), the
// companion value from v is dropped.
double gaussSample(UniformSource& src);

// One raw candidate: per parameter, up to the shorter sequence, one
// gaussSample in parameter order and centre + z * sqrt(spread).
std::vector<double> sampleVector(UniformSource& src, std::span<const double> spreads, std::span<const double> centres);

// k candidates (none when k < 1), each drawn whole before the next and then
// limited with clampTuningParams.
std::vector<std::vector<double>> newCandidates(UniformSource& src, const ParamDistrib& d, int32_t k);

// ---------------------------------------------------------------------------
// Moving a distribution

constexpr double halveValue(double x) { return x * 0.5; }
constexpr double squaredDiff(double a, double b) { return (a - b) * (a - b); }

// 0.5 * old + x element by element, as long as the shorter sequence.
std::vector<double> blendValues(std::span<const double> olds, std::span<const double> xs);

}  // namespace zandrel
