// tunerunner: the evolutionary tuner. Arguments: a new evolve directory and a
// run name, or an existing evolve directory, or none for the working one.
#include <signal.h>
#include <unistd.h>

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
    // An interrupt, a termination request, a hang-up or a quit ends the
    // match runner's group before the tuner goes: no match plays on without
    // it. The last line says why the tuner stopped, also in the file that a
    // run started with nohup writes to.
    endChildGroupsOnSignals(terminationAndQuitSignals, std::chrono::seconds(1), [](int sig) {
        const std::string line = "tunerunner: stopped by " + signalName(sig) +
                                 "; the match under way is played again at the next start (the step under way is "
                                 "not saved)\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    });
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // Resolved before start-up changes the working directory. A new run
        // keeps the programs it plays through, checked before it is made; a
        // resume plays through those its run keeps unless told otherwise.
        const TunerPrograms given =
            givenPrograms(std::getenv(tunerEngineVariable), std::getenv(tunerRunnerVariable));
        const std::string programDir = ownProgramDir();
        std::vector<NewRunFile> runFiles;
        if (args.size() >= 2)
            runFiles.push_back({keptProgramsFileName, keptProgramsText(programsOrDefaults(given, programDir))});
        TunerSettings settings;
        settings.retryPause = retryPauseSetting(std::getenv(tunerRetryPauseVariable));
        settings.keepLogs = keepLogsSetting(std::getenv(tunerKeepLogsVariable));
        startTuner(
            args, runFiles,
            [&](const MatchesLock& lock) {
                const TunerPrograms played = playedPrograms(given, programDir, std::cerr);
                settings.engine = played.engine;
                settings.runner = played.runner;
                return tunerSteps(settings, lock, std::cout);
            },
            std::cout);
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tunerunner: " << e.what() << std::endl;
        return 1;
    }
}
