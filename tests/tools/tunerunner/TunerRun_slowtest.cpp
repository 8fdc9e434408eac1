// Two generations of a real run: tunerunner driving the project's match
// runner and evolution engine, killed at a random moment and resumed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "Eval/Eval.h"
#include "Struct/Evolve.h"
#include "support/ChildProcess.h"
#include "support/OutsideProgram.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::ChildProcess;
using zandrel::testing::fileText;
using zandrel::testing::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The player name of a ranking line (" 1. e2e-1-3.txt   ...").
std::string rankedName(const std::string& line) {
    const size_t start = line.find(". ") + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// The state in "status.txt", or nothing while it cannot be read.
std::optional<EvolveState> savedState(const std::string& dir) {
    try {
        return readEvolveState(fileText(dir + "/status.txt"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Processes whose working directory or command line lies in the directory:
// runners and engines of the run.
std::vector<std::string> processesIn(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cwd = fs::read_symlink(e.path() / "cwd", ec).string();
        const std::string cmd = fileText(e.path() / "cmdline");
        if ((!ec && cwd.starts_with(dir)) || cmd.find(dir) != std::string::npos) found.push_back(pid + " " + cmd);
    }
    return found;
}

// The processes of processesIn that are still there after up to 10 s.
std::vector<std::string> processesLeftIn(const std::string& dir) {
    std::vector<std::string> left = processesIn(dir);
    const auto deadline = Clock::now() + 10s;
    while (!left.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        left = processesIn(dir);
    }
    return left;
}

// No process of processesIn is left after up to 10 s.
void expectNoProcessLeftIn(const std::string& dir) {
    const std::vector<std::string> left = processesLeftIn(dir);
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first: " << left.front();
}

// The played pairings of a state's tournament: pair and result.
std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> playedOf(const EvolveState& s) {
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> out;
    if (s.evCurTour)
        for (const Pairing& p : s.evCurTour->games)
            if (p.result) out.insert({p.pair.first, p.pair.second, p.result->w, p.result->l, p.result->d});
    return out;
}

// The run in dir is saved in its play phase with no match booked.
void expectNothingBooked(const std::string& dir) {
    const std::optional<EvolveState> s = savedState(dir);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->evPhase, EvolvePhase::Play);
    EXPECT_TRUE(playedOf(*s).empty());
}

// The names of the engine logs in the folder.
std::vector<std::string> engineLogNamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("zandrel-") && name.ends_with(".log")) names.push_back(name);
    }
    return names;
}

// A new run of four players a generation in tmp/run, not yet initialised;
// the run's directory.
std::string newRun(const TempDir& tmp, const std::string& name) {
    const std::string dir = tmp / "run";
    fs::create_directory(dir);
    for (const char* sub : {"Current", "Players", "Games"}) fs::create_directory(dir + "/" + sub);
    EvolveState start = initialEvolveState(name);
    start.evPopCount = 4;
    writeTextFile(dir + "/status.txt", evolveStateText(start));
    return dir;
}

// The start of a runner script that passes the tuner's arguments on, its
// clock replaced by tc.
std::string clockChangingScript(const std::string& tc) {
    return "#!/bin/sh\nfor a do\n  shift\n  case \"$a\" in\n    tc=20/10+0) set -- \"$@\" " + tc +
           " ;;\n    *) set -- \"$@\" \"$a\" ;;\n  esac\ndone\n";
}

// An engine script in tmp that appends its id to the file pids and runs
// the evolution engine.
std::string engineNotingItsId(const TempDir& tmp, const std::string& pids) {
    const std::string engine = tmp / "engine.sh";
    writeTextFile(engine, "#!/bin/sh\necho $$ >> '" + pids + "'\nexec '" + ZANDREL_EVO_PROGRAM + "' \"$@\"\n");
    ::chmod(engine.c_str(), 0755);
    return engine;
}

// Whether both engines of a first game have noted their ids in pids, within
// 120 s (their clock is the tuner's own, 20 moves in 10 s).
bool bothEnginesStarted(const std::string& pids) {
    const auto deadline = Clock::now() + 120s;
    while (lines(fs::exists(pids) ? fileText(pids) : "").size() < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return lines(fs::exists(pids) ? fileText(pids) : "").size() == 2;
}

}  // namespace

