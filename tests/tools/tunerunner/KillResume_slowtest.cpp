// A tuner running the real start-up and loop (with stub steps) is killed at
// random moments, saves included; every resume must find a "status.txt" that
// reads, holding the last state a step produced or the one before it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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
    // A new run, killed once its second step is saved.
    auto waitFor = [](const ChildProcess& p, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (p.out().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    {
        ChildProcess first(ZANDREL_TUNER_STUB_PROGRAM, {dir, "kill_test"});
        waitFor(first, "step 2\n");
        first.signal(SIGKILL);
        first.wait();
    }
    // How long a resume takes to its first step here (sanitizers and load
    // stretch it): the middle of three, so that the kills can be spread
    // around that moment.
    std::vector<std::chrono::microseconds> starts;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ChildProcess p(ZANDREL_TUNER_STUB_PROGRAM, {dir});
        waitFor(p, "step ");
        starts.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
        p.signal(SIGKILL);
        p.wait();
    }
    std::sort(starts.begin(), starts.end());
    const std::chrono::microseconds startTime = starts[1];
    int saved = readEvolveState(fileText(dir + "/status.txt")).evCycle;
    ASSERT_GE(saved, 1);

    std::mt19937 rng(7);
    int killedInStep = 0;
    // A few hundred kills; fewer (at least a hundred) where starts are slow,
    // as under the sanitizers, so that the test keeps to a few seconds.
    const int rounds = static_cast<int>(std::clamp<int64_t>(6000000 / (startTime.count() + 1), 100, 300));
    for (int round = 0; round < rounds; ++round) {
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
