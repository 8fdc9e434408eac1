#include "engine/TimeBudget.h"

#include <gtest/gtest.h>

using namespace zandrel;

// The budget's examples; where the reserve bites the comment says so.
TEST(TimeBudget, TableOfClocks) {
    struct Case {
        int64_t time, inc, mtg;
        int32_t score;
        int64_t planned, maximal;
    };
    const Case cases[] = {
        {0, 0, 5, 400, 0, 0},  // no clock at all
        {60000, 0, 0, 0, 2000, 3560},
        {60000, 0, 0, 250, 2500, 4300},
        {60000, 0, 0, 850, 20000, 30000},  // the table gives 3 moves to go; half the clock stays
        {60000, 1000, 0, -250, 3500, 5780},
        {100000, 0, 20, 0, 5000, 8400},
        {300000, 2000, 40, 30, 9500, 17060},
        {300000, 2000, 40, 350, 9500, 17060},
        {5000, 0, 0, 0, 200, 346},
        {5000, 100, 0, 0, 200, 346},
        {7999, 0, 0, 0, 200, 376},
        {8000, 0, 0, 0, 266, 474},
        {5000, 10000, 0, 0, 200, 346},  // a large increment does not lift the 200 ms rule
        {8000, 0, 10000, 0, 0, 80},     // more moves to go than milliseconds
        {10000, 0, 1, 0, 5000, 5000},   // one move to go: half the clock stays
        {0, 2000, 0, 0, 2000, -20},
        {0, 1000, 0, 0, 200, -20},
        {10, 0, 0, 0, -190, -190},  // less than the move overhead left: answer at once
        // A clock that has run out: nothing left, whatever the increment.
        {-3000, 0, 0, 0, -3200, -3200},
        {-10, 0, 30, 0, -210, -210},
        {-1, 0, 0, 0, -201, -201},  // given as 0
        {-170671, 2000, 0, 0, -170871, -170871},
        {-2147483648LL, 2000000000, 1, 0, -2147483848LL, -2147483848LL},
        {2000000000, 2000000000, 0, 0, 1000000000, 1000000000},  // no 32-bit overflow
    };
    for (const Case& c : cases) {
        const Budget b = timeBudget({c.time, c.inc, c.mtg}, c.score);
        EXPECT_EQ(b, (Budget{c.planned, c.maximal}))
            << c.time << " " << c.inc << " " << c.mtg << " " << c.score << " gave " << b.planned << " / " << b.maximal;
    }
}

// The reserve from 20 ms to 10 minutes: a move leaves at least half the
// clock and never less than the move overhead; where neither bites, the
// budget is the plain one (200 ms planned under 8 s, the time over the moves
// to go above).
TEST(TimeBudget, ReserveOverClocks) {
    struct Case {
        int64_t time, inc, mtg;
        int64_t planned, maximal;
    };
    // clang-format off
    const Case cases[] = {
        {20, 0, 0, -180, -180},  // less than the overhead: the first depth answers
        {20, 10, 0, -180, -180},
        {150, 0, 0, -50, -50},
        {250, 10, 0, 50, 50},
        {399, 0, 0, 199, 199},
        {400, 0, 0, 200, 200},  // the overhead and the half meet
        {401, 10, 0, 200, 200},
        {500, 10, 0, 200, 250},
        {600, 0, 1, 200, 300},
        {800, 10, 0, 200, 304},  // from here on a short clock's budget stands
        {1000, 10, 0, 200, 306},
        {2000, 20, 0, 200, 316},
        {3000, 0, 5, 200, 326},
        {5000, 50, 0, 200, 346},
        {10000, 100, 0, 433, 741},
        {10000, 0, 2, 5000, 5000},
        {60000, 0, 1, 30000, 30000},
        {600000, 0, 0, 20000, 35600},
        {600000, 5000, 0, 25000, 43000},
        {600000, 0, 40, 15000, 28200},
        {600000, 0, 1, 300000, 300000},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Budget b = timeBudget({c.time, c.inc, c.mtg}, 0);
        EXPECT_EQ(b, (Budget{c.planned, c.maximal}))
            << c.time << " " << c.inc << " " << c.mtg << " gave " << b.planned << " / " << b.maximal;
        EXPECT_GE(c.time - b.maximal, std::max<int64_t>(moveOverheadMs, c.time / 2)) << c.time;
    }
    const std::pair<int64_t, int64_t> reserves[] = {{-5, 200},  {0, 0},      {1, 200},        {400, 200},
                                                    {401, 201}, {1000, 500}, {600001, 300001}};
    for (auto [time, reserve] : reserves) EXPECT_EQ(clockReserve(time), reserve) << time;
    EXPECT_EQ(usableTime(0), std::nullopt);
    EXPECT_EQ(usableTime(30), -170);
    EXPECT_EQ(usableTime(-50), -250);
}

