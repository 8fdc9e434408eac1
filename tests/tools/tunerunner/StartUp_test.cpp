// Start-up and the step loop in temporary directories, with stub steps.
#include "tools/tunerunner/StartUp.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "FatalText.h"
#include "Struct/Struct.h"
#include "support/ChildProcess.h"
#include "support/DocsBlocks.h"
#include "support/EvolveDir.h"
#include "tools/tunerunner/TunerFiles.h"
#include "tools/tunerunner/TunerSettings.h"

using namespace zandrel;
using zandrel::testing::ChildProcess;
using zandrel::testing::CwdGuard;
using zandrel::testing::exitWithin;
using zandrel::testing::failureOf;
using zandrel::testing::fileText;
using zandrel::testing::hasEnded;
using zandrel::testing::preloading;
using zandrel::testing::TempDir;
using zandrel::testing::tunerStartLine;
namespace fs = std::filesystem;

namespace {

const std::string newStateText =
    R"(Evs {evName = "e1", evPopCount = 12, evPhase = Initialize, evDistrib = (20,([1.0,50.0,-15.0,1.0,-15.0,1.0,)"
    R"(-4.0,1.0,-12.0,3.0,11.0,8.0,9.0,3.0,9.0,10.0,55.0,95.0,162.0,374.0],[1.0,100.0,50.0,1.0,30.0,20.0,20.0,20.0,)"
    R"(100.0,80.0,50.0,50.0,50.0,50.0,100.0,100.0,200.0,300.0,400.0,500.0])), evCycle = 0, evPParams = [], )"
    R"(evActSucc = [], evCurTour = Nothing, evWitness = Nothing, evWitSucc = []})";

// Steps that fail the test when called.
EvolveSteps unexpectedSteps() {
    auto never = [](const char* phase) {
        return [phase](const EvolveState& s) {
            ADD_FAILURE() << "unexpected " << phase << " step";
            return s;
        };
    };
    return {never("Initialize"), never("Prepare"), never("Play"), {}};
}

// A step that takes the stop switch away and hands the state on unchanged.
EvolveState stopHere(const EvolveState& s) {
    fs::remove(runningFileName);
    return s;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(TunerStartUp, NewRunLayoutAndBytes) {
    CwdGuard cwd;
    TempDir tmp;
    const std::string dir = tmp / "run1";
    EvolveSteps steps = unexpectedSteps();
    bool checked = false;
    steps.initialize = [&](const EvolveState& s) {
        // What start-up left before the first step.
        EXPECT_EQ(fileText("status.txt"), newStateText);
        EXPECT_TRUE(fs::is_regular_file("running"));
        EXPECT_EQ(fs::file_size("running"), 0u);
        EXPECT_EQ(entries("."), (std::vector<std::string>{"Current", "Games", "Players", "running", "status.txt"}));
        for (const char* sub : {"Current", "Games", "Players"}) EXPECT_TRUE(fs::is_empty(sub));
        EXPECT_EQ(evolveStateText(s), newStateText);
        checked = true;
        return stopHere(s);
    };
    std::ostringstream out;
    // Arguments after the name are ignored.
    startTuner({dir, "e1", "extra", "more"}, steps, out);
    EXPECT_TRUE(checked);
    EXPECT_EQ(out.str(),
              "Initialize new evolve e1 in " + dir + "\nInitialising new evolve e1\nRunning file not found, exiting\n");
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir));
    EXPECT_EQ(evolveStateText(initialEvolveState("e1")), newStateText);
}

