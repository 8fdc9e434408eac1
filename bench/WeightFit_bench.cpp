// The fit objective of weightfit: products per second over 100,000 samples,
// synthetic ones shaped like samplewriter's and real ones from positions of
// random games.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Eval/TuningParams.h"
#include "support/FenText.h"
#include "support/SlowMoves.h"
#include "tools/samplewriter/SampleWriter.h"
#include "tools/weightfit/FitSamples.h"

using namespace zandrel;

namespace {

constexpr int sampleCount = 100000;

// Twenty small integer features, mostly zero, and 20 to 40 successors.
weightfit::SampleSet syntheticSamples() {
    std::mt19937_64 rng(17);
    auto features = [&] {
        std::vector<double> v(numFeatures);
        // Two draws in three give zero, the rest -6 to 6. The cast to int comes before the
        // subtraction because rng() is unsigned: a remainder of 2 must give -4, not wrap round to
        // a huge number.
        for (double& x : v) x = rng() % 3 ? 0.0 : static_cast<double>(static_cast<int>(rng() % 13) - 6);
        return v;
    };
    weightfit::SampleSet set;
    for (int k = 0; k < sampleCount; ++k) {
        weightfit::Sample s{features(), {}};
        // The remainder runs from 0 to 20, so a sample has 30 successors on average.
        const int count = 20 + static_cast<int>(rng() % 21);
        for (int j = 0; j < count; ++j) s.successors.push_back(features());
        set.add(s);
    }
    // Comes after the last add and before objective or productCount is asked.
    set.compact();
    return set;
}

// samplewriter's lines for the positions of random games.
weightfit::SampleSet realSamples() {
    std::ostringstream console;
    samplewriter::SampleRun run(console);
    weightfit::SampleSet set;
    // Each position goes out as FEN, through sampleLine to text and back through parseSample, so
    // the set holds what the text format carries.
    testing::forRandomGamePositions(23, sampleCount, [&](const MyPos& p) {
        std::string line = run.sampleLine(testing::toFen(p));
        line.pop_back();  // the line feed
        set.add(weightfit::parseSample(line));
    });
    set.compact();
    return set;
}

void objectiveRate(benchmark::State& state, const weightfit::SampleSet& set) {
    const std::vector<double> w = clampTuningParams(tuningDefaults());
    double sink = 0;
    for (auto _ : state) {
        sink += set.objective(w);
        benchmark::DoNotOptimize(sink);
    }
    // The count is for one evaluation, so the rate multiplies it by the iterations: a million
    // products, 50 iterations and 2 seconds show as 25 million per second.
    const double products = static_cast<double>(set.productCount(w.size()));
    state.counters["products/s"] = benchmark::Counter(products * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["products"] = products;
}

void BM_FitObjectiveSynthetic(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the samples are built once, before timing.
    static const weightfit::SampleSet set = syntheticSamples();
    objectiveRate(state, set);
}
BENCHMARK(BM_FitObjectiveSynthetic)->Unit(benchmark::kMillisecond);

void BM_FitObjectiveRandomGames(benchmark::State& state) {
    static const weightfit::SampleSet set = realSamples();
    objectiveRate(state, set);
}
BENCHMARK(BM_FitObjectiveRandomGames)->Unit(benchmark::kMillisecond);

}  // namespace
