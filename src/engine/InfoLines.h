// The info thread: progress messages of the running search become UCI
// "info" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Struct/Context.h"

namespace zandrel {

// " score cp 31", or " score mate n" for scores of 19745 or more in magnitude.
std::string scoreText(int32_t score);

// The line of one message; none for InfoB, which no search sends.
std::optional<std::string> infoLineText(const InfoToGui& message);

// The info line of a move the search has no score for: "info", the depth,
// time and nodes of `measures` when given, and " pv " with the move.
std::string unscoredLineText(const std::optional<Info>& measures, Move m);

// Until the info queue is closed and empty: takes each message and, while a
// search runs, puts its line into the output queue (and notes the line of a
// best-line message in the change record's shownPv); messages taken while no
// search runs are dropped.
void infoLoop(Ctx& ctx);

// Handles the messages still queued as the info thread does, on the calling
// thread, after the one the info thread may be handling: a search that
// answers next has its progress lines out before the answer without waiting
// for the info thread to be scheduled.
void flushProgressLines(Ctx& ctx);

}  // namespace zandrel
