// The Play step: one pairing of the current tournament played and its result
// recorded.
#pragma once

#include <iosfwd>

#include "Struct/Evolve.h"
#include "tools/tunerunner/MatchRunner.h"

namespace zandrel {

// What the Play steps of one run carry from match to match.
struct PlayMemory {
    PgnWarnings told;          // the PGN problems told
    int32_t couldNotPlay = 0;  // the matches in a row whose runner could not play
};

// After this many matches in a row whose runner could not play, the tuner
// stops rather than try again for ever.
inline constexpr int32_t runnerFailuresToStop = 3;

// Plays the first pairing without a result and moves it, with its result, to
// the head of `games`; with every pairing played, only moves the run to
// Prepare. A match without a score leaves the state as it was (after
// settings.retryPause); so does a result line from which no counts can be
// read for the two players, said on err with the line. Stops with a
// FatalError on a state without a tournament, a pairing naming a player
// outside it, a player whose parameter file in "Current" is missing or does
// not hold the parameters the state gives the player (before anything is
// played or printed), a player's file that is gone or changed when the match
// has ended (before the result is booked), the runnerFailuresToStop-th match
// in a row whose runner could not play (at once, without the pause), or a
// PGN file that cannot be rewritten.
EvolveState playStep(const EvolveState& s, const MatchSettings& settings, PlayMemory& memory, std::ostream& out,
                     std::ostream& err);

// "Nothing", or "Just (w,l,d)".
std::string showOptionalScore(const std::optional<MatchScore>& score);

// The local time of day, "%H:%M:%S".
std::string timeOfDay();

}  // namespace zandrel
