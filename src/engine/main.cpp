// Placeholder until the UCI engine lands: the build so far is the core
// library, its tests and its benchmarks.
#include <cstdio>

int main() {
    std::puts("Zandrel 0.63: the engine core and its tests are built; the UCI engine is not built yet.");
    return 0;
}
