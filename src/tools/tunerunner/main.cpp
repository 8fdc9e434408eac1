// tunerunner: the evolutionary tuner. Arguments: a new evolve directory and a
// run name, or an existing evolve directory, or none for the working one.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Struct/ChildProcess.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerSettings.h"
#include "tools/tunerunner/TunerSteps.h"

int main(int argc, char** argv) {
    using namespace zandrel;
    // Ignored, as a parent may leave it, the match runners would be reaped
    // unseen and what they started could not be ended.
    ::signal(SIGCHLD, SIG_DFL);
    // An interrupt, a termination request or a hang-up ends the match
    // runner's group before the tuner goes: no match plays on without it.
    endChildGroupsOnSignals(std::chrono::seconds(1));
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // Resolved before start-up changes the working directory.
        TunerSettings settings = resolveTunerSettings(std::getenv(tunerEngineVariable),
                                                      std::getenv(tunerRunnerVariable), ownProgramDir());
        settings.retryPause = retryPauseSetting(std::getenv(tunerRetryPauseVariable));
        startTuner(
            args, [&settings](const MatchesLock& lock) { return tunerSteps(settings, lock, std::cout); }, std::cout);
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tunerunner: " << e.what() << std::endl;
        return 1;
    }
}