TEST(TunerRun, TwoGenerationsKilledAndResumed) {
    TempDir tmp;
    const std::string dir = newRun(tmp, "e2e");

    // The tuner's own arguments reach the runner through a wrapper that only
    // shortens the time control.
    const std::string wrapper = tmp / "runner.sh";
    writeTextFile(wrapper,
                  clockChangingScript("tc=40/0.2+0.01") + "exec '" + ZANDREL_MATCHRUNNER_PROGRAM + "' \"$@\"\n");
    ::chmod(wrapper.c_str(), 0755);
    // Every engine log is kept, for the check of the logs below.
    const std::vector<std::string> env = {std::string("ZANDREL_TUNER_ENGINE=") + ZANDREL_EVO_PROGRAM,
                                          "ZANDREL_TUNER_RUNNER=" + wrapper, "ZANDREL_TUNER_KEEP_LOGS=1"};
    const auto giveUp = Clock::now() + 300s;

    // A first start, killed at a random moment of its first generation.
    std::random_device seed;
    const auto killAfter = std::chrono::milliseconds(1000 + seed() % 12000);
    SCOPED_TRACE("killed after " + std::to_string(killAfter.count()) + " ms");
    {
        ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {dir}, env);
        std::this_thread::sleep_for(killAfter);
        first.signal(SIGKILL);
        first.wait();
    }
    const std::optional<EvolveState> atKill = savedState(dir);
    ASSERT_TRUE(atKill) << fileText(dir + "/status.txt");

    // The resume goes on from the saved state: no result saved before the
    // kill is lost while its tournament is played out.
    ChildProcess resumed(ZANDREL_TUNERUNNER_PROGRAM, {dir}, env);
    const auto keptResults = playedOf(*atKill);
    const std::string keptEvent = atKill->evCurTour ? atKill->evCurTour->event : "";
    int cycle = 0;
    while (Clock::now() < giveUp) {
        const std::optional<EvolveState> s = savedState(dir);
        if (s) {
            EXPECT_GE(s->evCycle, atKill->evCycle);
            if (s->evCurTour && s->evCurTour->event == keptEvent) {
                const auto now = playedOf(*s);
                for (const auto& r : keptResults) EXPECT_TRUE(now.count(r)) << "a saved result was lost";
            }
            cycle = s->evCycle;
        }
        if (cycle >= 3) break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(cycle, 3) << resumed.out() << resumed.err();
    fs::remove(dir + "/running");
    EXPECT_EQ(resumed.exitCode(), 0) << resumed.err();
    EXPECT_TRUE(resumed.out().ends_with("Running file not found, exiting\n")) << resumed.out();
    EXPECT_NE(resumed.out().find("Preparing new run for evolve e2e\nElite: "), std::string::npos);

    // Two ranking files of four players.
    std::set<std::string> ranked;
    for (const char* event : {"e2e-1", "e2e-2"}) {
        const std::vector<std::string> ranking = lines(fileText(dir + "/Games/" + event + ".txt"));
        ASSERT_EQ(ranking.size(), 4u) << event;
        for (size_t k = 0; k < 4; ++k) {
            const std::string name = rankedName(ranking[k]);
            ranked.insert(name);
            // The last two of each ranking retire; the first two of the
            // last one play on (a survivor may retire a generation later).
            if (k >= 2 || std::string(event) == "e2e-2") {
                EXPECT_EQ(fs::exists(dir + "/Players/" + name), k >= 2) << name;
                EXPECT_EQ(fs::exists(dir + "/Current/" + name), k < 2) << name;
            }
        }
    }
    // The state agrees with the files: every player of the third
    // tournament has its parameter file in "Current", written from its vector.
    const EvolveState last = readEvolveState(fileText(dir + "/status.txt"));
    EXPECT_EQ(last.evCycle, 3);
    ASSERT_TRUE(last.evCurTour);
    EXPECT_EQ(last.evCurTour->event, "e2e-3");
    ASSERT_EQ(last.evCurTour->players.size(), 4u);
    for (const std::string& name : last.evCurTour->players) {
        const auto p = std::find_if(last.evPParams.begin(), last.evPParams.end(),
                                    [&](const auto& e) { return e.first == name; });
        ASSERT_NE(p, last.evPParams.end()) << name;
        const std::string text = fileText(dir + "/Current/" + name);
        const std::string expected = candidateFileText(name, p->second, "");
        EXPECT_EQ(text.substr(text.find('\n')), expected.substr(expected.find('\n'))) << name;
    }
    // The engines ran in "Current" with their candidates' files: their logs
    // there name every player that was ranked.
    std::string logs;
    for (const auto& e : fs::directory_iterator(dir + "/Current"))
        if (e.path().extension() == ".log") logs += fileText(e.path());
    for (const std::string& name : ranked) EXPECT_NE(logs.find(name), std::string::npos) << name;

    // No runner or engine of the run is left, the killed start's included.
    std::vector<std::string> left = processesIn(tmp.path());
    while (!left.empty() && Clock::now() < giveUp) {
        std::this_thread::sleep_for(100ms);
        left = processesIn(tmp.path());
    }
    EXPECT_TRUE(left.empty()) << left.front();

    // The results tool on the finished run: one line per ranked tournament,
    // in cycle order, each average within its parameter's limits.
    std::set<std::string> firstThree;
    for (const char* event : {"e2e-1", "e2e-2"}) {
        const std::vector<std::string> ranking = lines(fileText(dir + "/Games/" + event + ".txt"));
        for (size_t k = 0; k < 3 && k < ranking.size(); ++k) firstThree.insert(rankedName(ranking[k]));
    }
    ChildProcess chart(ZANDREL_TUNECHART_PROGRAM, {"run"}, {}, tmp.path());
    ASSERT_EQ(chart.exitCode(), 0) << chart.err();
    EXPECT_EQ(chart.out(), "Get the games from run/Games\n2 games found\nRead the games results (first 3 places)\n" +
                               std::to_string(firstThree.size()) +
                               " distinct players found\nGetting the players patameters\nCompute the averages\n");
    const std::vector<std::string> results = lines(fileText(tmp / "results.txt"));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].starts_with("# materialDiff bishopPair ")) << results[0];
    for (size_t cycle = 1; cycle <= 2; ++cycle) {
        std::istringstream line(results[cycle]);
        std::string word;
        line >> word;
        EXPECT_EQ(word, std::to_string(cycle));
        for (const ParamRow& row : tuningParamTable) {
            ASSERT_TRUE(line >> word) << results[cycle];
            const double v = std::stod(word);
            EXPECT_TRUE(v >= row.lo && v <= row.hi) << row.name << " = " << word << " in cycle " << cycle;
        }
        EXPECT_FALSE(line >> word) << results[cycle];
    }
}

