#include "tools/tunerunner/StartUp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "Eval/TuningParams.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

void makeDirectory(const std::string& path, const char* what) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    const int e = errno;
    std::string reason = systemReason(e);
    if (e == EEXIST) reason = "the path already exists";
    if (e == ENOENT) reason = "its parent does not exist";
    fatal(std::string("cannot create ") + what + " \"" + path + "\": " + reason);
}

void enterDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) fatal("cannot enter the evolve directory \"" + path + "\": " + systemReason(errno));
}

void warnUnlocked(const EvolveDirLock& lock) {
    if (!lock.warning().empty()) std::cerr << "tunerunner: warning: " << lock.warning() << std::endl;
}

void newRun(const std::string& dir, const std::string& name, const EvolveSteps& steps, std::ostream& out) {
    // The name becomes file names and match-runner arguments.
    const std::string problem = nameProblem(name, runNameMaxBytes);
    if (!problem.empty()) fatal("the run name " + showTextLiteral(name) + " " + problem);
    // A path that exists is refused before the run is announced.
    makeDirectory(dir, "the evolve directory");
    // Taken at once, so that a resume started on the new directory meanwhile
    // finds it held. A resume that came first holds it only until it finds
    // no status file there, so the new run waits a little for it.
    const EvolveDirLock lock(dir, dir, std::chrono::seconds(5));
    warnUnlocked(lock);
    out << "Initialize new evolve " << name << " in " << dir << std::endl;
    for (const char* sub : {"Players", "Games", "Current"}) makeDirectory(joinPath(dir, sub), "the directory");
    enterDirectory(dir);
    const EvolveState s = initialEvolveState(name);
    saveEvolveState(s);
    writeTextFile(runningFileName, "");
    runningCheck(s, steps, out);
}

void resume(const std::string& dir, const EvolveSteps& steps, std::ostream& out) {
    enterDirectory(dir);
    // Before anything is read or written: a tuner that runs there already
    // keeps the directory to itself.
    const EvolveDirLock lock(".", dir);
    warnUnlocked(lock);
    const std::string text = readTextFile(statusFileName);
    writeTextFile(runningFileName, "");
    EvolveState s;
    try {
        s = readEvolveState(text);
    } catch (const FatalError& e) {
        fatal(std::string(statusFileName) + ": " + e.what());
    }
    // A state whose names would leave the evolve directory or pass for an
    // option is refused like one that does not parse.
    const std::string problem = stateNameProblem(s);
    if (!problem.empty()) fatal(std::string(statusFileName) + ": the state is refused: " + problem);
    runningCheck(std::move(s), steps, out);
}

}  // namespace

EvolveState initialEvolveState(const std::string& name) {
    EvolveState s;
    s.evName = name;
    s.evPopCount = 12;
    s.evPhase = EvolvePhase::Initialize;
    s.evDistrib = initialDistrib();
    s.evCycle = 0;
    return s;
}

void startTuner(const std::vector<std::string>& args, const EvolveSteps& steps, std::ostream& out) {
    if (args.size() >= 2)
        newRun(args[0], args[1], steps, out);
    else
        resume(args.empty() ? "." : args[0], steps, out);
}

}  // namespace zandrel
