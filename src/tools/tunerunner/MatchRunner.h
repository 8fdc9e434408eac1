// One match of two candidates, played by the match runner: its command
// line, starting it with its standard output on a pipe, and reading that
// output up to the match's final result line, within a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/tunerunner/PgnGames.h"

namespace zandrel {

// The games a match plays; the counts of its final result line add up to
// them.
inline constexpr int32_t matchGames = 2;

// The lines of the runner's output a failed match shows at most, the last
// ones, and the characters of a line it shows at most.
inline constexpr size_t shownRunnerLines = 20;
inline constexpr size_t shownLineLength = 400;

struct MatchSettings {
    std::string runner;  // absolute path of the match runner
    std::string engine;  // absolute path of the engine the candidates play with
    // The descriptor of the MatchesLock the tuner holds, which the runner
    // keeps open; -1 without one.
    int matchesLock = -1;
    // The whole match, from the start of the runner to its final result
    // line.
    std::chrono::milliseconds timeLimit{440000};
    // After the result, or the end of its output before the final result
    // line: how long the runner may take to end by itself.
    std::chrono::milliseconds drainLimit{30000};
    // After a termination request: how long before the runner is killed.
    std::chrono::milliseconds killGrace{10000};
    // After a failed match, before the next step.
    std::chrono::milliseconds retryPause{5000};
    // Whether the logs of a booked match's engines stay in "Current".
    bool keepLogs = false;
};

// The pairing a match plays: the players' indices in the tournament, their
// names (the names of their parameter files), first player first, and the
// tournament's event.
struct MatchPairing {
    int32_t i = 0;
    int32_t j = 0;
    std::string a;
    std::string b;
    std::string event;
};

// The runner's arguments after the program name, one value per word (a
// blank in a path or a name stays inside its word): 21 words, and 23 with
// "-pgnout" and "<cwd>/Games/<event>.pgn" when i or j is 6. The settings are
// in forms that matchrunner and cutechess-cli both take: "-each" for both
// engines, "-engine" twice (the first player first) and "-resign
// movecount=4 score=800".
std::vector<std::string> matchRunnerArgs(const std::string& cwd, const std::string& engine, const MatchPairing& match);

// What a match gave: the final result line of the runner's output, the
// matchGames-th that begins with "Score of", one per game, unparsed (its
// numbers are read where the score is first used); without it, why the
// match failed. And the last lines the runner wrote on its output before it
// (up to shownRunnerLines, oldest first, each cut at shownLineLength
// characters: those that UTF-8 encodes, a byte that is none counting as
// one), to be shown when the match fails.
struct MatchOutcome {
    std::optional<std::string> scoreLine;
    std::string failure;
    std::vector<std::string> lastLines;
};

// Plays the match and returns what it gave. A match that writes the PGN
// file first drops the games of a and b (and a record cut short) from it,
// which only an earlier, cut attempt at this match can have left there; a
// file that cannot be read as PGN games is left as it stands, with a warning
// on err unless told has seen it, and one that cannot be read or replaced
// stops with a FatalError.
// No result line comes back, and the failure says why:
// - a game ended by an engine's disconnect or stall (a "Finished game"
//   line whose reason ends in "disconnects" or "connection stalls", as
//   crashed engines give): the runner is drained as after a result; the
//   failure names that game first also when the match then fails in one of
//   the ways below (a runner that ends after the game, before its final
//   result line);
// - the output ends, or cannot be read, before that line: "Error in
//   everyLine: " and the reason ("end of file") go to out; the runner is
//   given drainLimit to end by itself, and the failure says how it ended
//   ("status 0", "signal 9") or that it did not;
// - the time limit passes: nothing is printed;
// - the runner cannot be started (or the working directory not read): at
//   once;
// - the watcher that leads the runner's group ends, by any cause, before the
//   runner is reaped (a result line read or not): the group is killed at
//   once (SIGKILL), as what a wrapper runner started would play on without
//   it, and the failure says so.
// After its result the runner is given drainLimit to end, its output read
// and dropped. The runner runs in a process group of its own, and ending
// it ends the group: every runner is reaped, and whatever it started in its
// group ended, before this returns. The runner's whole group ends, by
// SIGKILL, as soon as the tuner ends, however it ends (SIGKILL too) and
// whatever the runner ignores (ChildLaunch::endWithParent: a watcher of the
// tuner's leads the group), and no descriptor of the tuner reaches it but
// its standard streams and settings.matchesLock. A runner
// ended because the tuner is ending by a signal fails nothing, and this
// then does not return: here, and only here, a match is told from its end
// by a signal.
MatchOutcome playMatch(const MatchSettings& settings, const MatchPairing& match, PgnWarnings& told, std::ostream& out,
                       std::ostream& err);

}  // namespace zandrel
