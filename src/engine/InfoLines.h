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

// The line of one message; none for InfoB, which only the change record holds.
std::optional<std::string> infoLineText(const InfoToGui& message);

// Until the info queue is closed and empty: takes each message and, while a
// search runs, puts its line into the output queue; messages taken while no
// search runs are dropped. Each message is marked done when handled, so that
// a search can wait for its progress lines before it answers.
void infoLoop(Ctx& ctx);

}  // namespace zandrel