TEST(TunerStartUp, NewRunOnAnExistingPathOrWithoutParent) {
    CwdGuard cwd;
    TempDir tmp;
    fs::create_directory(tmp / "taken");
    std::ofstream(tmp / "taken/keep") << "x";
    std::ofstream(tmp / "file") << "y";
    const struct {
        std::string dir;
        const char* reason;
    } cases[] = {
        {tmp / "taken", "already exists"},
        {tmp / "file", "already exists"},
        {tmp / "no/such", "parent does not exist"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        const std::string message = failureOf([&] { startTuner({c.dir, "e1"}, unexpectedSteps(), out); });
        // Refused before the run is announced.
        EXPECT_EQ(out.str(), "") << c.dir;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_NE(message.find(c.dir), std::string::npos) << message;
    }
    EXPECT_EQ(entries(tmp / "taken"), std::vector<std::string>{"keep"});
    EXPECT_EQ(fileText(tmp / "file"), "y");
    EXPECT_FALSE(fs::exists(tmp / "no"));
}

// So every shell block of the user's pages that starts a new run in a relative
// folder makes the folder's parent first: on a fresh clone "runs" does not
// exist. A new run is the tuner with a folder and a run name; a resume, the
// folder alone (or then a redirection or a comment).
TEST(TunerStartUp, EveryDocumentedNewRunMakesItsParentFirst) {
    const std::regex newRun(R"re(tunerunner\s+"?([^\s"$~/][^\s"]*)/[^\s"/]+"?\s+[A-Za-z0-9_]\S*)re");
    int newRuns = 0;
    for (const fs::path& page : zandrel::testing::userPages())
        for (const std::string& block : zandrel::testing::shBlocks(page))
            for (auto it = std::sregex_iterator(block.begin(), block.end(), newRun); it != std::sregex_iterator();
                 ++it) {
                ++newRuns;
                const std::string before = block.substr(0, static_cast<size_t>(it->position()));
                EXPECT_NE(before.find("mkdir -p " + (*it)[1].str()), std::string::npos)
                    << page.filename() << ": " << it->str() << " in\n" << block;
            }
    EXPECT_GE(newRuns, 3);  // the pages do show new runs
}

TEST(TunerStartUp, BadRunNamesCreateNothing) {
    CwdGuard cwd;
    TempDir tmp;
    for (const std::string& name :
         std::vector<std::string>{"", "-event", "a/b", "a\\b", "tab\there", "my run", std::string(201, 'n')}) {
        std::ostringstream out;
        const std::string message = failureOf([&] { startTuner({tmp / "run", name}, unexpectedSteps(), out); });
        EXPECT_NE(message.find("run name"), std::string::npos) << message;
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(fs::exists(tmp / "run"));
    }
    // Other printable characters are a name's own.
    std::ostringstream out;
    EvolveSteps steps = unexpectedSteps();
    steps.initialize = [](const EvolveState& s) {
        EXPECT_EQ(s.evName, "my_run:'x'&\"y\"");
        return stopHere(s);
    };
    startTuner({tmp / "run", "my_run:'x'&\"y\""}, steps, out);
    EXPECT_NE(out.str().find("Initialising new evolve my_run:'x'&\"y\"\n"), std::string::npos);
}

TEST(TunerStartUp, ResumeGoesOnWithTheSavedPhase) {
    CwdGuard cwd;
    TempDir tmp;
    EvolveState saved = initialEvolveState("e1");
    saved.evPhase = EvolvePhase::Prepare;
    saved.evCycle = 3;
    // Stopped earlier: no "running"; a line end after the text is allowed.
    writeTextFile(tmp / "status.txt", evolveStateText(saved) + "\n\n");
    EvolveSteps steps = unexpectedSteps();
    steps.prepare = [&](const EvolveState& s) {
        EXPECT_EQ(s, saved);
        EXPECT_TRUE(fs::is_regular_file("running"));
        EXPECT_EQ(fs::file_size("running"), 0u);
        EvolveState next = s;
        next.evPhase = EvolvePhase::Play;
        return stopHere(next);
    };
    std::ostringstream out;
    startTuner({tmp.path()}, steps, out);
    EXPECT_EQ(out.str(), "Preparing new run for evolve e1\nRunning file not found, exiting\n");
    EXPECT_EQ(fileText(tmp / "status.txt"), [&] {
        EvolveState next = saved;
        next.evPhase = EvolvePhase::Play;
        return evolveStateText(next);
    }());

    // Without arguments, the working directory is the evolve directory.
    fs::current_path(tmp.path());
    int plays = 0;
    steps.play = [&](const EvolveState& s) {
        ++plays;
        return stopHere(s);
    };
    std::ostringstream again;
    startTuner({}, steps, again);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(again.str(), "Running file not found, exiting\n");
}

TEST(TunerStartUp, ResumeFailures) {
    CwdGuard cwd;
    TempDir tmp;
    auto resumeMessage = [&](const std::string& dir) {
        std::ostringstream out;
        const std::string m = failureOf([&] { startTuner({dir}, unexpectedSteps(), out); });
        EXPECT_EQ(out.str(), "");
        return m;
    };

    // No directory; no status.txt: nothing is created.
    EXPECT_NE(resumeMessage(tmp / "none").find("evolve directory"), std::string::npos);
    fs::create_directory(tmp / "empty");
    EXPECT_NE(resumeMessage(tmp / "empty").find("status.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(tmp / "empty"));

    // A text that does not parse, or names that would leave the directory or
    // pass for options: refused, "status.txt" unchanged, "running" armed.
    EvolveState bad = initialEvolveState("e1");
    bad.evPhase = EvolvePhase::Play;
    bad.evCurTour = Tournament{"e1-1", {"e1-1-1.txt", "../../x"}, {}};
    EvolveState badEvent = initialEvolveState("e1");
    badEvent.evCurTour = Tournament{"-pgnout", {}, {}};
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "does not parse"},
        {newStateText + " x", "does not parse"},
        {newStateText.substr(0, 100), "does not parse"},
        {evolveStateText(bad), "refused: player name \"../../x\""},
        {evolveStateText(badEvent), "refused: event name \"-pgnout\""},
        {[] {
             std::string t = newStateText;
             return t.replace(t.find("\"e1\""), 4, "\"e/1\"");
         }(),
         "refused: run name"},
        {[] {
             std::string t = newStateText;
             return t.replace(t.find("\"e1\""), 4, "\"e 1\"");
         }(),
         "refused: run name \"e 1\" holds a blank"},
    };
    for (const auto& c : cases) {
        fs::remove_all(tmp / "run");
        fs::create_directory(tmp / "run");
        writeTextFile(tmp / "run/status.txt", c.text);
        const std::string m = resumeMessage(tmp / "run");
        EXPECT_TRUE(m.starts_with("status.txt: ")) << m;
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
        EXPECT_EQ(fileText(tmp / "run/status.txt"), c.text);
        EXPECT_EQ(fileText(tmp / "run/running"), "");
    }

    // "running" is a directory: it cannot be armed.
    fs::remove_all(tmp / "run");
    fs::create_directories(tmp / "run/running");
    writeTextFile(tmp / "run/status.txt", newStateText);
    const std::string m = resumeMessage(tmp / "run");
    EXPECT_NE(m.find("running"), std::string::npos) << m;
}

TEST(TunerStepLoop, PhaseLinesOrderAndTheSavedStateUsedNext) {
    CwdGuard cwd;
    TempDir tmp;
    std::vector<std::string> trace;
    // Every step sees "status.txt" holding exactly the state it was given
    // (start-up's for the first), and a fresh "running" test before it.
    auto step = [&](const char* name, EvolvePhase next, bool last = false) {
        return [&trace, name, next, last](const EvolveState& s) {
            EXPECT_EQ(fileText("status.txt"), evolveStateText(s)) << name;
            trace.push_back(name);
            EvolveState n = s;
            n.evPhase = next;
            ++n.evCycle;
            return last ? stopHere(n) : n;
        };
    };
    int plays = 0;
    EvolveSteps steps;
    steps.initialize = step("initialize", EvolvePhase::Play);
    steps.prepare = step("prepare", EvolvePhase::Play, true);
    steps.play = [&](const EvolveState& s) {
        // Two plays, then the tournament is over.
        return step("play", ++plays < 3 ? EvolvePhase::Play : EvolvePhase::Prepare)(s);
    };
    std::ostringstream out;
    startTuner({tmp / "run", "a_b"}, steps, out);
    EXPECT_EQ(trace, (std::vector<std::string>{"initialize", "play", "play", "play", "prepare"}));
    EXPECT_EQ(out.str(), "Initialize new evolve a_b in " + tmp / "run" +
                             "\nInitialising new evolve a_b\nPreparing new run for evolve a_b\n"
                             "Running file not found, exiting\n");
    const EvolveState last = readEvolveState(fileText(tmp / "run/status.txt"));
    EXPECT_EQ(last.evCycle, 5);
    EXPECT_EQ(last.evPhase, EvolvePhase::Play);
    EXPECT_FALSE(fs::exists(tmp / "run/status.txt.new"));
}

TEST(TunerStepLoop, RunningAsADirectoryStopsTheRun) {
    CwdGuard cwd;
    TempDir tmp;
    EvolveSteps steps = unexpectedSteps();
    steps.initialize = [](const EvolveState& s) {
        fs::remove("running");
        fs::create_directory("running");
        EvolveState n = s;
        n.evPhase = EvolvePhase::Play;
        return n;
    };
    std::ostringstream out;
    startTuner({tmp / "run", "e1"}, steps, out);
    EXPECT_TRUE(out.str().ends_with("Initialising new evolve e1\nRunning file not found, exiting\n"));
    EXPECT_EQ(readEvolveState(fileText(tmp / "run/status.txt")).evPhase, EvolvePhase::Play);
}

// The programs of a new run started with those variables' values.
TunerPrograms resolvedPrograms(const char* engineValue, const char* runnerValue, const std::string& programDir) {
    return programsOrDefaults(givenPrograms(engineValue, runnerValue), programDir);
}

TEST(TunerSettingsTest, ResolvesDefaultsAndVariables) {
    CwdGuard cwd;
    TempDir tmp;
    auto makeProgram = [](const std::string& path, mode_t mode) {
        writeTextFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
    };
    makeProgram(tmp / "Zandrel-evo", 0755);
    makeProgram(tmp / "matchrunner", 0755);
    makeProgram(tmp / "plain", 0644);
    fs::create_directory(tmp / "dir");

    const TunerPrograms d = resolvedPrograms(nullptr, "", tmp.path());
    EXPECT_EQ(d.engine, tmp / "Zandrel-evo");
    EXPECT_EQ(d.runner, tmp / "matchrunner");

    // Relative values are made absolute against the working directory.
    fs::current_path(tmp.path());
    const TunerPrograms r = resolvedPrograms("matchrunner", "./Zandrel-evo", "/nowhere");
    EXPECT_EQ(r.engine, tmp / "matchrunner");
    EXPECT_EQ(r.runner, tmp / "./Zandrel-evo");

    const struct {
        const char* engine;
        const char* runner;
        const char* message;
    } bad[] = {
        {"missing", nullptr, "ZANDREL_TUNER_ENGINE=\"missing\": No such file"},
        {nullptr, "plain", "ZANDREL_TUNER_RUNNER=\"plain\": not an executable file"},
        {"dir", nullptr, "ZANDREL_TUNER_ENGINE=\"dir\": not an executable file"},
    };
    for (const auto& b : bad) {
        const std::string m = failureOf([&] { resolvedPrograms(b.engine, b.runner, tmp.path()); });
        EXPECT_NE(m.find(b.message), std::string::npos) << m;
    }
    EXPECT_NE(failureOf([&] { resolvedPrograms(nullptr, nullptr, "/nowhere"); }).find("the default \"/nowhere/"),
              std::string::npos);
}

TEST(TunerSettingsTest, RetryPause) {
    using std::chrono::milliseconds;
    const struct {
        const char* value;
        milliseconds pause;
    } good[] = {{nullptr, milliseconds(5000)},
                {"", milliseconds(5000)},
                {"0", milliseconds(0)},
                {"250", milliseconds(250)},
                {"600000", milliseconds(600000)}};
    for (const auto& g : good) EXPECT_EQ(retryPauseSetting(g.value), g.pause) << (g.value ? g.value : "unset");
    for (const char* bad : {"-5", "+5", " 5", "5 ", "5s", "600001", "99999999999999999999"}) {
        const std::string m = failureOf([&] { retryPauseSetting(bad); });
        EXPECT_NE(m.find("ZANDREL_TUNER_RETRY_PAUSE_MS=\"" + std::string(bad) + "\""), std::string::npos) << m;
    }
}

TEST(TunerProgram, BadSettingsStopBeforeAnythingIsWritten) {
    TempDir tmp;
    ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp / "run", "e1"},
                   {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=/no/such/runner"});
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.out(), "");
    EXPECT_NE(p.err().find("ZANDREL_TUNER_RUNNER=\"/no/such/runner\""), std::string::npos) << p.err();
    EXPECT_FALSE(fs::exists(tmp / "run"));
}

// A run keeps the runner and engine it was started with in "programs.txt",
// as full paths: a resume without the variables plays through them; one
// with a variable plays through that, keeps it, and says that it differs. A
// kept program that is gone stops the resume before any match; a run
// without the file, as an earlier release made it, takes the variables and
// keeps them. Every start names both on standard error.
TEST(TunerProgram, AResumePlaysThroughTheProgramsItsRunKeeps) {
    using namespace std::chrono_literals;
    TempDir tmp;
    const std::string dir = tmp / "run", log = tmp / "played";
    // Each runner notes itself and its engine, then stops the run: the
    // match fails, and the tuner ends after it.
    const auto program = [&](const std::string& name) {
        const std::string path = tmp / name;
        writeTextFile(path, "#!/bin/sh\nfor w; do case $w in cmd=*) e=${w#cmd=} ;; esac; done\necho \"" + name +
                                " $e\" >> '" + log + "'\nrm -f running\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    const std::string r1 = program("r1"), r2 = program("r2"), e1 = program("e1"), e2 = program("e2");
    const auto played = [&] {
        const std::string text = fs::exists(log) ? fileText(log) : "";
        fs::remove(log);
        return text;
    };
    const std::string kept = dir + "/programs.txt";
    const auto keptText = [](const std::string& runner, const std::string& engine) {
        return "# The match runner and engine this run plays through, kept by tunerunner for its resumes\nrunner " +
               runner + "\nengine " + engine + "\n";
    };
    const auto differs = [](const char* variable, const char* what, const std::string& given, const std::string& had) {
        return "tunerunner: " + std::string(variable) + "=\"" + given + "\" differs from the " + what +
               " the run had, \"" + had + "\": the run plays through it and keeps it from now on\n";
    };
    const std::string pause = "ZANDREL_TUNER_RETRY_PAUSE_MS=0";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string played;
        std::string err;  // from its start, up to the end of the start line
        std::string keeps;
    } starts[] = {
        {"a new run, the variables relative to the working directory", {"run", "k1"},
         {"ZANDREL_TUNER_RUNNER=r1", "ZANDREL_TUNER_ENGINE=./e1", pause}, 0, "r1 " + tmp / "./e1" + "\n",
         tunerStartLine(r1, tmp / "./e1"), keptText(r1, tmp / "./e1")},
        {"a resume without the variables", {"run"}, {pause}, 0, "r1 " + tmp / "./e1" + "\n",
         tunerStartLine(r1, tmp / "./e1"), keptText(r1, tmp / "./e1")},
        {"a resume with the same engine named otherwise", {"run"}, {"ZANDREL_TUNER_ENGINE=" + e1, pause}, 0,
         "r1 " + e1 + "\n", tunerStartLine(r1, e1), keptText(r1, e1)},
        {"a resume with another runner", {"run"}, {"ZANDREL_TUNER_RUNNER=" + r2, pause}, 0, "r2 " + e1 + "\n",
         differs("ZANDREL_TUNER_RUNNER", "match runner", r2, r1) + tunerStartLine(r2, e1), keptText(r2, e1)},
        {"a resume with another engine", {dir}, {"ZANDREL_TUNER_ENGINE=" + e2, pause}, 0, "r2 " + e2 + "\n",
         differs("ZANDREL_TUNER_ENGINE", "engine", e2, e1) + tunerStartLine(r2, e2), keptText(r2, e2)},
        {"a resume without the variables again", {dir}, {pause}, 0, "r2 " + e2 + "\n", tunerStartLine(r2, e2),
         keptText(r2, e2)},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.what);
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, c.args, c.env, tmp.path());
        ASSERT_EQ(exitWithin(p, 30s), c.status) << p.err();
        EXPECT_EQ(played(), c.played);
        EXPECT_TRUE(p.err().starts_with(c.err)) << p.err();
        EXPECT_EQ(fileText(kept), c.keeps);
    }

    // A kept program that is gone: no fall back to another.
    fs::remove(r2);
    {
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {dir}, {pause});
        EXPECT_EQ(exitWithin(p, 30s), 1);
        EXPECT_EQ(p.err(), "tunerunner: the match runner \"" + r2 +
                               "\" that the run keeps in \"programs.txt\": No such file or directory "
                               "(ZANDREL_TUNER_RUNNER names the one to play through instead)\n");
        EXPECT_EQ(played(), "");
        EXPECT_EQ(fileText(kept), keptText(r2, e2));
    }
    // A run without the file, as an earlier release left it.
    fs::remove(kept);
    {
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {dir},
                       {"ZANDREL_TUNER_RUNNER=" + r1, "ZANDREL_TUNER_ENGINE=" + e1, pause});
        EXPECT_EQ(exitWithin(p, 30s), 0) << p.err();
        EXPECT_EQ(played(), "r1 " + e1 + "\n");
        EXPECT_TRUE(p.err().starts_with(tunerStartLine(r1, e1))) << p.err();
        EXPECT_EQ(fileText(kept), keptText(r1, e1));
    }
}

