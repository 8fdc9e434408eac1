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

struct MatchSettings {
    std::string runner;  // absolute path of the match runner
    std::string engine;  // absolute path of the engine the candidates play with
    // The whole match, from the start of the runner to its second result line.
    std::chrono::milliseconds timeLimit{440000};
    // After the result, or the end of its output before any result line:
    // how long the runner may take to end by itself.
    std::chrono::milliseconds drainLimit{30000};
    // After a termination request: how long before the runner is killed.
    std::chrono::milliseconds killGrace{10000};
    // After a match without a score, before the next step.
    std::chrono::milliseconds retryPause{5000};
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

// What a match gave: the second line of the runner's output that begins
// with "Score of", unparsed (its numbers are read where the score is first
// used), or nothing; and whether the runner could not play at all: it ended
// of itself with a status other than 0 before its first result line (a
// refused argument, a program that is no match runner), or could not be
// started.
struct MatchOutcome {
    std::optional<std::string> scoreLine;
    bool couldNotPlay = false;
};

// Plays the match and returns what it gave. A match that writes the PGN
// file first drops the games of a and b (and a record cut short) from it,
// which only an earlier, cut attempt at this match can have left there; a
// file that cannot be read as PGN games is left as it stands, with a warning
// on err unless told has seen it, and one that cannot be read or replaced
// stops with a FatalError.
// No score comes back:
// - the output ends, or cannot be read, before that line: "Error in
//   everyLine: " and the reason ("end of file") go to out, and the runner is
//   asked to end; when the output ended before the first result line, the
//   runner is first given drainLimit to end by itself, and one that ends
//   with a status other than 0 is said on err with its path and status
//   (its own messages, on the same standard error, stand above) and could
//   not play;
// - the time limit passes: the runner is asked to end, nothing is printed;
// - the runner cannot be started (or the working directory not read): the
//   reason goes to err and nothing comes back until the time limit passes;
//   the runner could not play.
// After its result the runner is given drainLimit to end, its output read
// and dropped. The runner leads a process group of its own, and ending it
// ends the group: every runner is reaped, and whatever it started in its
// group ended, before this returns. The runner is told to end (SIGTERM) as
// soon as the tuner ends, however it ends, and no descriptor of the tuner
// reaches it but its standard streams and the held MatchesLock.
MatchOutcome playMatch(const MatchSettings& settings, const MatchPairing& match, PgnWarnings& told, std::ostream& out,
                       std::ostream& err);

}  // namespace zandrel
