// The info thread: progress messages of the running search become UCI
// "info" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Struct/Context.h"

namespace zandrel {

// " score cp 31", or " score mate n" for scores of 19745 or more in magnitude;
// n keeps the sign of the score also beyond the mate value (20000), where it
// is 1 or -1.
std::string scoreText(int32_t score);

// The line of one message; none for InfoB, which no search sends.
std::optional<std::string> infoLineText(const InfoToGui& message);

// The info line of a move the search has no line of its own for: "info", the
// score given (the position's static value), the depth, time and nodes of
// `measures` when given, and " pv " with the move. A GUI's analysis reads a
// score from every line that holds "pv".
std::string fallbackLineText(const std::optional<Info>& measures, int32_t score, Move m);

// The line for a position without a legal move: "info depth 0", the score of
// its end (" score mate 0" when mated, " score cp 0" when stalemated) and
// " string empty pv".
std::string emptyPvText(int32_t score);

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
