/*
 * Turns the clock and limits of a "go" command into stop times and into the decision whether to
 * search another depth. A TimeTriple feeds timeBudget, whose maximal time nextStopTime adds to the
 * present time and caps by searchDeadline. Between depths, softBudget adjusts the planned time by
 * score and depthVerdict weighs the result. Times are in milliseconds, and the functions keep no
 * state. A clock time of 0 means no clock throughout.
 */
#include "engine/TimeBudget.h"

#include <algorithm>
#include <cmath>

namespace zandrel {

namespace {

// The nearest integer, ties to the even one, whatever the rounding mode.
int64_t roundHalfEven64(double x) {
    // Taking the floor leaves a fraction from 0 up to 1 for negative x too: 2.5 gives 2, 3.5 gives
    // 4 and -2.5 gives -2.
    const double f = std::floor(x);
    const double frac = x - f;
    int64_t r = static_cast<int64_t>(f);
    if (frac > 0.5 || (frac == 0.5 && r % 2 != 0)) ++r;
    return r;
}

}  // namespace

TimeTriple clockTriple(std::optional<int64_t> time, std::optional<int64_t> inc, std::optional<int64_t> movesToGo) {
    // A reported clock of 0 becomes -1, so that a side out of time is still treated as having a
    // clock.
    const int64_t t = time ? (*time == 0 ? -1 : *time) : 0;  // 0 itself means no clock
    const int64_t i = std::max<int64_t>(inc.value_or(0), 0);
    if (t == 0 && i == 0) return {};
    return {t, i, movesToGo.value_or(0)};
}

TimeTriple goTimeTriple(Color side, const std::vector<uci::GoOption>& options) {
    return clockTriple(uci::findTime(side, options), uci::findTInc(side, options), uci::findMovesToGo(options));
}

GoLimits goLimits(const std::vector<uci::GoOption>& options) {
    GoLimits limits;
    if (const std::optional<int32_t> ms = uci::findNumber<uci::MoveTime>(options)) limits.moveTime = *ms;
    // A negative count becomes 0, which is still a limit and not the absence of one.
    if (const std::optional<int64_t> n = uci::findNumber<uci::Nodes>(options)) limits.nodes = std::max<int64_t>(*n, 0);
    limits.infinite = std::ranges::find(options, uci::GoOption{uci::Infinite{}}) != options.end();
    return limits;
}

int64_t moveTimeMargin(int64_t moveTime) {
    if (moveTime <= 0) return 0;
    // A move time of 1000 would give 100 and is held to 50.
    return std::clamp<int64_t>(moveTime / 10, shortestMoveTimeMargin, 50);
}

int32_t movesToGoEstimate(int32_t score) {
    // Widened before the negation, since the lowest int32_t has no positive counterpart. A score
    // of -250 then reads entry 2, and 800 or more reads entry 8.
    const int64_t magnitude = score < 0 ? -int64_t{score} : int64_t{score};
    return movesToGoTable[static_cast<size_t>(std::min<int64_t>(magnitude / 100, 8))];
}

int64_t clockReserve(int64_t time) {
    if (time == 0) return 0;
    // At least half the time is held back, rounded up for an odd time, so one move can never plan
    // to use more than the other half.
    return std::max(time - time / 2, moveOverheadMs);
}

std::optional<int64_t> usableTime(int64_t time) {
    if (time == 0) return std::nullopt;
    return time - clockReserve(time);
}

Budget timeBudget(const TimeTriple& clock, int32_t score) {
    const int64_t time = clock.time, inc = clock.inc, mtg = clock.movesToGo;
    if (time == 0 && inc == 0) return {};
    int64_t planned;
    if (time > 0 && time < 8000)
        planned = 200;
    else if (time == 0 && inc < 1500)
        planned = 200;
    else if (mtg > 0)
        planned = inc + floorDiv(time, mtg);
    else
        planned = inc + floorDiv(time, movesToGoEstimate(score));

    // The maximal time: the planned time plus 1 % of what would be left, and
    // 49 % of the smaller of the two.
    const int64_t left = std::max<int64_t>(time - planned, 0);
    // The larger of the two is the divisor, so the ratio below is the smaller part's share. With
    // time 60000, inc 1000 and 20 moves to go, planned is 4000 and left 56000, giving 4000 + 560 +
    // 1960 = 6520.
    const int64_t larger = left <= planned ? planned : left;
    int64_t maximal = planned;  // with nothing to divide by, the planned time stands
    if (larger != 0) {
        const double p = static_cast<double>(planned);
        const double x = p + (0.01 + 0.49 * (p / static_cast<double>(larger))) * static_cast<double>(left);
        maximal = roundHalfEven64(x);
    }
    maximal = std::min(time - 20, maximal);
    // The fixed 200 planned for a short clock can exceed what may be spent: at time 300 this cap
    // brings it to 150 or less.
    if (const std::optional<int64_t> usable = usableTime(time)) {
        planned = std::min(planned, *usable);
        maximal = std::min(maximal, *usable);
    }
    return {planned, maximal};
}

int64_t softBudget(int64_t planned, int32_t score) {
    // Planned 4000 becomes 3200 at score 30 and 4800 at score -30; scores from -25 to 25 leave it
    // alone.
    if (score > 25) return floorDiv(planned * 4, 5);
    if (score < -25) return floorDiv(planned * 6, 5);
    return planned;
}

std::optional<int64_t> clockDeadline(const TimeTriple& clock, int64_t searchStart) {
    if (const std::optional<int64_t> usable = usableTime(clock.time)) return searchStart + *usable;
    return std::nullopt;
}

std::optional<int64_t> searchDeadline(const TimeTriple& clock, int64_t searchStart, const GoLimits& limits) {
    std::optional<int64_t> deadline = clockDeadline(clock, searchStart);
    if (limits.moveTime) {
        const int64_t byMoveTime = searchStart + *limits.moveTime - moveTimeMargin(*limits.moveTime);
        // With both a clock and a move time, the earlier deadline wins.
        deadline = deadline ? std::min(*deadline, byMoveTime) : byMoveTime;
    }
    return deadline;
}

DepthVerdict depthVerdict(const DepthFacts& f) {
    // The order decides which reason is reported when several hold; a cut depth comes before all
    // others.
    if (f.end == DepthEnd::Cut) return DepthVerdict::DepthCut;
    if (f.end == DepthEnd::NoMove) return DepthVerdict::NoMove;
    if (f.depth >= f.lastDepth) return DepthVerdict::MaxDepth;
    if (f.clockLeft && *f.clockLeft <= 0) return DepthVerdict::ClockUsed;
    if (f.nodesReached) return DepthVerdict::NodesUsed;
    // With a soft budget of 4000, no new depth starts once 2000 or less remains. A budget of 0
    // switches off this rule and the next.
    if (f.softBudget > 0 && f.remaining <= floorDiv(f.softBudget, 2)) return DepthVerdict::TimeUsed;
    if (f.softBudget > 0 && f.rootMoves == 1 && f.depth >= 4) return DepthVerdict::SingleMove;
    return DepthVerdict::Continue;
}

int64_t nextStopTime(const TimeTriple& clock, int64_t now, int64_t maximal, int64_t searchStart,
                     const GoLimits& limits) {
    const std::optional<int64_t> deadline = searchDeadline(clock, searchStart, limits);
    // Without a clock or increment there is no budget to apply, so maximal is ignored and only a
    // move time can set a stop; 0 is returned when there is none.
    if (clock.time == 0 && clock.inc == 0) return deadline.value_or(0);
    const int64_t stop = now + maximal;
    return deadline ? std::min(stop, *deadline) : stop;
}

int64_t firstStopTime(const TimeTriple& clock, int64_t searchStart, const GoLimits& limits) {
    // No depth has been scored yet, so the budget assumes an even score of 0.
    return nextStopTime(clock, searchStart, timeBudget(clock, 0).maximal, searchStart, limits);
}

}  // namespace zandrel
