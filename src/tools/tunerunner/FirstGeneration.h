// The Initialize step: the first generation of a run.
#pragma once

#include "Struct/Evolve.h"
#include "Struct/RandomSource.h"

namespace zandrel {

// Draws evPopCount candidates from evDistrib, writes their files into
// "Current" and lays out their round-robin tournament; the state comes
// back in phase Play with evCycle raised by one. Run again on the same
// state, it gives the same names, event and pairings (new values).
EvolveState initializeStep(const EvolveState& s, UniformSource& src);

// The tournament of a generation: "<run>-<cycle>", the players, and every
// pairing unplayed.
Tournament newTournament(const std::string& runName, int32_t cycle, std::vector<std::string> players);

// evCycle + 1; stops with a FatalError where that leaves 32 bits.
int32_t nextCycle(const EvolveState& s);

}  // namespace zandrel
