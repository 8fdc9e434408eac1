#include "tools/tunerunner/TunerSteps.h"

#include "Struct/Struct.h"

namespace zandrel {

EvolveSteps tunerSteps(const TunerSettings&, std::ostream&) {
    EvolveSteps steps;
    steps.initialize = [](const EvolveState&) -> EvolveState { fatal("the Initialize step is not built yet"); };
    steps.prepare = [](const EvolveState&) -> EvolveState { fatal("the Prepare step is not built yet"); };
    steps.play = [](const EvolveState&) -> EvolveState { fatal("the Play step is not built yet"); };
    return steps;
}

}  // namespace zandrel
