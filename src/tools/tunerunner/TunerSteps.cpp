#include "tools/tunerunner/TunerSteps.h"

#include <iostream>
#include <memory>

#include "Struct/RandomSource.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/NextGeneration.h"
#include "tools/tunerunner/PlayStep.h"

namespace zandrel {

EvolveSteps tunerSteps(const TunerSettings& settings, std::ostream& out) {
    MatchSettings match;
    match.runner = settings.runner;
    match.engine = settings.engine;
    EvolveSteps steps;
    steps.initialize = [](const EvolveState& s) { return initializeStep(s, processUniformSource()); };
    steps.prepare = [&out](const EvolveState& s) { return prepareStep(s, processUniformSource(), out); };
    // A PGN file's problem is told once in the run.
    const auto told = std::make_shared<PgnWarnings>();
    steps.play = [match, told, &out](const EvolveState& s) { return playStep(s, match, *told, out, std::cerr); };
    return steps;
}

}  // namespace zandrel