// Where the run keeps no programs (made by an earlier release), a start plays
// through the defaults beside the tuner, as it did, and keeps them.
TEST(TunerSettingsTest, ARunThatKeepsNoProgramsTakesTheDefaults) {
    CwdGuard cwd;
    TempDir tmp;
    for (const char* name : {"Zandrel-evo", "matchrunner"}) {
        writeTextFile(tmp / name, "#!/bin/sh\n");
        ::chmod((tmp / name).c_str(), 0755);
    }
    fs::create_directory(tmp / "run");
    fs::current_path(tmp / "run");
    std::ostringstream err;
    const TunerPrograms p = playedPrograms({}, tmp.path(), err);
    EXPECT_EQ(p, (TunerPrograms{tmp / "Zandrel-evo", tmp / "matchrunner"}));
    EXPECT_EQ(err.str(), tunerStartLine(tmp / "matchrunner", tmp / "Zandrel-evo"));
    EXPECT_EQ(readKeptPrograms(fileText("programs.txt")), p);
    // A file that keeps no runner is refused, naming it.
    writeTextFile("programs.txt", "engine /bin/true\n");
    EXPECT_NE(failureOf([&] { playedPrograms({}, tmp.path(), err); }).find("programs.txt: no \"runner <path>\" line"),
              std::string::npos);
}

