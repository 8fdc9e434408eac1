// Short move times kept: "go movetime M" with M of 5, 10 and 20 ms answered
// before M has passed, timed from the "go" written to the "bestmove" read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/TempDir.h"

using namespace zandrel::testing;

namespace {

// The machine's total time, in microseconds, in which some task waited for a
// core (the kernel's CPU pressure record), or none where the kernel keeps no
// such record.
std::optional<int64_t> cpuWaitMicros() {
    std::ifstream in("/proc/pressure/cpu");
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("total=");
        if (line.rfind("some", 0) == 0 && at != std::string::npos) {
            try {
                return std::stoll(line.substr(at + 6));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// A move time this short is kept on a free core: where every core is in use,
// a search thread that is put off its core for a scheduler's slice answers
// late whatever the engine does. So a round counts only if no task of the
// machine waited for a core while it ran (where the kernel records that), and
// the median of 21 such rounds must lie under M, in three positions: the
// opening, a middlegame and one where most moves tried are illegal. The
// engine's own part lies well below M; a margin too small for M, or a clock
// read too seldom, puts more than half of the rounds past it. A machine that
// leaves no core free for 21 rounds within the bound is said, and the move
// time left unchecked.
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
    constexpr size_t rounds = 21;
    constexpr int maxRounds = 400;
    constexpr int64_t busyMicros = 500;  // a round with more waiting than this is not counted
    std::string unchecked;
    for (const int moveTime : {5, 10, 20}) {
        std::vector<double> took;
        int tried = 0;
        for (; took.size() < rounds && tried < maxRounds; ++tried) {
            engine.send(positions[tried % std::size(positions)]);
            engine.send("isready");  // the position is set before the clock starts
            ASSERT_TRUE(engine.readUntil("readyok", 10000));
            const std::optional<int64_t> waitedBefore = cpuWaitMicros();
            const auto sent = std::chrono::steady_clock::now();
            engine.send("go movetime " + std::to_string(moveTime));
            ASSERT_TRUE(engine.readUntil("bestmove ", 10000)) << moveTime;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
            const std::optional<int64_t> waitedAfter = cpuWaitMicros();
            if (waitedBefore && waitedAfter && *waitedAfter - *waitedBefore > busyMicros) continue;
            took.push_back(ms);
        }
        if (took.size() < rounds) {
            unchecked += " " + std::to_string(moveTime) + " ms (" + std::to_string(took.size()) + " of " +
                         std::to_string(tried) + " rounds with no task waiting for a core)";
            continue;
        }
        std::vector<double> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        std::string all;
        for (double t : took) all += " " + std::to_string(t);
        EXPECT_LT(sorted[rounds / 2], moveTime) << "go movetime " << moveTime << ", ms:" << all;
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0);
    if (!unchecked.empty()) GTEST_SKIP() << "no core free on this machine for the move times" << unchecked;
}