// The real cutechess-cli as the tuner's runner: the tuner's own arguments
// reach it through a wrapper that only shortens the time control and keeps
// a copy of its output; the first two matches of a new run are booked as
// its last result line of each says, and nothing of the runner is left.
TEST(TunerRun, MatchesThroughCutechessAreBookedAsItsResultLinesSay) {
    ZANDREL_MATCH_RUNNER(cutechess, "cutechess-cli");
    TempDir tmp;
    const std::string dir = newRun(tmp, "cc");
    const std::string log = tmp / "cutechess.log", count = tmp / "count";
    const std::string wrapper = tmp / "runner.sh";
    writeTextFile(wrapper, clockChangingScript("tc=40/1+0.05") + "echo x >> '" + count + "'\n'" + cutechess +
                               "' \"$@\" | tee -a '" + log + "'\n[ $(wc -l < '" + count +
                               "') -ge 2 ] && rm -f running\nexit 0\n");
    ::chmod(wrapper.c_str(), 0755);
    ChildProcess tuner(ZANDREL_TUNERUNNER_PROGRAM, {dir},
                       {std::string("ZANDREL_TUNER_ENGINE=") + ZANDREL_EVO_PROGRAM, "ZANDREL_TUNER_RUNNER=" + wrapper});
    ASSERT_EQ(zandrel::testing::exitWithin(tuner, 300s), 0) << tuner.out() << tuner.err();

    // Each match's last "Score of" line, read here on its own terms.
    std::vector<std::tuple<std::string, std::string, MatchScore>> lastLines;
    std::string first, second;
    MatchScore score{};
    for (const std::string& line : lines(fileText(log))) {
        if (line.starts_with("Started game 1 of ")) {
            if (!first.empty()) lastLines.emplace_back(first, second, score);
            first.clear();
        }
        if (!line.starts_with("Score of ")) continue;
        const size_t vs = line.find(" vs "), colon = line.find(": ", vs);
        ASSERT_NE(colon, std::string::npos) << line;
        first = line.substr(9, vs - 9);
        second = line.substr(vs + 4, colon - vs - 4);
        ASSERT_EQ(std::sscanf(line.c_str() + colon + 2, "%d - %d - %d", &score.w, &score.l, &score.d), 3) << line;
    }
    if (!first.empty()) lastLines.emplace_back(first, second, score);
    ASSERT_EQ(lastLines.size(), 2u) << fileText(log);

    const EvolveState s = readEvolveState(fileText(dir + "/status.txt"));
    ASSERT_TRUE(s.evCurTour);
    const Tournament& t = *s.evCurTour;
    // The played pairings stand first, the last played at the head.
    for (size_t k = 0; k < 2; ++k) {
        const Pairing& p = t.games[1 - k];
        ASSERT_TRUE(p.result) << k;
        EXPECT_EQ(t.players[p.pair.first], std::get<0>(lastLines[k]));
        EXPECT_EQ(t.players[p.pair.second], std::get<1>(lastLines[k]));
        EXPECT_EQ(*p.result, std::get<2>(lastLines[k])) << std::get<0>(lastLines[k]);
        EXPECT_EQ(p.result->w + p.result->l + p.result->d, 2);
    }
    EXPECT_FALSE(t.games[2].result);
    // The engines' logs of the booked matches are gone; the candidates'
    // files stay.
    for (const std::string& name : engineLogNamesIn(dir + "/Current")) ADD_FAILURE() << name << " is left";
    for (const std::string& name : t.players) EXPECT_TRUE(fs::exists(dir + "/Current/" + name)) << name;

    expectNoProcessLeftIn(tmp.path());
}

