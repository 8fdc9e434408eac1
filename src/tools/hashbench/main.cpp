// hashbench: times one store-and-check run of the transposition table under
// the benchmark harness, which takes its options from the command line.
#include <benchmark/benchmark.h>

#include <iostream>

#include "tools/hashbench/HashBench.h"

namespace {

void storeAndCheckRun(benchmark::State& state) {
    for (auto _ : state) zandrel::hashbench::storeAndCheck(std::cout);
}

}  // namespace

BENCHMARK(storeAndCheckRun)->Name("sto ret");

BENCHMARK_MAIN();
