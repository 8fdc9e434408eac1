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
    int32_t failedInARow = 0;  // the failed matches since the last booked one
    // The logs that the engines of the match just booked wrote, to be
    // removed once its state is saved.
    std::vector<std::string> bookedLogs;
};

// After this many failed matches in a row, the tuner stops rather than try
// again for ever.
inline constexpr int32_t failedMatchesToStop = 3;

// Plays the first pairing without a result and moves it, with its result, to
// the head of `games`; with every pairing played, only moves the run to
// Prepare. A result is booked only from a final result line whose counts,
// read for the two players, add up to matchGames, of a match no game of
// which an engine's disconnect or stall ended. Every other end of the match
// is a failed match, whatever its cause (failures of different causes count
// together): said on err with its reason, followed by the last lines the
// runner wrote on its output and the logs its engines wrote in "Current"
// (the engine logs new there since the match began), which are kept; it
// leaves the state as it was (after settings.retryPause). A booked match's
// engine logs go to memory.bookedLogs, unless settings.keepLogs. Where
// "Current" cannot be listed before or after the match, no log is the
// match's, which err is told. Stops with a FatalError on a state without a
// tournament, a pairing naming a player outside it, a player whose parameter
// file in "Current" is missing or does not hold the parameters the state
// gives the player (before anything is played or printed), a player's file
// that is gone or changed when the match has ended (before the result is
// booked or the match's end printed), the failedMatchesToStop-th failed match
// in a row (at once, without the pause), or a PGN file that cannot be
// rewritten.
EvolveState playStep(const EvolveState& s, const MatchSettings& settings, PlayMemory& memory, std::ostream& out,
                     std::ostream& err);

// Removes the logs of memory.bookedLogs, once the state that books their
// match is saved, and forgets them.
void removeBookedLogs(PlayMemory& memory, std::ostream& err);

// "Nothing", or "Just (w,l,d)".
std::string showOptionalScore(const std::optional<MatchScore>& score);

// The local time of day, "%H:%M:%S".
std::string timeOfDay();

}  // namespace zandrel
