// The tuner's start-up: a new evolve directory with the initial state of a
// run, or the resume of an existing one; then the step loop.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "Struct/Evolve.h"
#include "tools/tunerunner/StepLoop.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

// The state of a new run: population 12, phase Initialize, the distribution
// of the tuning parameter table's clamped defaults and initial spreads.
EvolveState initialEvolveState(const std::string& name);

// A file that a new run is made with beside its state: its name in the
// evolve directory and its text.
struct NewRunFile {
    std::string name;
    std::string text;
};

// Runs the tuner on the arguments after the program name: (directory, name,
// ...) creates a new run (made as "<directory>.new" with the files runFiles
// beside its state, written as status.txt is, and renamed into place, taking
// over what a stopped new run left there), (directory) resumes one, ()
// resumes the run in the working directory. Makes the evolve directory the
// working directory, makes the steps with the MatchesLock it holds there,
// which their matches hand on, and returns when the loop ends; stops with a
// FatalError on any failure.
using TunerStepsMaker = std::function<EvolveSteps(const MatchesLock&)>;
void startTuner(const std::vector<std::string>& args, const std::vector<NewRunFile>& runFiles,
                const TunerStepsMaker& makeSteps, std::ostream& out);

// The same with steps that need no lock, as the tests' steps, which play no
// match, and the stand-in program that drives the loop with them: the tuner
// itself makes its steps with the lock.
void startTuner(const std::vector<std::string>& args, const EvolveSteps& steps, std::ostream& out);

}  // namespace zandrel
