/*
 * Ties the table-driven parameter functions to tuningParamTable and draws random candidates around
 * a distribution. initialDistrib supplies centres and spreads; newCandidates passes them to
 * sampleVector, which calls gaussSample for each parameter, and then limits the result. The draws
 * share one UniformSource, so changing their number or order changes the candidates that follow.
 */
#include "Eval/TuningParams.h"

#include <algorithm>
#include <cmath>

namespace zandrel {

EvalState makeTuningParams(std::span<const ParamSetting> settings) {
    return makeEvalParams(tuningParamTable, settings);
}

EvalState tuningDefaultState() { return defaultEvalState(tuningParamTable); }

std::vector<double> tuningDefaults() { return tuningDefaultState().esDParams; }

std::vector<double> clampTuningParams(std::span<const double> values) { return clampParams(tuningParamTable, values); }

// As the spread is a variance, a range of -50 to 200 gives 200, a standard deviation of about
// 14.1.
double initialSpread(double lo, double hi) { return std::max(std::fabs(lo), std::fabs(hi)); }

ParamDistrib initialDistrib() {
    ParamDistrib d;
    d.count = evalParamCount;
    d.centres = tuningDefaults();
    for (const ParamRow& row : tuningParamTable) d.spreads.push_back(initialSpread(row.lo, row.hi));
    return d;
}

std::string showRealList(std::span<const double> xs) {
    std::string out = "[";
    for (size_t i = 0; i < xs.size(); ++i) {
        if (i) out += ',';
        out += showTuningReal(xs[i]);
    }
    return out + "]";
}

std::string showParamDistrib(const ParamDistrib& d) {
    return "(" + std::to_string(d.count) + ",(" + showRealList(d.centres) + "," + showRealList(d.spreads) + "))";
}

double gaussSample(UniformSource& src) {
    for (;;) {
        const double u = src.uniformDraw();
        const double v = src.uniformDraw();
        const double s = u * u + v * v;
        // Zero would put ln 0 and a division by zero below; from 1 upwards the pair lies outside
        // the open unit disc that the method needs.
        if (s >= 1.0 || s == 0.0) continue;
        return u * std::sqrt((-2.0 * std::log(s)) / s);
    }
}

std::vector<double> sampleVector(UniformSource& src, std::span<const double> spreads, std::span<const double> centres) {
    const size_t n = std::min(spreads.size(), centres.size());
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double z = gaussSample(src);
        // Centre 10, spread 4 and z 1.5 give 13. A negative spread would give NaN.
        out[i] = centres[i] + z * std::sqrt(spreads[i]);
    }
    return out;
}

std::vector<std::vector<double>> newCandidates(UniformSource& src, const ParamDistrib& d, int32_t k) {
    std::vector<std::vector<double>> out;
    for (int32_t i = 0; i < k; ++i) out.push_back(clampTuningParams(sampleVector(src, d.spreads, d.centres)));
    return out;
}

std::vector<double> blendValues(std::span<const double> olds, std::span<const double> xs) {
    const size_t n = std::min(olds.size(), xs.size());
    std::vector<double> out(n);
    // Only the old value is halved: 8 and 3 give 7, not their mean 5.5.
    for (size_t i = 0; i < n; ++i) out[i] = 0.5 * olds[i] + xs[i];
    return out;
}

}  // namespace zandrel
