#include "tools/tunerunner/StartUp.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "Eval/TuningParams.h"
#include "Struct/Struct.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

[[noreturn]] void cannotCreate(const char* what, const std::string& path, const std::string& reason) {
    fatal(std::string("cannot create ") + what + " \"" + path + "\": " + reason);
}

std::string creationReason(int e) {
    if (e == EEXIST) return "the path already exists";
    if (e == ENOENT) return "its parent does not exist";
    return systemReason(e);
}

void makeDirectory(const std::string& path, const char* what) {
    if (::mkdir(path.c_str(), 0777) != 0) cannotCreate(what, path, creationReason(errno));
}

void enterDirectory(const std::string& path) {
    if (::chdir(path.c_str()) != 0) fatal("cannot enter the evolve directory \"" + path + "\": " + systemReason(errno));
}

// How long a tuner waits for what an earlier one on its directory left
// running to end: a match runner told to end by the earlier tuner's end, and
// its engines, which see their input close.
constexpr std::chrono::seconds matchesPatience{30};

void warnUnlocked(const EvolveDirLock& lock) {
    if (!lock.warning().empty()) std::cerr << "tunerunner: warning: " << lock.warning() << std::endl;
}

// The files a new run makes in its directory before it is renamed into place
// (besides the lock file, which stays), beside its folders.
const std::string newRunFiles[] = {statusFileName, besideName(statusFileName), runningFileName};

// Whether a new run with those files beside its state makes a file of the
// name (or its temporary one).
bool madeByANewRun(const std::string& name, const std::vector<NewRunFile>& runFiles) {
    return std::find(std::begin(newRunFiles), std::end(newRunFiles), name) != std::end(newRunFiles) ||
           std::any_of(runFiles.begin(), runFiles.end(),
                       [&](const NewRunFile& f) { return name == f.name || name == besideName(f.name); });
}

// Empties what a new run stopped before its rename left under the temporary
// name, which this one has locked: only the names a new run makes there, and
// its directories only when empty, or nothing at all.
void clearStoppedNewRun(const std::string& temp, const std::string& dir, const std::vector<NewRunFile>& runFiles) {
    namespace fs = std::filesystem;
    const auto refuse = [&](const std::string& reason) {
        cannotCreate("the evolve directory", dir, "\"" + temp + "\", where it is made first, " + reason);
    };
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().filename().string());
    if (ec) refuse("cannot be read: " + ec.message());
    for (const std::string& name : found) {
        if (name == evolveLockFileName) continue;
        const fs::file_status st = fs::symlink_status(joinPath(temp, name), ec);
        const bool file = madeByANewRun(name, runFiles) && fs::is_regular_file(st);
        const bool directory = std::find(std::begin(evolveDirNames), std::end(evolveDirNames), name) !=
                                   std::end(evolveDirNames) &&
                               fs::is_directory(st) && fs::is_empty(joinPath(temp, name), ec);
        if (!file && !directory) refuse("holds \"" + name + "\", which a new run does not leave there");
    }
    for (const std::string& name : found)
        if (name != evolveLockFileName && !fs::remove(joinPath(temp, name), ec))
            refuse("cannot be emptied: " + ec.message());
}

// Renames the made run into its place, which must not exist.
void renameIntoPlace(const std::string& temp, const std::string& place, const std::string& dir) {
    int r = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, place.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A filesystem that cannot refuse to replace: looked at first.
        struct stat st;
        if (::lstat(place.c_str(), &st) == 0) {
            errno = EEXIST;
        } else {
            r = ::rename(temp.c_str(), place.c_str());
        }
    }
    if (r == 0) return;
    const int e = errno;
    cannotCreate("the evolve directory", dir,
                 (e == EEXIST || e == ENOTEMPTY || e == ENOTDIR ? std::string("the path already exists")
                                                                 : systemReason(e)) +
                     "; the new run is left in \"" + temp + "\"");
}

