// The tuner's three phase steps, wired to its settings and its output.
#pragma once

#include <iosfwd>

#include "tools/tunerunner/StepLoop.h"
#include "tools/tunerunner/TunerSettings.h"

namespace zandrel {

EvolveSteps tunerSteps(const TunerSettings& settings, std::ostream& out);

}  // namespace zandrel