// The real cutechess-cli with an engine that cannot start says "Could not
// initialize player" and exits 0: each match fails, said with the runner's
// own message, and the third in a row stops the tuner with status 1 (at the
// tuner's own pause of 5 s), no result booked and nothing of the runner left.
TEST(TunerRun, AnEngineThatCannotStartStopsTheTunerThroughCutechess) {
    ZANDREL_MATCH_RUNNER(cutechess, "cutechess-cli");
    TempDir tmp;
    const std::string dir = newRun(tmp, "cf");
    ChildProcess tuner(ZANDREL_TUNERUNNER_PROGRAM, {dir},
                       {"ZANDREL_TUNER_ENGINE=/bin/false", "ZANDREL_TUNER_RUNNER=" + cutechess});
    ASSERT_EQ(zandrel::testing::exitWithin(tuner, 90s), 1) << tuner.out() << tuner.err();
    const std::string err = tuner.err();
    size_t told = 0, said = 0;
    for (size_t at = 0; (at = err.find("Could not initialize player", at)) != std::string::npos; ++at) ++told;
    for (size_t at = 0; (at = err.find("\" ended with status 0 before its final result line: nothing is booked", at)) !=
                        std::string::npos;
         ++at)
        ++said;
    EXPECT_EQ(told, 3u) << err;
    EXPECT_EQ(said, 3u) << err;
    EXPECT_NE(err.find("tunerunner: 3 failed matches in a row"), std::string::npos) << err;
    EXPECT_EQ(tuner.out().find("ended: Just"), std::string::npos) << tuner.out();
    expectNothingBooked(dir);
    expectNoProcessLeftIn(tmp.path());
}

