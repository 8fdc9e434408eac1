// The evolution step loop: before every step the stop switch "running" is
// tested, after every step the state is saved to "status.txt". Paths are
// relative to the working directory, which start-up makes the evolve
// directory.
#pragma once

#include <functional>
#include <iosfwd>

#include "Struct/Evolve.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

using EvolveStepFn = std::function<EvolveState(const EvolveState&)>;

// One step per phase: the state in, the next state out.
struct EvolveSteps {
    EvolveStepFn initialize;
    EvolveStepFn prepare;
    EvolveStepFn play;
    // Called after each save, when given: what a step leaves to be done once
    // its state is saved.
    std::function<void()> saved;
};

// Writes the state's text to "status.txt", replacing the old one at once.
void saveEvolveState(const EvolveState& s);

// Runs turns until "running" is missing at a test: test, phase line (for
// Initialize and Prepare), step, save (and steps.saved). Then prints "Running file not found,
// exiting" and returns. It is a loop, so a run of any length keeps its stack
// and memory; the state a turn saves is the one the next turn starts from.
void runningCheck(EvolveState state, const EvolveSteps& steps, std::ostream& out);

}  // namespace zandrel