namespace {

// A tuner's environment in tmp: a stand-in engine and a runner that sleeps,
// so that each match lasts until the test ends it; the sleepers are ended
// when the object goes.
struct SleepingRunner {
    explicit SleepingRunner(const TempDir& tmp) : runner(tmp / "runner") {
        writeTextFile(runner, "#!/bin/sh\nexec sleep " + word + "\n");
        ::chmod(runner.c_str(), 0755);
    }
    ~SleepingRunner() { zandrel::testing::killProcessesWithWord(word); }
    std::vector<std::string> env() const { return {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner}; }

    const std::string word = zandrel::testing::sleeperWord();
    const std::string runner;
};

// While a tuner runs on a directory, a second one started there is refused
// before it touches anything, "running" included. Killed, the tuner leaves
// nothing in the way of a resume: the match runner it started ends with it.
// Programs get env besides their settings.
void oneTunerAtATime(const std::vector<std::string>& more) {
    using namespace std::chrono_literals;
    using zandrel::testing::processesWithWord;
    TempDir tmp;
    const std::string dir = tmp / "run";
    const SleepingRunner sleeping(tmp);
    const std::string& word = sleeping.word;
    std::vector<std::string> env = sleeping.env();
    env.insert(env.end(), more.begin(), more.end());

    ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {dir, "e1"}, env);
    ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(word, 30s)) << first.err();
    const std::string status = fileText(dir + "/status.txt");
    const std::vector<std::string> current = entries(dir + "/Current");
    const struct {
        std::vector<std::string> args;
        std::string cwd;
        std::string message;
    } seconds[] = {
        {{dir}, "", "another tuner runs on the evolve directory \"" + dir + "\""},
        {{}, dir, "another tuner runs on the evolve directory \".\""},
        {{dir, "e1"}, "", "\"" + dir + "\": the path already exists"},
    };
    // With the stop switch there (its content would show a rewrite) and
    // without it, as after the operator's stop.
    for (const bool armed : {true, false}) {
        if (armed)
            writeTextFile(dir + "/running", "armed");
        else
            fs::remove(dir + "/running");
        for (const auto& c : seconds) {
            ChildProcess second(ZANDREL_TUNERUNNER_PROGRAM, c.args, env, c.cwd);
            EXPECT_EQ(exitWithin(second, 20s), 1) << c.message;
            EXPECT_EQ(second.out(), "") << c.message;
            EXPECT_NE(second.err().find(c.message), std::string::npos) << second.err();
            EXPECT_EQ(fs::exists(dir + "/running") ? fileText(dir + "/running") : "missing",
                      armed ? "armed" : "missing")
                << c.message;
            EXPECT_EQ(fileText(dir + "/status.txt"), status) << c.message;
            EXPECT_EQ(entries(dir + "/Current"), current) << c.message;
        }
    }

    first.signal(SIGKILL);
    first.wait();
    ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(word, 2s, false)) << "the runner outlived the tuner";
    // The resume plays the match again: a runner starts anew.
    ChildProcess resumed(ZANDREL_TUNERUNNER_PROGRAM, {dir}, env);
    EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(word, 30s)) << resumed.err();
    EXPECT_EQ(processesWithWord(word).size(), 1u) << resumed.err();
    EXPECT_NE(resumed.out().find(": playing "), std::string::npos) << resumed.err();
    EXPECT_EQ(fileText(dir + "/running"), "");
    EXPECT_EQ(resumed.err(), tunerStartLine(sleeping.runner, "/bin/true"));
}

}  // namespace

