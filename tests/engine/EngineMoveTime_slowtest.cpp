// Short move times kept: "go movetime M" with M of 5, 10 and 20 ms answered
// before M has passed, timed from the "go" written to the "bestmove" read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/TempDir.h"

using namespace zandrel::testing;

// A busy machine delays a round now and then by more than such a move time
// (a thread woken by the pipe waits for a core), so the median of many
// rounds counts, in three positions: the opening, a middlegame and one where
// most moves tried are illegal. The engine's own part lies well below M in
// every round; a margin too small for M, or a clock read too seldom, puts
// more than half of them past it.
TEST(EngineMoveTime, ShortMoveTimesAreAnsweredWithinThem) {
    TempDir tmp;
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM, {}, tmp.path());
    engine.send("isready");
    ASSERT_EQ(engine.readLine(10000), "readyok");
    const std::string positions[] = {
        "position startpos",
        "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8",
        "position fen b1k1r3/7b/8/3RBR2/r2BKB1r/3RBR2/P7/1b2r2b w - - 0 1",
    };
    constexpr int rounds = 21;
    for (const int moveTime : {5, 10, 20}) {
        std::vector<double> took;
        for (int round = 0; round < rounds; ++round) {
            engine.send(positions[round % std::size(positions)]);
            engine.send("isready");  // the position is set before the clock starts
            ASSERT_TRUE(engine.readUntil("readyok", 10000));
            const auto sent = std::chrono::steady_clock::now();
            engine.send("go movetime " + std::to_string(moveTime));
            ASSERT_TRUE(engine.readUntil("bestmove ", 10000)) << moveTime;
            took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
        std::vector<double> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        std::string all;
        for (double t : took) all += " " + std::to_string(t);
        EXPECT_LT(sorted[rounds / 2], moveTime) << "go movetime " << moveTime << ", ms:" << all;
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
}
