/*
 * Binds the settings, the lock's descriptor and the output stream into the callbacks that the step
 * loop runs. The match settings are copied into the play step, but out is held by reference and
 * must outlive the steps. Only the descriptor's number is copied, so the lock object must live as
 * long as matches are started.
 */
#include "tools/tunerunner/TunerSteps.h"

#include <iostream>
#include <memory>

#include "Struct/RandomSource.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/NextGeneration.h"
#include "tools/tunerunner/PlayStep.h"

namespace zandrel {

EvolveSteps tunerSteps(const TunerSettings& settings, const MatchesLock& lock, std::ostream& out) {
    MatchSettings match;
    match.matchesLock = lock.descriptor();
    match.runner = settings.runner;
    match.engine = settings.engine;
    match.retryPause = settings.retryPause;
    match.keepLogs = settings.keepLogs;
    EvolveSteps steps;
    steps.initialize = [](const EvolveState& s) { return initializeStep(s, processUniformSource()); };
    steps.prepare = [&out](const EvolveState& s) { return prepareStep(s, processUniformSource(), out); };
    // A PGN file's problem is told once in the run, and failed matches are
    // counted across its matches.
    const auto memory = std::make_shared<PlayMemory>();
    steps.play = [match, memory, &out](const EvolveState& s) { return playStep(s, match, *memory, out, std::cerr); };
    // Shares one memory object with the play step; the two lambdas keep it alive together.
    steps.saved = [memory] { removeBookedLogs(*memory, std::cerr); };
    return steps;
}

}  // namespace zandrel