// The place of a new run in dir (dir without trailing slashes), once its
// name and path pass: the name becomes file names and match-runner
// arguments, and a path that exists is refused before the run is announced.
std::string newRunPlace(const std::string& dir, const std::string& name) {
    const std::string problem = nameProblem(name, runNameMaxBytes);
    if (!problem.empty()) fatal("the run name " + showTextLiteral(name) + " " + problem);
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0) cannotCreate("the evolve directory", dir, creationReason(EEXIST));
    std::string place = dir;
    while (place.size() > 1 && place.back() == '/') place.pop_back();
    if (place.empty()) cannotCreate("the evolve directory", dir, creationReason(ENOENT));
    return place;
}

// Makes the directory temp, where the new run of dir is made first; true when
// it was there already, left by a new run that was stopped.
bool makeTemporaryDirectory(const std::string& temp, const std::string& dir) {
    if (::mkdir(temp.c_str(), 0777) == 0) return false;
    if (errno != EEXIST) cannotCreate("the evolve directory", dir, creationReason(errno));
    struct stat st;
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        cannotCreate("the evolve directory", dir, "\"" + temp + "\", where it is made first, is not a directory");
    return true;
}

// The folders, the state, the files beside it and the stop switch of a new
// run, made in temp.
void writeNewRun(const std::string& temp, const EvolveState& s, const std::vector<NewRunFile>& runFiles) {
    for (const char* sub : evolveDirNames) makeDirectory(joinPath(temp, sub), "the directory");
    replaceTextFile(joinPath(temp, statusFileName), evolveStateText(s));
    for (const NewRunFile& f : runFiles) replaceTextFile(joinPath(temp, f.name), f.text);
    writeTextFile(joinPath(temp, runningFileName), "");
}

// The run is made under the temporary name beside its place and renamed there
// once "status.txt" and "running" are in it, so that a new run stopped at any
// moment leaves nothing at the place or a whole run there. What a stopped one
// leaves under the temporary name, the same command takes over.
void newRun(const std::string& dir, const std::string& name, const std::vector<NewRunFile>& runFiles,
            const TunerStepsMaker& makeSteps, std::ostream& out) {
    const std::string place = newRunPlace(dir, name);
    const std::string temp = besideName(place);
    const bool leftByAStop = makeTemporaryDirectory(temp, dir);
    // Taken before anything is changed there: another new run of the same
    // path that is making it keeps it to itself. It holds on through the
    // rename and the run.
    const EvolveDirLock lock(temp, dir);
    warnUnlocked(lock);
    if (leftByAStop) clearStoppedNewRun(temp, dir, runFiles);
    // Two lines begin a new run, each for its own event: this one that the
    // run and its directory are made, once; the step loop's "Initialising
    // new evolve" that its first generation is being made, which a resume
    // of a run stopped before that step was saved prints again.
    out << "Initialize new evolve " << name << " in " << dir << std::endl;
    const EvolveState s = initialEvolveState(name);
    writeNewRun(temp, s, runFiles);
    renameIntoPlace(temp, place, dir);
    enterDirectory(dir);
    const MatchesLock inUse(dir, matchesPatience, std::cerr);
    runningCheck(s, makeSteps(inUse), out);
}

void resume(const std::string& dir, const TunerStepsMaker& makeSteps, std::ostream& out) {
    enterDirectory(dir);
    // Before anything is read or written: a tuner that runs there already
    // keeps the directory to itself.
    const EvolveDirLock lock(".", dir);
    warnUnlocked(lock);
    // No match starts while one of an earlier tuner here still plays.
    const MatchesLock inUse(dir, matchesPatience, std::cerr);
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
    runningCheck(std::move(s), makeSteps(inUse), out);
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

void startTuner(const std::vector<std::string>& args, const std::vector<NewRunFile>& runFiles,
                const TunerStepsMaker& makeSteps, std::ostream& out) {
    if (args.size() >= 2)
        newRun(args[0], args[1], runFiles, makeSteps, out);
    else
        resume(args.empty() ? "." : args[0], makeSteps, out);
}

void startTuner(const std::vector<std::string>& args, const EvolveSteps& steps, std::ostream& out) {
    startTuner(
        args, {}, [&steps](const MatchesLock&) { return steps; }, out);
}

}  // namespace zandrel
