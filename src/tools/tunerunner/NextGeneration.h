// The Prepare step: the finished tournament ranked, the weaker players
// retired, the distribution moved towards the elite, and the next
// generation's candidates and tournament.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "Struct/Evolve.h"
#include "Struct/RandomSource.h"

namespace zandrel {

// Survivors of a population of n: max(2, (50n + 50) div 100); the elite of
// k survivors: the same rule on k.
int32_t survivorCount(int32_t n);
inline int32_t eliteCount(int32_t k) { return survivorCount(k); }

// Centres and spreads moved halfway to the elite vectors' mean and sample
// variance, over the smallest of the parameter count and the vectors'
// lengths. With one elite vector only the centres move (there is no
// variance); with none the distribution stays.
ParamDistrib updateDistribution(const ParamDistrib& d, const std::vector<std::vector<double>>& elite);

// Moves each named file from "Current" to "Players" (replacing a file of
// the name there). A name already in "Players" and gone from "Current" was
// moved by an earlier, interrupted run of the step and counts as moved.
void retirePlayers(const std::vector<std::string>& names);

// The whole step; its effects in order: the ranking file, the elite line,
// the draws, the moves, the new candidates' files. Stops with a FatalError
// before touching any file when there is no current tournament or a pairing
// names a player outside it.
EvolveState prepareStep(const EvolveState& s, UniformSource& src, std::ostream& out);

}  // namespace zandrel
