// The match runner's result line taken apart, and a tournament's results
// turned into half-points per player.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Struct/Evolve.h"

namespace zandrel {

// The first three values as a triple; fewer stop with a FatalError that
// names listToTrio.
MatchScore listToTrio(const std::vector<int32_t>& values);

// (w, l, d) from a result line that begins "Score of <first> vs <second>:",
// the three counts after it as "W - L - D" (decimal digits, blanks around the
// dashes), and then the end of the line or a blank and any text: matchrunner
// ends its line there, cutechess-cli adds the points ratio and the games
// played ("1 - 0 - 1  [0.750] 2"). Nothing when the line is not of that form
// or a count does not fit.
std::optional<MatchScore> parseScoreLine(std::string_view line, std::string_view first, std::string_view second);

// For every played pairing, in order: (first player, 2w + d), then (second
// player, 2l + d).
std::vector<std::pair<int32_t, int64_t>> gameScores(const std::vector<Pairing>& games);

}  // namespace zandrel
