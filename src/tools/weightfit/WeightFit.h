// weightfit's program: reads "theVectors.txt", fits the weights of the
// tools' parameter table to its samples and prints them as parameter lines.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

#include "Struct/RandomSource.h"

namespace zandrel::weightfit {

// Runs the whole program on the file `fileName` with `steps` search steps,
// drawing from `src`. Returns the exit status: 0, or 1 after a message on
// `errors` naming the file or the line that failed, also for a file without
// samples (no weights are printed then).
int runWeightFit(const std::string& fileName, int32_t steps, UniformSource& src, std::ostream& out,
                 std::ostream& errors);

// "name = value" per parameter of the table, paired by index with the
// values and cut to the shorter; values in the tuning real form.
void printOptimum(std::span<const double> values, std::ostream& out);

}  // namespace zandrel::weightfit