TEST(TunerProgram, OneTunerAtATimeOnADirectoryAndNoLockAfterAKill) { oneTunerAtATime({}); }

// Where the filesystem carries a lock out as a byte-range lock, which a
// directory cannot take (NFS), the tuner runs all the same, and a second one
// is refused as anywhere.
TEST(TunerProgram, OneTunerAtATimeWhereADirectoryCannotBeLocked) {
    oneTunerAtATime(preloading(ZANDREL_NFS_FLOCK_SHIM, {}));
}

// Where no lock can be had at all, the tuner runs with a warning that says
// what it does not guard against.
TEST(TunerProgram, WhereNoLockCanBeHadTheTunerRunsWithAWarning) {
    using namespace std::chrono_literals;
    TempDir tmp;
    const std::string dir = tmp / "run";
    const SleepingRunner sleeping(tmp);
    const std::vector<std::string> env = preloading(ZANDREL_NFS_FLOCK_SHIM, sleeping.env());
    const std::string warning = "tunerunner: warning: the evolve directory \"" + dir +
                                "\" cannot be locked (No locks available); a second tuner started on it would not "
                                "be refused\n";
    std::vector<std::string> none = env;
    none.push_back("ZANDREL_SHIM_LOCKS=none");
    {
        ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {dir, "e1"}, none);
        ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(sleeping.word, 30s)) << first.err();
        EXPECT_EQ(first.err(), warning + tunerStartLine(sleeping.runner, "/bin/true"));
        first.signal(SIGKILL);
        first.wait();
    }
    ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(sleeping.word, 2s, false)) << "the runner outlived the tuner";
    ChildProcess resumed(ZANDREL_TUNERUNNER_PROGRAM, {dir}, none);
    EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(sleeping.word, 30s)) << resumed.err();
    EXPECT_NE(resumed.out().find(": playing "), std::string::npos) << resumed.err();
    EXPECT_EQ(resumed.err(), warning + tunerStartLine(sleeping.runner, "/bin/true"));
}