// The real cutechess-cli with one engine killed outright: in the second
// game, the game ends "{... disconnects}" and the match has its final result
// line; in the first game, the game ends so, cutechess-cli prints a one-game
// result line and exits 0. Either way a crash is no result of play: the
// tuner books nothing, says so, naming the game, keeps the engines' logs,
// naming them, and leaves status.txt and no process of the run behind.
TEST(TunerRun, AMatchThroughCutechessWithAnEngineKilledBooksNothing) {
    ZANDREL_MATCH_RUNNER(cutechess, "cutechess-cli");
    const struct {
        const char* what;
        const char* killAfter;  // the line after which the engine is killed
        size_t finals;          // result lines of two games
        const char* said;
    } cases[] = {
        {"in game 2", "'Finished game 1 '*", 1,
         "disconnects}\" ended by an engine's disconnect or stall, not by play: nothing is booked"},
        {"in game 1", "'Started game 1 '*", 0,
         "disconnects}\" ended by an engine's disconnect or stall, not by play, and the match runner \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string dir = newRun(tmp, "ck");
        const std::string log = tmp / "cutechess.log", pids = tmp / "engines";
        // Each engine notes its id; the runner kills the first one to start
        // after the line, once both engines have started, and ends the run
        // after its match.
        const std::string engine = engineNotingItsId(tmp, pids);
        const std::string wrapper = tmp / "runner.sh";
        writeTextFile(wrapper, clockChangingScript("tc=40/1+0.05") + "'" + cutechess +
                                   "' \"$@\" | while IFS= read -r line; do\n  printf '%s\\n' \"$line\"\n" +
                                   "  printf '%s\\n' \"$line\" >> '" + log + "'\n  case $line in " + c.killAfter +
                                   ") i=0; until [ $(wc -l < '" + pids + "') -ge 2 ] || [ $i -ge 500 ]; do " +
                                   "i=$((i + 1)); sleep 0.02; done; sleep 0.5; kill -9 $(head -n 1 '" + pids +
                                   "') ;; esac\ndone\nrm -f running\nexit 0\n");
        ::chmod(wrapper.c_str(), 0755);
        ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {dir},
                           {"ZANDREL_TUNER_ENGINE=" + engine, "ZANDREL_TUNER_RUNNER=" + wrapper});
        ASSERT_EQ(zandrel::testing::exitWithin(first, 300s), 0) << first.out() << first.err();
        // The first start makes the first generation; status.txt then has no
        // result, and the match has been played once.
        const std::optional<EvolveState> s = savedState(dir);
        ASSERT_TRUE(s && s->evCurTour);
        EXPECT_TRUE(playedOf(*s).empty());
        const std::string ran = fileText(log);
        EXPECT_NE(ran.find("disconnects}"), std::string::npos) << ran;
        size_t finals = 0;
        for (const std::string& line : lines(ran)) finals += line.starts_with("Score of ") && line.ends_with("] 2");
        EXPECT_EQ(finals, c.finals) << ran;
        EXPECT_NE(first.out().find(" ended: Nothing\n"), std::string::npos) << first.out();
        EXPECT_EQ(first.out().find(" ended: Just"), std::string::npos) << first.out();
        EXPECT_NE(first.err().find(c.said), std::string::npos) << first.err();
        // The failed match's engine logs stay, each named.
        const std::vector<std::string> logs = engineLogNamesIn(dir + "/Current");
        EXPECT_FALSE(logs.empty());
        EXPECT_NE(first.err().find(" the match's engines wrote, which "), std::string::npos) << first.err();
        for (const std::string& name : logs)
            EXPECT_NE(first.err().find("\n    Current/" + name + "\n"), std::string::npos) << name << ": " << first.err();
        expectNoProcessLeftIn(tmp.path());
    }
}