TEST(TimeBudget, MovesToGoEstimateByScoreMagnitude) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 30},  {99, 30}, {-100, 28}, {250, 24},
                                                 {799, 6}, {800, 3}, {20000, 3}, {-2147483647 - 1, 3}};
    for (auto [score, moves] : cases) EXPECT_EQ(movesToGoEstimate(score), moves) << score;
}

TEST(TimeBudget, ClockTriple) {
    EXPECT_EQ(clockTriple(60000, 1000, std::nullopt), (TimeTriple{60000, 1000, 0}));
    EXPECT_EQ(clockTriple(std::nullopt, 500, std::nullopt), (TimeTriple{0, 500, 0}));
    EXPECT_EQ(clockTriple(std::nullopt, std::nullopt, 20), TimeTriple{});
    EXPECT_EQ(clockTriple(std::nullopt, 0, 20), TimeTriple{});
    EXPECT_EQ(clockTriple(900, 0, 30), (TimeTriple{900, 0, 30}));
    EXPECT_EQ(clockTriple(0, 100, 30), (TimeTriple{-1, 100, 30}));
    // A clock given as 0 or less has nothing left; a negative increment is none.
    EXPECT_EQ(clockTriple(0, 0, 5), (TimeTriple{-1, 0, 5}));
    EXPECT_EQ(clockTriple(-170671, 2000, std::nullopt), (TimeTriple{-170671, 2000, 0}));
    EXPECT_EQ(clockTriple(-50, -20, std::nullopt), (TimeTriple{-50, 0, 0}));
    EXPECT_EQ(clockTriple(std::nullopt, -20, std::nullopt), TimeTriple{});
    EXPECT_EQ(clockTriple(1000, -20, std::nullopt), (TimeTriple{1000, 0, 0}));
}

// With nothing left on the clock the first depth has a stop time at or
// before the search start, and its end is past the deadline: the search
// answers after its first depth, or, where that depth runs long, at its
// first clock check. Without a clock there is no stop time.
TEST(TimeBudget, FirstDepthStopTime) {
    EXPECT_EQ(firstStopTime({}, 1000), 0);
    EXPECT_EQ(firstStopTime({2000, 20, 0}, 1000), 1000 + 316);
    EXPECT_EQ(firstStopTime({400, 1, 0}, 1000), 1000 + 200);
    EXPECT_EQ(firstStopTime({60000, 0, 1}, 1000), 1000 + 30000);  // never past the clock's deadline
    for (const TimeTriple& out : {TimeTriple{-1, 0, 0}, TimeTriple{-170671, 2000, 0}, TimeTriple{-50, 0, 0}}) {
        EXPECT_LE(firstStopTime(out, 1000), 1000 - moveOverheadMs) << out.time;
        const DepthFacts first{.depth = 1,
                               .lastDepth = 20,
                               .softBudget = softBudget(timeBudget(out, 0).planned, 0),
                               .remaining = -1,
                               .rootMoves = 30,
                               .clockLeft = *clockDeadline(out, 1000) - 1000};
        EXPECT_EQ(depthVerdict(first), DepthVerdict::ClockUsed) << out.time;
    }
}

TEST(TimeBudget, SoftBudgetByScore) {
    EXPECT_EQ(softBudget(1001, 25), 1001);
    EXPECT_EQ(softBudget(1001, -25), 1001);
    EXPECT_EQ(softBudget(1001, 30), 800);
    EXPECT_EQ(softBudget(1001, -30), 1201);
    EXPECT_EQ(softBudget(-1, 30), -1);  // floor, not truncation
}

