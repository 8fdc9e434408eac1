// A tuner running the real start-up and loop (with stub steps) is killed at
// random moments, saves included; every resume must find a "status.txt" that
// reads, holding the last state a step produced or the one before it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "Struct/Evolve.h"
#include "support/ChildProcess.h"

using namespace zandrel;
using zandrel::testing::ChildProcess;
using zandrel::testing::fileText;
using zandrel::testing::TempDir;

namespace {

// The number of the last "step N" line of the output, or -1.
int lastStep(const std::string& out) {
    const size_t at = out.rfind("step ");
    if (at == std::string::npos) return -1;
    const size_t end = out.find('\n', at);
    // A line cut short by the kill is not a finished print.
    if (end == std::string::npos) return lastStep(out.substr(0, at));
    return std::stoi(out.substr(at + 5, end - at - 5));
}

}  // namespace

TEST(TunerKill, EveryResumeReadsTheLastOrTheLastButOneState) {
    TempDir tmp;
    const std::string dir = tmp / "run";
    // How long a start takes to its first step here (sanitizers and load
    // stretch it), so that the kills can be spread around that moment.
    std::chrono::microseconds startTime{};
    {
        // A new run, killed once its first step is saved.
        const auto start = std::chrono::steady_clock::now();
        ChildProcess first(ZANDREL_TUNER_STUB_PROGRAM, {dir, "kill test"});
        const auto deadline = start + std::chrono::seconds(60);
        while (first.out().find("step 1\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        startTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        while (first.out().find("step 2\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        first.signal(SIGKILL);
        first.wait();
    }
    int saved = readEvolveState(fileText(dir + "/status.txt")).evCycle;
    ASSERT_GE(saved, 1);

    std::mt19937 rng(7);
    int killedInStep = 0;
    for (int round = 0; round < 300; ++round) {
        ChildProcess p(ZANDREL_TUNER_STUB_PROGRAM, {dir});
        // From half the start time to one and a half of it, plus a few steps.
        std::this_thread::sleep_for(startTime / 2 + std::chrono::microseconds(rng() % (startTime.count() + 5000)));
        p.signal(SIGKILL);
        ASSERT_EQ(p.exitCode(), -1) << "the resume ended on its own: " << p.err();
        const int printed = lastStep(p.out());
        const EvolveState s = readEvolveState(fileText(dir + "/status.txt"));
        if (printed < 0) {
            EXPECT_EQ(s.evCycle, saved) << "round " << round;
        } else {
            // Each step prints its number before the loop saves it.
            EXPECT_TRUE(s.evCycle == printed || s.evCycle == printed - 1)
                << "round " << round << ": printed " << printed << ", saved " << s.evCycle;
            if (s.evCycle == printed - 1) ++killedInStep;
        }
        EXPECT_GE(s.evCycle, saved);
        saved = s.evCycle;
    }
    // The kills did land between a step's print and the end of its save.
    EXPECT_GT(killedInStep, 0);
}
