#include "tools/tunerunner/TunerSteps.h"

#include <iostream>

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
    steps.play = [match, &out](const EvolveState& s) { return playStep(s, match, out, std::cerr); };
    return steps;
}

}  // namespace zandrel
