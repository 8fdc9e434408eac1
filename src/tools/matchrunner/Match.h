// A match: the games between the two engines, played by one or more workers
// at once, colours alternating, with a result line after every game and the
// games appended to the PGN file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/matchrunner/GamePlay.h"
#include "tools/matchrunner/MatchOptions.h"

namespace zandrel::match {

// The games of a match so far, won, lost and drawn.
struct GameTally {
    int32_t wins = 0;  // counted for the first engine
    int32_t losses = 0;
    int32_t draws = 0;
    int32_t played() const { return wins + losses + draws; }
};

// Prints one output line; false when the output is gone.
using LineSink = std::function<bool(const std::string&)>;

// "Score of A vs B: W - L - D", counted for A, the line ending with the
// counts; control characters in the names become blanks.
std::string scoreLine(const std::string& first, const std::string& second, const GameTally& score);

// Plays every game unless a stop request comes first. Throws
// std::runtime_error when an engine cannot be started or the PGN file cannot
// be written; the games under way are ended first.
GameTally runMatch(const MatchOptions& options, const GameRules& rules, StopSwitch& stop, const LineSink& print);

}  // namespace zandrel::match