TEST(TimeBudget, VerdictBetweenDepths) {
    using V = DepthVerdict;
    using E = DepthEnd;
    const struct {
        DepthFacts facts;
        V verdict;
    } cases[] = {
        // Time left does not matter at the last depth.
        {{.depth = 20, .lastDepth = 20, .softBudget = 100000, .remaining = 100000, .rootMoves = 30}, V::MaxDepth},
        {{.depth = 1, .lastDepth = 0, .rootMoves = 30}, V::MaxDepth},
        {{.depth = 1, .lastDepth = -1, .rootMoves = 30}, V::MaxDepth},
        // Half the soft budget left is its end.
        {{.depth = 5, .lastDepth = 20, .softBudget = 1000, .remaining = 500, .rootMoves = 30}, V::TimeUsed},
        {{.depth = 5, .lastDepth = 20, .softBudget = 1000, .remaining = 501, .rootMoves = 30}, V::Continue},
        {{.depth = 5, .lastDepth = 20, .softBudget = 1001, .remaining = 500, .rootMoves = 30}, V::TimeUsed},
        {{.depth = 3, .lastDepth = 20, .softBudget = 1000, .remaining = 900, .rootMoves = 1}, V::Continue},
        {{.depth = 4, .lastDepth = 20, .softBudget = 1000, .remaining = 900, .rootMoves = 1}, V::SingleMove},
        // No clock: only the depth ends it.
        {{.depth = 4, .lastDepth = 20, .softBudget = 0, .remaining = -5000, .rootMoves = 1}, V::Continue},
        // A short clock: the planned 200 ms would outlast the 56 ms left.
        {{.depth = 2, .lastDepth = 20, .softBudget = 200, .remaining = 160, .rootMoves = 30, .clockLeft = 0},
         V::ClockUsed},
        {{.depth = 2, .lastDepth = 20, .softBudget = 200, .remaining = 160, .rootMoves = 30, .clockLeft = 1},
         V::Continue},
        {{.depth = 20, .lastDepth = 20, .softBudget = 200, .remaining = 160, .rootMoves = 30, .clockLeft = -5},
         V::MaxDepth},
        // A depth cut short ends the search, even where its score would leave
        // time for another; so does a depth that sees no move.
        {{.depth = 1,
          .lastDepth = 20,
          .softBudget = 16000,
          .remaining = 12000,
          .rootMoves = 30,
          .clockLeft = 25000,
          .end = E::Cut},
         V::DepthCut},
        {{.depth = 5, .lastDepth = 20, .rootMoves = 30, .end = E::Cut}, V::DepthCut},
        {{.depth = 1,
          .lastDepth = 20,
          .softBudget = 200,
          .remaining = 190,
          .rootMoves = 0,
          .clockLeft = 5000,
          .end = E::NoMove},
         V::NoMove},
        {{.depth = 1, .lastDepth = 20, .end = E::NoMove}, V::NoMove},
        {{.depth = 1, .lastDepth = 20, .softBudget = 16000, .remaining = 12000, .rootMoves = 30, .clockLeft = 25000},
         V::Continue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(depthVerdict(c.facts), c.verdict)
            << "depth " << c.facts.depth << " soft " << c.facts.softBudget << " remaining " << c.facts.remaining;
}

TEST(TimeBudget, NextStopTimeNeverPastTheClock) {
    EXPECT_EQ(nextStopTime({}, 5000, 0, 1000), 0);
    EXPECT_EQ(nextStopTime({60000, 0, 0}, 5000, 3560, 1000), 8560);
    // One move to go: the maximal time would reach past half the clock.
    EXPECT_EQ(nextStopTime({10000, 0, 1}, 5000, 9980, 1000), 1000 + 5000);
    EXPECT_EQ(nextStopTime({30, 0, 1}, 1000, 10, 1000), 1000 - 170);  // less than the overhead left
    EXPECT_EQ(nextStopTime({0, 1000, 0}, 5000, -20, 1000), 4980);     // increment only
    EXPECT_EQ(clockDeadline({56, 50, 0}, 1000), 856);
    EXPECT_EQ(clockDeadline({1000, 10, 0}, 1000), 1500);
    EXPECT_EQ(clockDeadline({60000, 0, 0}, 1000), 31000);
    EXPECT_EQ(clockDeadline({0, 50, 0}, 1000), std::nullopt);
}

TEST(TimeBudget, GoTimeTripleOfTheSideToMove) {
    using namespace uci;
    const std::vector<GoOption> clock = {Time{White, 900}, Time{Black, 800}, TInc{White, 100},
                                         TInc{Black, 50},  MovesToGo{20},    MovesToGo{7}};
    EXPECT_EQ(goTimeTriple(White, clock), (TimeTriple{900, 100, 20}));
    EXPECT_EQ(goTimeTriple(Black, clock), (TimeTriple{800, 50, 20}));
    EXPECT_EQ(goTimeTriple(Black, {Time{White, 900}, MovesToGo{5}}), TimeTriple{});
    EXPECT_EQ(goTimeTriple(White, {MoveTime{500}, Infinite{}, Depth{6}}), TimeTriple{});
    // "go wtime -170671 btime 165661 winc 2000 binc 2000": Black's clock is as given.
    const std::vector<GoOption> overrun = {Time{White, -170671}, Time{Black, 165661}, TInc{White, 2000},
                                           TInc{Black, 2000}};
    EXPECT_EQ(goTimeTriple(Black, overrun), (TimeTriple{165661, 2000, 0}));
    EXPECT_EQ(goTimeTriple(White, overrun), (TimeTriple{-170671, 2000, 0}));
    EXPECT_EQ(goTimeTriple(White, {Time{White, 0}, Time{Black, 0}}), (TimeTriple{-1, 0, 0}));
}

TEST(TimeBudget, GoLimitsOfTheOptions) {
    using namespace uci;
    const struct {
        std::vector<GoOption> options;
        GoLimits limits;
    } cases[] = {
        {{}, {}},
        {{Time{White, 900}, Depth{6}, Mate{3}}, {}},
        {{MoveTime{300}}, {300, std::nullopt, false}},
        {{MoveTime{0}, MoveTime{500}}, {0, std::nullopt, false}},  // the first counts
        {{MoveTime{-100}}, {-100, std::nullopt, false}},
        {{Nodes{20000}, Nodes{5}}, {std::nullopt, 20000, false}},
        {{Nodes{0}}, {std::nullopt, 0, false}},
        // A count past 2^31 fits the 64-bit field.
        {{Nodes{3000000000LL}}, {std::nullopt, 3000000000LL, false}},
        {{Nodes{-5}, Nodes{7}}, {std::nullopt, 0, false}},  // below 0 as 0, the first count holding
        {{Infinite{}}, {std::nullopt, std::nullopt, true}},
        {{Infinite{}, MoveTime{1000}, Nodes{7}}, {1000, 7, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(goLimits(c.options), c.limits) << showGoOptions(c.options);
}

// The move time runs from the search start, less its margin for the way
// out; beside a clock the earlier deadline holds. The first and every later
// depth stop there; without a clock the move time alone sets the stop time.
TEST(TimeBudget, TheMoveTimeIsAHardLimit) {
    const std::pair<int64_t, int64_t> margins[] = {{-100, 0}, {0, 0},  {1, 3},    {5, 3},    {9, 3},
                                                   {39, 3},   {40, 4}, {300, 30}, {500, 50}, {3000, 50}};
    for (auto [moveTime, margin] : margins) EXPECT_EQ(moveTimeMargin(moveTime), margin) << moveTime;

    const GoLimits ms300{300, std::nullopt, false};
    const GoLimits now{0, std::nullopt, false};
    const GoLimits past{-100, std::nullopt, false};
    const TimeTriple noClock{}, longClock{600000, 0, 0}, shortClock{1000, 0, 0};
    const struct {
        TimeTriple clock;
        GoLimits limits;
        std::optional<int64_t> deadline;
    } cases[] = {
        {noClock, {}, std::nullopt},           {noClock, ms300, 1000 + 270}, {noClock, now, 1000}, {noClock, past, 900},
        {longClock, ms300, 1000 + 270},         // the clock's deadline is later
        {shortClock, {5000, {}, false}, 1500},  // the clock's is earlier
        {longClock, {}, 1000 + 300000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchDeadline(c.clock, 1000, c.limits), c.deadline)
            << c.clock.time << " " << c.limits.moveTime.value_or(-1);
        if (!c.limits.moveTime) continue;
        EXPECT_LE(firstStopTime(c.clock, 1000, c.limits), *c.deadline) << *c.limits.moveTime;
        EXPECT_LE(nextStopTime(c.clock, 1100, 100000, 1000, c.limits), *c.deadline) << *c.limits.moveTime;
    }
    EXPECT_EQ(firstStopTime(noClock, 1000, ms300), 1270);
    EXPECT_EQ(nextStopTime(noClock, 1100, 0, 1000, ms300), 1270);
    EXPECT_EQ(nextStopTime(longClock, 1100, 3560, 1000, ms300), 1270);
    EXPECT_EQ(nextStopTime(longClock, 1100, 100, 1000, ms300), 1200);  // the maximal time is shorter
    // Past the move time the search ends after the depth it has finished.
    EXPECT_EQ(depthVerdict({.depth = 3, .lastDepth = 20, .rootMoves = 30, .clockLeft = 0}), DepthVerdict::ClockUsed);
    EXPECT_EQ(depthVerdict({.depth = 3, .lastDepth = 20, .rootMoves = 30, .clockLeft = 1}), DepthVerdict::Continue);
}

TEST(TimeBudget, TheNodeLimitEndsTheSearchBetweenDepths) {
    using V = DepthVerdict;
    using E = DepthEnd;
    EXPECT_EQ(depthVerdict({.depth = 3, .lastDepth = 20, .rootMoves = 30, .nodesReached = true}), V::NodesUsed);
    EXPECT_EQ(depthVerdict({.depth = 3, .lastDepth = 20, .rootMoves = 30, .nodesReached = false}), V::Continue);
    EXPECT_EQ(depthVerdict({.depth = 20, .lastDepth = 20, .rootMoves = 30, .nodesReached = true}), V::MaxDepth);
    EXPECT_EQ(depthVerdict({.depth = 3, .lastDepth = 20, .rootMoves = 30, .end = E::Cut, .nodesReached = true}),
              V::DepthCut);
    EXPECT_EQ(depthVerdict({.depth = 3,
                            .lastDepth = 20,
                            .softBudget = 1000,
                            .remaining = 900,
                            .rootMoves = 30,
                            .clockLeft = -1,
                            .nodesReached = true}),
              V::ClockUsed);
}
