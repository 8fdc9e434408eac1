// The test-suite runner: searches the built-in test positions, or one FEN
// from the command line, to a fixed depth, and prints the move found beside
// the expected one, the node counts, the time taken and the speed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "Moves/Base.h"
#include "Moves/BaseTypes.h"
#include "Search/FixedDepth.h"
#include "Struct/Context.h"

namespace zandrel::suiteprobe {

// The deepest search the runner asks for: a search's lines must fit the
// search's fixed path records, and its positions the room the node layer
// keeps on the position stack.
inline constexpr int32_t maxProbeDepth = 64;
static_assert(maxProbeDepth < PathMoves::capacity && maxProbeDepth < static_cast<int32_t>(Node::stackRoom) / 4);

// What the command line asks for: a depth and, in the one-position mode, the
// FEN (its arguments joined with single blanks).
struct Options {
    int32_t depth = 6;
    std::optional<std::string> fen;

    friend bool operator==(const Options&, const Options&) = default;
};

// A decimal integer with an optional minus sign and white space around it,
// not above maxProbeDepth; nothing otherwise.
std::optional<int32_t> parseDepth(std::string_view text);

// The options of the arguments after the program name, or the error text.
std::variant<Options, std::string> parseArgs(std::span<const std::string_view> args);

// Seconds from start to end: the whole seconds and the picoseconds are
// subtracted apart, as integers, then joined in double precision.
double elapsedSeconds(WallTime start, WallTime end);

// nodes / seconds to the nearest integer (halves to even); 0 when the
// quotient is not finite (no time elapsed).
int64_t nodesPerSecond(int64_t nodes, double seconds);

// The runner's search context: every search message is dropped and the
// clock reads 0 (its searches have no time limit).
class ProbeCtxMon : public CtxMon {
public:
    void informCtx(const SearchMes&) const override {}
    int64_t timeCtx() const override { return 0; }
};

// What the runner needs from outside: the search and a clock that never goes
// back.
struct Services {
    DepthSearch search;
    std::function<WallTime()> clock = wallClockNow;
};

// Runs the analyses that the options ask for, writing the report to out and
// a rejected FEN's message to err. Returns the exit status: 0, or 1 for a
// FEN that cannot be read or played.
int runProbe(const Options& options, const Services& services, std::ostream& out, std::ostream& err);

// The whole program over its arguments (without the program name); a bad
// depth writes its message to err and returns 1 before anything else.
int probeMain(std::span<const std::string_view> args, const Services& services, std::ostream& out, std::ostream& err);

}  // namespace zandrel::suiteprobe
