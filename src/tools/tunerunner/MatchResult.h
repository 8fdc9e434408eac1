// The match runner's result line taken apart, and a tournament's results
// turned into half-points per player.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

// The first three values as a triple; fewer stop with a FatalError that
// names listToTrio.
MatchScore listToTrio(const std::vector<int32_t>& values);

// (w, l, d) from the last five blank-separated words of a "Score of" line:
// the 1st, 3rd and 5th of them, decimal integers ('1 - 0 - 1'). Stops with
// a FatalError when fewer than three remain or a kept word is not a number.
MatchScore parseScoreLine(std::string_view line);

// For every played pairing, in order: (first player, 2w + d), then (second
// player, 2l + d).
std::vector<std::pair<int32_t, int64_t>> gameScores(const std::vector<Pairing>& games);

}  // namespace zandrel
