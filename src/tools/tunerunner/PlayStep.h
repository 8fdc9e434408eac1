// The Play step: one pairing of the current tournament played and its result
// recorded.
#pragma once

#include <iosfwd>

#include "Struct/Evolve.h"
#include "tools/tunerunner/MatchRunner.h"

namespace zandrel {

// Plays the first pairing without a result and moves it, with its result, to
// the head of `games`; with every pairing played, only moves the run to
// Prepare. A match without a score leaves the state as it was (after
// settings.retryPause). Stops with a FatalError on a state without a
// tournament, a pairing naming a player outside it, a player whose parameter
// file in "Current" is missing or does not hold the parameters the state
// gives the player (before anything is played or printed), a result line
// whose numbers do not read, a PGN file that cannot be rewritten, or a
// player's file that is gone or changed when the match has ended (before the
// result is booked).
EvolveState playStep(const EvolveState& s, const MatchSettings& settings, PgnWarnings& told, std::ostream& out,
                     std::ostream& err);

// "Nothing", or "Just (w,l,d)".
std::string showOptionalScore(const std::optional<MatchScore>& score);

// The local time of day, "%H:%M:%S".
std::string timeOfDay();

}  // namespace zandrel