// A lock that another process holds is refused at once; once that process
// lets it go, it is taken.
TEST(EvolveDirLockTest, RefusedWhileHeldTakenOnceLetGo) {
    TempDir tmp;
    const int other = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(failureOf([&] { EvolveDirLock lock(tmp.path(), "e1"); }),
              "another tuner runs on the evolve directory \"e1\"");
    ::close(other);
    EXPECT_EQ(failureOf([&] { EvolveDirLock lock(tmp.path(), "e1"); }), "");
}

// The lock on Current that a tuner's runners hold: a later tuner waits for
// it, says so after a second, takes it once it is let go (and gives it to its
// runners), and after its patience stops naming the directory. Without
// Current there is none to take.
TEST(MatchesLockTest, WaitsForAnEarlierHolderAndRefusesAfterItsPatience) {
    using namespace std::chrono_literals;
    TempDir tmp;
    CwdGuard cwd;
    fs::current_path(tmp.path());
    {
        std::ostringstream err;
        const MatchesLock none("e1", 10ms, err);
        EXPECT_EQ(none.descriptor(), -1);
    }
    fs::create_directory("Current");
    const int other = ::open("Current", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    std::ostringstream err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { MatchesLock lock("e1", 300ms, err); }),
              "a match runner or engine that an earlier tuner started on the evolve directory \"e1\" still runs (it "
              "holds Current open); end it and resume");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(err.str(), "");

    std::thread letGo([other] {
        std::this_thread::sleep_for(1500ms);
        ::close(other);
    });
    int held = -1;
    const std::string message = failureOf([&] {
        const MatchesLock lock("e1", 30s, err);
        held = lock.descriptor();
    });
    letGo.join();
    EXPECT_EQ(message, "");
    EXPECT_GE(held, 0);
    EXPECT_EQ(err.str(),
              "tunerunner: waiting for the match runner and engines that an earlier tuner started on \"e1\" to end\n");
}

