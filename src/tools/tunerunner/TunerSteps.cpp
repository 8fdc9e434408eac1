#include "tools/tunerunner/TunerSteps.h"

#include "Struct/RandomSource.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/NextGeneration.h"

namespace zandrel {

EvolveSteps tunerSteps(const TunerSettings&, std::ostream& out) {
    EvolveSteps steps;
    steps.initialize = [](const EvolveState& s) { return initializeStep(s, processUniformSource()); };
    steps.prepare = [&out](const EvolveState& s) { return prepareStep(s, processUniformSource(), out); };
    steps.play = [](const EvolveState&) -> EvolveState { fatal("the Play step is not built yet"); };
    return steps;
}

}  // namespace zandrel
