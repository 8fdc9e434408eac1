// The match runner's command line: two engines, their settings, the number
// of games and what to do with them. Every value is one argument word and may
// hold blanks.
//
//   -fcp KEY=VALUE...   the first engine          -scp KEY=VALUE...   the second
//   -engine KEY=VALUE... the next engine (two in all)
//   -each KEY=VALUE...  (or -both) settings for both engines
//       cmd=PROGRAM name=NAME dir=WORKDIR arg=ARGUMENT (repeatable) proto=uci
//       tc=[MOVES/]SECONDS[+INCREMENT] option.NAME=VALUE
//   -games N  -rounds N  -concurrency N  -pgnout FILE  -event TEXT  -site TEXT
//       (a FILE that begins with "file=" is refused)
//   -resign MOVECOUNT SCORE  (or -resign movecount=MOVECOUNT score=SCORE)
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/matchrunner/EngineProcess.h"

namespace zandrel::match {

// Clock settings: base time for every `moves` moves (0: the whole game) and
// an increment per move, in milliseconds.
struct TimeControl {
    int32_t moves = 0;
    int64_t baseMs = 0;
    int64_t incMs = 0;
    std::string text;  // as given, for the PGN
};

// A time-control text; a malformed one gives nothing and a message in *error.
std::optional<TimeControl> parseTimeControl(std::string_view text, std::string* error = nullptr);

struct EngineConfig {
    std::string name;
    LaunchSpec launch;
    std::vector<std::pair<std::string, std::string>> options;  // sent as "setoption"
    TimeControl tc;
};

inline constexpr int32_t maxConcurrency = 256;

struct MatchOptions {
    std::vector<EngineConfig> engines;  // exactly two
    int32_t games = 1;
    int32_t rounds = 1;
    int32_t concurrency = 1;
    std::string event = "?";
    std::string site = "?";
    std::string pgnOut;       // empty: no PGN file
    int32_t resignMoves = 0;  // 0: no resign adjudication
    int32_t resignScore = 0;  // centipawns
};

// A command line the runner cannot play; what() says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The options of the argument words after the program name.
MatchOptions parseArguments(const std::vector<std::string>& args);

std::string usageText();

}  // namespace zandrel::match
