// tunechart d [k]: per tournament of the evolve directory d, the averaged
// parameters of the k best-placed players (3 by default), written to
// "results.txt" in the working directory.
#include <iostream>
#include <string>
#include <vector>

#include "tools/tunechart/TuneChart.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return zandrel::tunechart::runTuneChart(args, std::cout, std::cerr, "results.txt");
}
