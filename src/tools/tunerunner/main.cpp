// tunerunner: the evolutionary tuner. Arguments: a new evolve directory and a
// run name, or an existing evolve directory, or none for the working one.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerSettings.h"
#include "tools/tunerunner/TunerSteps.h"

int main(int argc, char** argv) {
    using namespace zandrel;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // Resolved before start-up changes the working directory.
        const TunerSettings settings = resolveTunerSettings(std::getenv(tunerEngineVariable),
                                                            std::getenv(tunerRunnerVariable), ownProgramDir());
        startTuner(args, tunerSteps(settings, std::cout), std::cout);
        return 0;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tunerunner: " << e.what() << std::endl;
        return 1;
    }
}