namespace {

// Waits, up to a bound, until the program has printed text or has ended;
// whether it printed it.
bool printsWithin(const ChildProcess& p, const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (p.out().find(text) == std::string::npos && !hasEnded(p) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return p.out().find(text) != std::string::npos;
}

}  // namespace

// A new run killed at each of its calls that make, write, rename or lock
// files, one after another through the whole start-up: what it leaves is
// nothing at its place, and the same new-run command makes the run (taking
// over what the kill left beside it), or a run that a resume continues. So
// also where the directory cannot be locked and a lock file is made.
TEST(TunerProgram, ANewRunKilledAtAnyPointLeavesWhatTheSameCommandOrAResumeTakes) {
    using namespace std::chrono_literals;
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "a filesystem that cannot lock a directory" : "a local filesystem");
        const std::string locks = nfs ? std::string(":") + ZANDREL_NFS_FLOCK_SHIM : "";
        const std::vector<std::string> fsEnv = nfs ? preloading(ZANDREL_NFS_FLOCK_SHIM, {}) : std::vector<std::string>{};
        bool loopReached = false;
        int leftovers = 0;
        for (int call = 1; call <= 400 && !loopReached && !::testing::Test::HasFailure(); ++call) {
            SCOPED_TRACE("killed at call " + std::to_string(call));
            TempDir tmp;
            const std::string dir = tmp / "run";
            {
                ChildProcess killed(
                    ZANDREL_TUNER_STUB_PROGRAM, {dir, "e1"},
                    preloading(ZANDREL_KILL_AT_CALL_SHIM + locks, {"ZANDREL_KILL_AT_CALL=" + std::to_string(call)}));
                ASSERT_EQ(exitWithin(killed, 30s), -1) << killed.err();
                loopReached = killed.out().find("Initialising new evolve") != std::string::npos;
            }
            const std::vector<std::string> left = entries(tmp.path());
            if (left != std::vector<std::string>{} && left != std::vector<std::string>{"run"}) {
                ASSERT_EQ(left, std::vector<std::string>{"run.new"});
                ++leftovers;
            }
            const bool made = fs::exists(dir);
            ChildProcess again(ZANDREL_TUNER_STUB_PROGRAM,
                               made ? std::vector<std::string>{dir} : std::vector<std::string>{dir, "e1"}, fsEnv);
            EXPECT_TRUE(printsWithin(again, "step 1\n", 30s)) << (made ? "resume: " : "new run: ") << again.err();
            again.signal(SIGKILL);
            again.wait();
            EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"run"});
            if (::testing::Test::HasFailure()) break;
            EXPECT_EQ(readEvolveState(fileText(dir + "/status.txt")).evName, "e1");
        }
        EXPECT_TRUE(loopReached);
        // Some kills did land while the run was made beside its place.
        EXPECT_GT(leftovers, 0);
    }
}

