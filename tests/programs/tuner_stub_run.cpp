// The tuner's start-up and step loop with stub steps, for tests that kill a
// running tuner at random moments. Arguments as tunerunner's. The Initialize
// step gives the state a few hundred players, so that saves take a while;
// each Play step raises evCycle and prints "step <evCycle>" before the loop
// saves the state. A new run keeps programs as the tuner's does.
#include <iostream>
#include <string>
#include <vector>

#include "Struct/Struct.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerSettings.h"

int main(int argc, char** argv) {
    using namespace zandrel;
    EvolveSteps steps;
    steps.initialize = [](const EvolveState& s) {
        EvolveState next = s;
        // Long names rather than many reals: the text is large, its printing cheap.
        for (int i = 0; i < 300; ++i)
            next.evPParams.emplace_back(std::string(200, 'p') + std::to_string(i), std::vector<double>{});
        next.evPhase = EvolvePhase::Play;
        return next;
    };
    steps.play = [](const EvolveState& s) {
        EvolveState next = s;
        ++next.evCycle;
        std::cout << "step " << next.evCycle << std::endl;
        return next;
    };
    steps.prepare = [](const EvolveState&) -> EvolveState { fatal("no Prepare step here"); };
    try {
        // A new run is made with the file of programs beside its state, as
        // the tuner's is, so that a kill during its write is met too.
        const std::vector<NewRunFile> runFiles = {
            {keptProgramsFileName, keptProgramsText({"/bin/true", "/bin/true"})}};
        startTuner(
            std::vector<std::string>(argv + 1, argv + argc), runFiles, [&steps](const MatchesLock&) { return steps; },
            std::cout);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