// A tuner under nohup (SIGHUP ignored, as when its terminal has closed)
// killed outright while the real cutechess-cli plays takes every process of
// its runner's tree with it, whatever the runner ignores and however it
// starts cutechess-cli: a plain wrapper that starts it as a child, one that
// ignores SIGTERM and execs it, and one that ignores SIGTERM and starts it as
// a child.
TEST(TunerRun, AKilledTunerTakesItsRunnersWholeTreeWithIt) {
    ZANDREL_MATCH_RUNNER(cutechess, "cutechess-cli");
    // Killed alone, or with every process whose command line names the
    // tuner and its run, at once, as `pkill -9 -f` kills it.
    const struct {
        const char* what;
        std::string body;
        bool byCommandLine;
    } runners[] = {
        {"a plain wrapper", "'" + cutechess + "' \"$@\"\n", false},
        {"a wrapper that ignores SIGTERM and execs it", "trap '' TERM\nexec '" + cutechess + "' \"$@\"\n", false},
        {"a wrapper that ignores SIGTERM and starts it as a child",
         "trap '' TERM\n'" + cutechess + "' \"$@\"\nexit 0\n", false},
        {"a wrapper that ignores SIGTERM, the tuner killed by its command line",
         "trap '' TERM\n'" + cutechess + "' \"$@\"\nexit 0\n", true},
    };
    for (const auto& r : runners) {
        SCOPED_TRACE(r.what);
        TempDir tmp;
        const std::string dir = newRun(tmp, "kt");
        const std::string pids = tmp / "engines";
        const std::string engine = engineNotingItsId(tmp, pids);
        const std::string wrapper = tmp / "runner.sh";
        writeTextFile(wrapper, "#!/bin/bash\n" + r.body);
        ::chmod(wrapper.c_str(), 0755);
        ChildProcess tuner("/usr/bin/nohup", {ZANDREL_TUNERUNNER_PROGRAM, dir},
                           {"ZANDREL_TUNER_ENGINE=" + engine, "ZANDREL_TUNER_RUNNER=" + wrapper});
        // Both engines of the first game play (its clock is the tuner's own,
        // 20 moves in 10 s).
        ASSERT_TRUE(bothEnginesStarted(pids)) << tuner.err();
        std::this_thread::sleep_for(500ms);
        // The tuner and the runner's tree: cutechess-cli and both engines,
        // and the wrapper where it stays.
        EXPECT_GE(processesIn(tmp.path()).size(), 4u);
        if (r.byCommandLine) {
            const std::string tunerLine = std::string(ZANDREL_TUNERUNNER_PROGRAM) + '\0' + dir;
            for (const std::string& process : processesIn(tmp.path()))
                if (process.find(tunerLine) != std::string::npos) ::kill(std::stoi(process), SIGKILL);
        } else {
            tuner.signal(SIGKILL);
        }
        tuner.wait();
        const std::vector<std::string> left = processesLeftIn(tmp.path());
        EXPECT_TRUE(left.empty()) << left.size() << " left, the first: " << left.front();
        for (const std::string& process : left) ::kill(std::stoi(process), SIGKILL);
    }
}

// The watcher killed alone (kill -9) while the real cutechess-cli plays
// under a bash wrapper that starts it as a child: the wrapper goes with the
// watcher, and cutechess-cli and its engines, re-parented away, would play
// on in the group. The tuner kills the whole group at once and fails the
// match: nothing is booked, and no process of the group is left.
TEST(TunerRun, AKilledWatcherTakesCutechessAndItsEnginesWithIt) {
    ZANDREL_MATCH_RUNNER(cutechess, "cutechess-cli");
    TempDir tmp;
    const std::string dir = newRun(tmp, "kw");
    const std::string pids = tmp / "engines", watcherFile = tmp / "watcher";
    const std::string engine = engineNotingItsId(tmp, pids);
    const std::string wrapper = tmp / "runner.sh";
    writeTextFile(wrapper, "#!/bin/bash\necho $PPID > '" + watcherFile + "'\n'" + cutechess + "' \"$@\"\nexit 0\n");
    ::chmod(wrapper.c_str(), 0755);
    ChildProcess tuner(ZANDREL_TUNERUNNER_PROGRAM, {dir},
                       {"ZANDREL_TUNER_ENGINE=" + engine, "ZANDREL_TUNER_RUNNER=" + wrapper});
    ASSERT_TRUE(bothEnginesStarted(pids)) << tuner.err();
    std::this_thread::sleep_for(500ms);
    const pid_t watcher = std::stoi(fileText(watcherFile));
    // The watcher, the wrapper, cutechess-cli and both engines.
    EXPECT_EQ(zandrel::testing::runningInGroup(watcher).size(), 5u);
    // The tuner stops after the failed match.
    fs::remove(dir + "/running");
    ::kill(watcher, SIGKILL);
    std::vector<pid_t> left = zandrel::testing::runningInGroup(watcher);
    for (const auto giveUp = Clock::now() + 10s; !left.empty() && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(20ms);
        left = zandrel::testing::runningInGroup(watcher);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left in the group";
    for (const pid_t p : left) ::kill(p, SIGKILL);

    ASSERT_EQ(zandrel::testing::exitWithin(tuner, 60s), 0) << tuner.out() << tuner.err();
    EXPECT_NE(tuner.err().find("(runner-watch, process " + std::to_string(watcher) +
                               ") ended during the match, and the runner's process group was killed with it: "
                               "nothing is booked for the match of kw-1-1.txt against kw-1-2.txt\n"),
              std::string::npos)
        << tuner.err();
    EXPECT_NE(tuner.out().find("Match kw-1-1.txt against kw-1-2.txt ended: Nothing\nRunning file not found, exiting\n"),
              std::string::npos)
        << tuner.out();
    expectNothingBooked(dir);
    expectNoProcessLeftIn(tmp.path());
}
