/*
 * Drives the evolution by feeding each step's result into the next turn: the phase inside the
 * returned state picks the step that follows.
 */
#include "tools/tunerunner/StepLoop.h"

#include <ostream>

#include "Eval/EvalParamFile.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

void saveEvolveState(const EvolveState& s) { replaceTextFile(statusFileName, evolveStateText(s)); }

void runningCheck(EvolveState state, const EvolveSteps& steps, std::ostream& out) {
    // Tested between steps only, so removing the file during a step lets that step finish and be
    // saved first.
    while (isPresentFile(runningFileName)) {
        switch (state.evPhase) {
            case EvolvePhase::Initialize:
                // The first generation is made (start-up has said that the
                // run was made, with its directory).
                out << "Initialising new evolve " << state.evName << std::endl;
                state = steps.initialize(state);
                break;
            case EvolvePhase::Prepare:
                out << "Preparing new run for evolve " << state.evName << std::endl;
                state = steps.prepare(state);
                break;
            case EvolvePhase::Play: state = steps.play(state); break;
        }
        saveEvolveState(state);
        // An empty function is skipped; it comes after the save, so its work never runs ahead of
        // the stored state.
        if (steps.saved) steps.saved();
    }
    out << "Running file not found, exiting" << std::endl;
}

}  // namespace zandrel
