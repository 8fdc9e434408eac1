// depthbench: times one run of six searches of a fixed position under the
// benchmark harness, which takes its options from the command line.
#include <benchmark/benchmark.h>

#include "tools/depthbench/DepthBench.h"

namespace {

void depthRun(benchmark::State& state) {
    static const zandrel::depthbench::BenchCtxMon ctx;
    static const zandrel::DepthSearch search = zandrel::searchEntry(ctx);
    for (auto _ : state) zandrel::depthbench::benchRun(search);
}

}  // namespace

BENCHMARK(depthRun)->Name("depth 5");

BENCHMARK_MAIN();
