// Time management: from the clock values and limits of a "go" command to the
// planned and the maximal thinking time, and the rules that end a search
// between depths. Pure functions; the search thread calls them after every
// depth.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Uci/UCI.h"

namespace zandrel {

// The clock values of the side to move, in milliseconds and moves; 0 stands
// for a value the GUI did not give. (0, 0, 0) is a search without a clock.
struct TimeTriple {
    int64_t time = 0;       // time left on the clock; negative: it has run out
    int64_t inc = 0;        // increment per move, never negative
    int64_t movesToGo = 0;  // moves to the next time control
    friend bool operator==(const TimeTriple&, const TimeTriple&) = default;
};

// The triple from the values found in a "go" command. A time given as 0 or
// less is a clock with nothing left (a GUI sends a negative time once a side
// has overrun): it is kept negative, 0 becoming -1. A negative increment
// counts as 0. With no time and no increment above 0 there is no clock, and
// the moves to go are dropped.
TimeTriple clockTriple(std::optional<int64_t> time, std::optional<int64_t> inc, std::optional<int64_t> movesToGo);

// The triple of the side to move from a "go" command's options: the first
// time and increment of that side and the first moves to go.
TimeTriple goTimeTriple(Color side, const std::vector<uci::GoOption>& options);

// The limits of a "go" command beside the clock and the depth.
struct GoLimits {
    std::optional<int64_t> moveTime;  // ms for this move; 0 or less: answer after the first depth
    std::optional<int64_t> nodes;     // end once the search's node count reaches it
    bool infinite = false;            // the answer waits for "stop" (or "quit")
    friend bool operator==(const GoLimits&, const GoLimits&) = default;
};

// The limits of a "go" command's options: the first "movetime" and "nodes";
// a node count below 0 is 0.
GoLimits goLimits(const std::vector<uci::GoOption>& options);

// What a move time leaves for the answer's way out to the GUI (the reading
// of the "go" line before the clock starts, the clock's whole milliseconds,
// the last clock check, the answer, the pipes): a tenth of it, at least
// shortestMoveTimeMargin and at most 50 ms; none for a move time of 0 or
// less. So every move time from 5 ms on is answered within it on a free core.
inline constexpr int64_t shortestMoveTimeMargin = 3;
int64_t moveTimeMargin(int64_t moveTime);

// Moves assumed left until the next time control when the GUI does not say:
// fewer when the score is far from even, so that a decided game is played
// with more time per move.
inline constexpr std::array<int32_t, 9> movesToGoTable = {30, 28, 24, 18, 12, 10, 8, 6, 3};
int32_t movesToGoEstimate(int32_t score);

struct Budget {
    int64_t planned = 0;  // the time the search means to use
    int64_t maximal = 0;  // what it may use at most; may be 0 or negative
    friend bool operator==(const Budget&, const Budget&) = default;
};

// What a move must leave on the clock: half of the time left, and never less
// than a fixed move overhead, which covers the delays the engine cannot see
// (the GUI's pipes and process switches, a loaded machine's scheduling, the
// last clock check and the answer). On a short clock with a small increment
// the clock settles near the overhead plus the increment, so the overhead is
// the cushion against a slow answer. 0 without a clock time; a clock that
// has run out keeps the overhead.
inline constexpr int64_t moveOverheadMs = 200;
int64_t clockReserve(int64_t time);

// The most a move may use of a clock time: the time left less its reserve
// (negative when the reserve is more than the clock holds, so that the
// search answers after its first depth); none without a clock time.
std::optional<int64_t> usableTime(int64_t time);

// The planned and the maximal time for a clock triple and the score of the
// last finished depth, never past the usable time of the clock. Without a
// clock both are 0.
Budget timeBudget(const TimeTriple& clock, int32_t score);

// The planned time adjusted by the score: four fifths of it when the side to
// move stands better than 25, six fifths when worse than -25.
int64_t softBudget(int64_t planned, int32_t score);

// The last moment a search may answer when a clock time is given: the
// search start plus the usable time; none without a clock time.
std::optional<int64_t> clockDeadline(const TimeTriple& clock, int64_t searchStart);

// The last moment a search may answer: the earlier of the clock's deadline
// and the move time less its margin from the search start (the moment the
// "go" was read); none with neither.
std::optional<int64_t> searchDeadline(const TimeTriple& clock, int64_t searchStart, const GoLimits& limits);

// Why a search ends after a depth, or that it goes on.
enum class DepthVerdict { DepthCut, NoMove, MaxDepth, ClockUsed, NodesUsed, TimeUsed, SingleMove, Continue };

// How a depth ended: searched to the end, cut short by the clock or a
// cancel, or with no move seen at the root (its only legal move may be an
// en passant capture, which the search does not list).
enum class DepthEnd { Full, Cut, NoMove };

// What the rules between depths look at, after a depth has ended.
struct DepthFacts {
    int32_t depth = 0;                   // the depth that ended
    int32_t lastDepth = 0;               // the depth limit
    int64_t softBudget = 0;              // the planned time adjusted by the score (softBudget)
    int64_t remaining = 0;               // the soft budget less the time used so far
    size_t rootMoves = 0;                // the root moves the depth lists for the next
    std::optional<int64_t> clockLeft{};  // the deadline minus now; none without a deadline
    DepthEnd end = DepthEnd::Full;       // how the depth ended
    bool nodesReached = false;           // the node count has reached the node limit
};

// The rules between depths, first match wins: a depth cut short is the last
// (its score and its partial root-move list are no ground for another); a
// depth that sees no move sees none deeper either; the last depth is
// reached; the deadline (the clock's or the move time's) has come; the node
// limit is reached; with a positive soft budget, at most half of it remains;
// with a positive soft budget, only one root move at depth 4 or more.
DepthVerdict depthVerdict(const DepthFacts& facts);

// The stop time handed to the next depth: without a clock the deadline of
// the move time, or 0 (none); with one now plus the maximal time, but never
// past the deadline.
int64_t nextStopTime(const TimeTriple& clock, int64_t now, int64_t maximal, int64_t searchStart,
                     const GoLimits& limits = {});

// The stop time of the first depth, which has no score yet: the search start
// plus the maximal time of an even score, never past the deadline; without a
// clock the deadline of the move time, or 0 (none).
int64_t firstStopTime(const TimeTriple& clock, int64_t searchStart, const GoLimits& limits = {});

}  // namespace zandrel
