// The tuner's step loop over a hundred thousand stub steps: its stack does
// not deepen and its heap does not grow.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "support/ChildProcess.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::CwdGuard;
using zandrel::testing::fileText;
using zandrel::testing::TempDir;
namespace fs = std::filesystem;

TEST(TunerStepLoop, AHundredThousandStepsInConstantStackAndMemory) {
    CwdGuard cwd;
    // A file system in memory when there is one: the loop flushes every save
    // to disk, which is what it should do and what this test does not measure.
    const bool shm = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0;
    TempDir tmp(shm ? "/dev/shm" : "");
    constexpr int stepCount = 100000;
    int steps = 0;
    const char* firstFrame = nullptr;
    size_t heapAt1000 = 0;
    size_t heapAtEnd = 0;
    EvolveSteps table;
    table.initialize = table.prepare = [](const EvolveState& s) {
        ADD_FAILURE() << "a step other than play";
        return s;
    };
    table.play = [&](const EvolveState& s) {
        const char frame = 0;
        ++steps;
        if (steps == 1) firstFrame = &frame;
        EXPECT_EQ(&frame, firstFrame);  // the loop does not deepen the stack
        if (steps == 1000) heapAt1000 = mallinfo2().uordblks;
        EvolveState n = s;
        n.evCycle = steps;
        if (steps == stepCount) {
            heapAtEnd = mallinfo2().uordblks;
            fs::remove(runningFileName);  // the loop ends after this step
        }
        return n;
    };
    // A small state, so that the steps cost little beyond the loop's own work.
    EvolveState small;
    small.evName = "e1";
    small.evPhase = EvolvePhase::Play;
    fs::create_directory(tmp / "run");
    writeTextFile(tmp / "run/status.txt", evolveStateText(small));
    std::ostringstream out;
    startTuner({tmp / "run"}, table, out);
    EXPECT_EQ(steps, stepCount);
    // Heap in use does not grow with the steps (a few kilobytes of slack).
    EXPECT_LE(heapAtEnd, heapAt1000 + 16384);
    EXPECT_EQ(readEvolveState(fileText(tmp / "run/status.txt")).evCycle, stepCount);
}