// What a new run finds beside its place under the temporary name: what a
// stopped new run leaves is taken over; anything else is refused and left as
// it is, and nothing is made.
TEST(TunerStartUp, ANewRunTakesOverOnlyWhatAStoppedNewRunLeftBesideIt) {
    CwdGuard cwd;
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // "name/" for a directory
        const char* refusal;                                      // nullptr: taken over
    } cases[] = {
        {"an empty directory", {}, nullptr},
        {"a stopped run's files",
         {{"Players/", ""}, {"Games/", ""}, {"status.txt.new", "Evs {evNa"}, {"running", ""}, {"lock", ""}},
         nullptr},
        {"a stopped run's state", {{"Current/", ""}, {"status.txt", newStateText}}, nullptr},
        {"a file of another's", {{"Games/", ""}, {"notes.txt", "mine"}}, "holds \"notes.txt\", which a new run"},
        {"a game in Games", {{"Games/", ""}, {"Games/e1-1.txt", " 1. x"}}, "holds \"Games\", which a new run"},
        {"status.txt as a directory", {{"status.txt/", ""}}, "holds \"status.txt\""},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string temp = tmp / "run.new";
        fs::create_directory(temp);
        for (const auto& [name, text] : c.files) {
            if (name.ends_with("/"))
                fs::create_directory(temp + "/" + name);
            else
                writeTextFile(temp + "/" + name, text);
        }
        EvolveSteps steps = unexpectedSteps();
        steps.initialize = [](const EvolveState& s) { return stopHere(s); };
        std::ostringstream out;
        const std::string message = failureOf([&] { startTuner({tmp / "run", "e1"}, steps, out); });
        if (c.refusal == nullptr) {
            EXPECT_EQ(message, "") << c.what;
            EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"run"}) << c.what;
            EXPECT_EQ(fileText(tmp / "run/status.txt"), newStateText) << c.what;
            for (const char* sub : {"Current", "Games", "Players"}) EXPECT_TRUE(fs::is_empty(tmp / "run/" + sub));
            continue;
        }
        EXPECT_EQ(out.str(), "") << c.what;
        EXPECT_NE(message.find("\"" + tmp / "run" + "\": \"" + temp + "\", where it is made first, " + c.refusal),
                  std::string::npos)
            << c.what << ": " << message;
        EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"run.new"}) << c.what;
        for (const auto& [name, text] : c.files) {
            if (!name.ends_with("/")) {
                EXPECT_EQ(fileText(temp + "/" + name), text) << c.what << " " << name;
            }
        }
    }
    // A file under the temporary name.
    TempDir tmp;
    writeTextFile(tmp / "run.new", "x");
    std::ostringstream out;
    EXPECT_NE(failureOf([&] { startTuner({tmp / "run", "e1"}, unexpectedSteps(), out); }).find("is not a directory"),
              std::string::npos);
    EXPECT_EQ(fileText(tmp / "run.new"), "x");
    EXPECT_FALSE(fs::exists(tmp / "run"));
}
