// Round-robin pairings: which players meet, in which order, and who is the
// first engine of each match.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

// Every pair (x_i, x_j) with i < j, ordered by i, then j.
std::vector<std::pair<int32_t, int32_t>> roundRobinPairs(const std::vector<int32_t>& xs);

// The same pairs with the 2nd, 4th, 6th ... turned round, so that every
// player gets both colours of first engine.
std::vector<std::pair<int32_t, int32_t>> alternateColours(std::vector<std::pair<int32_t, int32_t>> pairs);

inline Pairing mkPairing(std::pair<int32_t, int32_t> p) { return Pairing{p, std::nullopt}; }

// The unplayed pairings of a tournament of m players, m(m-1)/2 of them.
std::vector<Pairing> tournamentGames(int32_t m);

inline bool isPlayed(const Pairing& p) { return p.result.has_value(); }
inline bool isUnplayed(const Pairing& p) { return !p.result.has_value(); }

}  // namespace zandrel
