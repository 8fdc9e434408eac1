// The tuner's three phase steps, wired to its settings and its output.
#pragma once

#include <iosfwd>

#include "tools/tunerunner/StepLoop.h"
#include "tools/tunerunner/TunerFiles.h"
#include "tools/tunerunner/TunerSettings.h"

namespace zandrel {

// The matches hand the lock on to their runners.
EvolveSteps tunerSteps(const TunerSettings& settings, const MatchesLock& lock, std::ostream& out);

}  // namespace zandrel
