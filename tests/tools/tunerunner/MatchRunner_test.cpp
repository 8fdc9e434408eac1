// Matches against fake match runners: shell scripts that record their
// arguments, print result lines, stop early, hang, or ignore what they are
// told.
#include "tools/tunerunner/MatchRunner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "FatalText.h"
#include "support/ChildProcess.h"
#include "support/EvolveDir.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/FirstGeneration.h"
#include "tools/tunerunner/PlayStep.h"
#include "tools/tunerunner/StartUp.h"
#include "tools/tunerunner/TunerFiles.h"

using namespace zandrel;
using zandrel::testing::ChildProcess;
using zandrel::testing::EvolveDir;
using zandrel::testing::failureOf;
using zandrel::testing::fileText;
using zandrel::testing::TempDir;
using zandrel::testing::tunerStartLine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A runner script in the test's own directory (not the evolve directory).
class FakeRunners {
public:
    std::string script(const std::string& name, const std::string& body) { return raw(name, "#!/bin/sh\n" + body); }
    // An executable file that holds text as it stands.
    std::string raw(const std::string& name, const std::string& text) {
        const std::string path = dir_ / name;
        writeTextFile(path, text);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string file(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
};

MatchSettings quick(const std::string& runner) {
    MatchSettings s;
    s.runner = runner;
    s.engine = "/opt/engines/Zandrel-evo";
    s.timeLimit = 20s;
    s.drainLimit = 5s;
    s.killGrace = 5s;
    s.retryPause = 0ms;
    return s;
}

std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t at; (at = text.find('\0', start)) != std::string::npos; start = at + 1)
        words.push_back(text.substr(start, at - start));
    return words;
}

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// True when this process has no child left, running or unreaped.
bool noChildren() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// The players' parameter files in the evolve directory dir (as the tuner
// writes them, here without values): a match is played only between players
// that have one.
void writePlayerFiles(const std::string& dir, const std::vector<std::string>& players) {
    for (const std::string& name : players)
        writeTextFile(joinPath(dir, "Current/" + name), candidateFileText(name, {}, "today"));
}

// A state in phase Play whose tournament of these players has no result
// yet, with the players' files in the working directory.
EvolveState playingHere(const std::vector<std::string>& players) {
    EvolveState s = initialEvolveState("e1");
    s.evPhase = EvolvePhase::Play;
    s.evCurTour = newTournament("e1", 1, players);
    writePlayerFiles(".", players);
    return s;
}

const char* const twoScores = "echo 'Score of a vs b: 0 - 0 - 1'\necho 'Score of a vs b: 1 - 0 - 1'\n";

// Takes the two players' names from the runner's arguments, as $A and $B.
const std::string playerNames =
    "for word; do case $word in name=*) if [ -z \"$A\" ]; then A=${word#name=}; else B=${word#name=}; fi ;; esac; done\n";

// The lines of twoScores for the players of the match.
const std::string twoNamedScores = playerNames +
                                   "echo \"Score of $A vs $B: 0 - 0 - 1\"\necho \"Score of $A vs $B: 1 - 0 - 1\"\n";

}  // namespace

TEST(TunerMatchRunner, ArgumentsWordByWord) {
    FakeRunners fake;
    const std::string args = fake.file("args");
    const std::string runner = fake.script("record", "printf '%s\\0' \"$@\" > '" + args + "'\n" + twoScores);
    EvolveDir dir;
    // A blank in the evolve directory's path and in the names stays inside its word.
    fs::create_directory("my dir");
    fs::current_path("my dir");
    const std::string cwd = fs::current_path().string();
    std::ostringstream out, err;
    PgnWarnings told;

    // clang-format off
    const std::vector<std::string> common = {"-games", "2", "-resign", "movecount=4", "score=800", "-site",
                                             "Brackmoor", "-event", "my run-3", "-each", "dir=" + cwd + "/Current",
                                             "proto=uci", "tc=20/10+0", "-engine", "cmd=/opt/engines/Zandrel-evo"};
    // clang-format on
    const struct {
        int32_t i, j;
        bool pgn;
    } cases[] = {{0, 1, false}, {6, 2, true}, {2, 6, true}, {5, 7, false}};
    for (const auto& c : cases) {
        const std::string a = "my run-3-" + std::to_string(c.i + 1) + ".txt";
        const std::string b = "my run-3-" + std::to_string(c.j + 1) + ".txt";
        EXPECT_EQ(playMatch(quick(runner), {c.i, c.j, a, b, "my run-3"}, told, out, err).scoreLine,
                  "Score of a vs b: 1 - 0 - 1");
        std::vector<std::string> expected = common;
        for (const std::string& w : std::vector<std::string>{"name=" + a, "arg=" + a, "-engine",
                                                             "cmd=/opt/engines/Zandrel-evo", "name=" + b, "arg=" + b})
            expected.push_back(w);
        if (c.pgn) {
            expected.push_back("-pgnout");
            expected.push_back(cwd + "/Games/my run-3.pgn");
        }
        EXPECT_EQ(splitNul(fileText(args)), expected) << c.i << "," << c.j;
        EXPECT_EQ(expected.size(), c.pgn ? 23u : 21u);
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

TEST(TunerMatchRunner, TheSecondResultLineCounts) {
    FakeRunners fake;
    EvolveDir dir;
    std::ostringstream out, err;
    PgnWarnings told;
    // The first result line is only counted, however it reads; lines that
    // merely contain the words are not result lines; output after the
    // second is drained; the last line may lack its line feed.
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"echo 'Score of garbage'\necho ' Score of a vs b: 5 - 5 - 5'\necho 'score of a vs b: 5 - 5 - 5'\n"
         "echo 'Score of a vs b: 2 - 0 - 0'\necho 'Score of a vs b: 9 - 9 - 9'\nseq 1 20000\n",
         "Score of a vs b: 2 - 0 - 0"},
        {"echo 'Score of x'\nprintf 'Score of a vs b: 0 - 1 - 1'\n", "Score of a vs b: 0 - 1 - 1"},
        {"printf 'Score of x\\nScore of \\351t\\351 vs b: 1 - 1 - 0\\n'\n", "Score of \xe9t\xe9 vs b: 1 - 1 - 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playMatch(quick(fake.script("s", c.body)), {0, 1, "a", "b", "e"}, told, out, err).scoreLine, c.line);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(noChildren());
}

TEST(TunerMatchRunner, EndOfOutputAndTimeOutEndTheRunner) {
    FakeRunners fake;
    EvolveDir dir;
    const std::string marker = fake.file("terminated");
    // The runner closes its output (or writes nothing) and waits; a
    // termination request leaves a mark. The trap is set before the output
    // closes, and the shell runs it between its short sleeps.
    const std::string onTerm = "trap 'echo yes > \"" + marker + "\"; exit 0' TERM\n";
    const std::string waitForever = "while :; do sleep 0.05; done\n";
    for (const std::string& before : {std::string(), std::string("echo 'Score of a vs b: 1 - 0 - 0'\n")}) {
        fs::remove(marker);
        std::ostringstream out, err;
        PgnWarnings told;
        const auto start = std::chrono::steady_clock::now();
        MatchSettings s = quick(fake.script("eof", onTerm + before + "exec >&-\n" + waitForever));
        s.drainLimit = 300ms;
        const MatchOutcome outcome = playMatch(s, {0, 1, "a", "b", "e"}, told, out, err);
        EXPECT_EQ(outcome.scoreLine, std::nullopt);
        EXPECT_EQ(outcome.failure,
                  "the match runner \"" + s.runner +
                      "\" closed its output before its final result line and did not end within 300 ms");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(out.str(), "Error in everyLine: end of file\n");
        EXPECT_EQ(fileText(marker), "yes\n");
        EXPECT_TRUE(noChildren());
    }

    fs::remove(marker);
    std::ostringstream out, err;
    PgnWarnings told;
    MatchSettings s = quick(fake.script("silent", onTerm + "echo 'Score of a vs b: 1 - 0 - 0'\n" + waitForever));
    s.timeLimit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const MatchOutcome outcome = playMatch(s, {0, 1, "a", "b", "e"}, told, out, err);
    EXPECT_EQ(outcome.scoreLine, std::nullopt);
    EXPECT_EQ(outcome.failure,
              "the match runner \"" + s.runner + "\" passed the match limit of 300 ms and was ended with its group");
    EXPECT_EQ(outcome.lastLines, std::vector<std::string>{"Score of a vs b: 1 - 0 - 0"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(fileText(marker), "yes\n");
    EXPECT_TRUE(noChildren());

    // One that ignores the request is killed after the grace time.
    s = quick(fake.script("stubborn", "trap '' TERM\n" + waitForever));
    s.timeLimit = 200ms;
    s.killGrace = 200ms;
    EXPECT_EQ(playMatch(s, {0, 1, "a", "b", "e"}, told, out, err).scoreLine, std::nullopt);
    EXPECT_TRUE(noChildren());
}

// A match that fails keeps the last lines of the runner's output, the last
// one also without its line feed, each cut to its shown length, and says
// how the runner ended: an exit status as one, a signal as one.
TEST(TunerMatchRunner, AFailedMatchKeepsTheRunnersLastLinesAndHowItEnded) {
    FakeRunners fake;
    EvolveDir dir;
    std::vector<std::string> last20;
    for (int k = 6; k <= 25; ++k) last20.push_back("line " + std::to_string(k));
    // 400 characters and a cut; a character of two bytes counts as one.
    const std::string cut = std::string(399, 'x') + "\xc3\xa9 [...]";
    const struct {
        const char* body;
        const char* end;
        std::vector<std::string> lines;
    } cases[] = {
        {"exit 0\n", "status 0", {}},
        {"for k in $(seq 1 25); do echo \"line $k\"; done\nexit 3\n", "status 3", last20},
        {"echo 'Score of a vs b: 1 - 0 - 0'\nprintf 'Unrecognized engine option \"arg\"'\nexit 255\n",
         "status 255",
         {"Score of a vs b: 1 - 0 - 0", "Unrecognized engine option \"arg\""}},
        {"exit 130\n", "status 130", {}},
        {"head -c 399 /dev/zero | tr '\\0' x; printf '\\303\\251'; head -c 100000 /dev/zero | tr '\\0' y; echo\n"
         "echo 'Started game 1 of 2'\nkill -9 $$\n",
         "signal 9",
         {cut, "Started game 1 of 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::ostringstream out, err;
        PgnWarnings told;
        const MatchSettings s = quick(fake.script("fails", c.body));
        const MatchOutcome outcome = playMatch(s, {0, 1, "a", "b", "e"}, told, out, err);
        EXPECT_EQ(outcome.scoreLine, std::nullopt);
        EXPECT_EQ(outcome.failure,
                  "the match runner \"" + s.runner + "\" ended with " + c.end + " before its final result line");
        EXPECT_EQ(outcome.lastLines, c.lines);
        EXPECT_EQ(out.str(), "Error in everyLine: end of file\n");
        EXPECT_TRUE(noChildren());
    }
}

// The runner leads a group of its own, and whatever it started in it ends
// with the match: after the runner exits of itself, and when the tuner ends
// it.
TEST(TunerMatchRunner, WhatTheRunnerStartedEndsWithTheMatch) {
    FakeRunners fake;
    EvolveDir dir;
    const struct {
        const char* body;  // after the runner has started its sleeper
        std::optional<std::string> line;
    } cases[] = {
        {twoScores, "Score of a vs b: 1 - 0 - 1"},
        {"exec >&-\nwhile :; do sleep 0.05; done\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string word = zandrel::testing::sleeperWord();
        std::ostringstream out, err;
        PgnWarnings told;
        const std::string runner = fake.script("starts", zandrel::testing::startSleeper(word) + "\n" + c.body);
        EXPECT_EQ(playMatch(quick(runner), {0, 1, "a", "b", "e"}, told, out, err).scoreLine, c.line) << c.body;
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u) << c.body;
        EXPECT_TRUE(noChildren());
    }
}

// A runner that is a wrapper: its children, which hold its output, play on
// when the watcher is killed and takes the wrapper along, re-parented away
// from the group's leader. The tuner sees the watcher's end, kills the
// group at once, and fails the match, also after a result line was read.
TEST(TunerMatchRunner, AKilledWatcherTakesTheRunnersGroupAndFailsTheMatch) {
    FakeRunners fake;
    EvolveDir dir;
    const struct {
        const char* what;
        const char* before;  // what the runner writes before it starts its child
    } cases[] = {
        {"during the games", ""},
        {"after the result", twoScores},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string word = zandrel::testing::sleeperWord();
        const std::string watcherFile = fake.file(std::string("watcher-") + word);
        const std::string runner =
            fake.script(std::string("wrapper-") + word, std::string(c.before) + zandrel::testing::startSleeper(word, true) +
                                                             "echo $PPID > '" + watcherFile + "'\nwait\n");
        // The watcher's id, once the runner has written it whole.
        const auto watcher = [&] {
            const std::string text = fs::exists(watcherFile) ? fileText(watcherFile) : "";
            return text.ends_with('\n') ? text.substr(0, text.size() - 1) : "";
        };
        std::thread killer([&] {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (watcher().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
            if (!watcher().empty()) ::kill(std::stoi(watcher()), SIGKILL);
        });
        std::ostringstream out, err;
        PgnWarnings told;
        MatchSettings settings = quick(runner);
        // Well past a loaded machine's delays: only a match that misses the
        // watcher's end meets it.
        settings.timeLimit = 120s;
        settings.drainLimit = 120s;
        const MatchOutcome o = playMatch(settings, {0, 1, "a", "b", "e"}, told, out, err);
        killer.join();
        ASSERT_FALSE(watcher().empty());
        EXPECT_FALSE(o.scoreLine);
        EXPECT_EQ(o.failure, "the watcher of the match runner \"" + runner + "\" (runner-watch, process " + watcher() +
                                 ") ended during the match, and the runner's process group was killed with it");
        // The wrapper's child went with the group, before the match's end.
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u);
        EXPECT_TRUE(noChildren());
    }
}

// A PGN record as the match runner writes it, tags escaped.
std::string pgnRecord(const std::string& white, const std::string& black, int round) {
    const auto escaped = [](const std::string& s) {
        std::string e;
        for (const char c : s) (c == '"' || c == '\\' ? e += '\\' : e) += c;
        return e;
    };
    return "[Event \"e1-1\"]\n[Round \"" + std::to_string(round) + "\"]\n[White \"" + escaped(white) +
           "\"]\n[Black \"" + escaped(black) + "\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7#\n" +
           "{White mates} 1-0\n\n";
}

// The games of a match that was cut and is played again are dropped from
// the generation's PGN before the runner starts, and so is a record cut
// short at its end: the PGN holds each game once.
TEST(TunerMatchRunner, AMatchPlayedAgainLeavesItsGamesInThePgnOnce) {
    FakeRunners fake;
    EvolveDir dir;
    // Player 7 (index 6) against player 3; a quote in a name is escaped in
    // the tags.
    const std::string a = "e\"1-1-7.txt", b = "e\"1-1-3.txt";
    const std::string played = pgnRecord(a, b, 1) + pgnRecord(b, a, 2);
    // The runner appends its two games to the file its last argument names.
    std::string body = "for last; do :; done\n";
    body += "printf '%s' '" + pgnRecord(a, b, 1) + "' >> \"$last\"\n";
    body += "printf '%s' '" + pgnRecord(b, a, 2) + "' >> \"$last\"\n";
    const std::string runner = fake.script("writes", body + twoScores);

    const std::string others = pgnRecord("e\"1-1-1.txt", a, 1) + pgnRecord(a, "e\"1-1-1.txt", 2) +
                               pgnRecord(b, "e\"1-1-77.txt", 1) + pgnRecord("e\"1-1-77.txt", b, 2);
    const std::string cutShort = "[Event \"e1-1\"]\n[Round \"1\"]\n[White \"" + std::string("e\\\"1-1-7.txt");
    const struct {
        const char* what;
        std::optional<std::string> before;
        std::string after;
    } cases[] = {
        {"no file yet", std::nullopt, played},
        {"an empty file", "", played},
        {"other matches only", others, others + played},
        {"the first game of a cut match", others + pgnRecord(a, b, 1), others + played},
        {"both games of a cut match", others + played, others + played},
        {"a cut match amid others", pgnRecord(b, a, 2) + others + pgnRecord(a, b, 1), others + played},
        {"a record cut short", others + cutShort, others + played},
        {"a record cut before its movetext ends", others + pgnRecord(a, b, 1).substr(0, 130), others + played},
    };
    const std::string pgn = "Games/e1-1.pgn";
    for (const auto& c : cases) {
        fs::remove(pgn);
        if (c.before) writeTextFile(pgn, *c.before);
        std::ostringstream out, err;
        PgnWarnings told;
        EXPECT_EQ(playMatch(quick(runner), {6, 2, a, b, "e1-1"}, told, out, err).scoreLine,
                  "Score of a vs b: 1 - 0 - 1")
            << c.what;
        EXPECT_EQ(fileText(pgn), c.after) << c.what;
        EXPECT_EQ(err.str(), "") << c.what;
    }
    EXPECT_FALSE(fs::exists(pgn + ".new"));
}

// A runner that cannot be started fails at once, not at the time limit,
// and says why.
TEST(TunerMatchRunner, ARunnerThatCannotBeStartedFailsAtOnce) {
    FakeRunners fake;
    EvolveDir dir;
    const struct {
        std::string runner;
        const char* reason;
    } cases[] = {
        {"/no/such/runner", "No such file or directory"},
        {fake.raw("text", "echo 'Score of a vs b: 1 - 0 - 1'\n"),
         "Exec format error (neither a program nor a script whose first line begins with \"#!\")"},
        {fake.raw("lost", "#!/no/such/interpreter\n"),
         "No such file or directory (the interpreter its \"#!\" line names is missing)"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        PgnWarnings told;
        MatchSettings s = quick(c.runner);
        s.timeLimit = 120s;
        const auto start = std::chrono::steady_clock::now();
        const MatchOutcome outcome = playMatch(s, {0, 1, "a", "b", "e"}, told, out, err);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << c.runner;
        EXPECT_EQ(outcome.scoreLine, std::nullopt);
        EXPECT_EQ(outcome.failure, "cannot start the match runner \"" + c.runner + "\": " + c.reason);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
    }
}

TEST(TunerMatchRunner, TwoHundredMatchesLeaveNoChildOrDescriptor) {
    FakeRunners fake;
    EvolveDir dir;
    const std::string ok = fake.script("ok", std::string(twoScores) + "echo after\n");
    const std::string short_ = fake.script("short", "echo 'Score of a vs b: 1 - 0 - 0'\n");
    const int before = openDescriptors();
    std::ostringstream out, err;
    PgnWarnings told;
    int scores = 0;
    for (int k = 0; k < 200; ++k)
        if (playMatch(quick(k % 4 == 3 ? short_ : ok), {0, 1, "a", "b", "e"}, told, out, err).scoreLine) ++scores;
    EXPECT_EQ(scores, 150);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(noChildren());
}

TEST(TunerPlayStep, PairingsPlayedInTurnEndReversed) {
    FakeRunners fake;
    EvolveDir dir;
    const std::string counter = fake.file("count");
    // The n-th match scores (n - 1, 0, 3 - n).
    const std::string runner = fake.script(
        "counting", playerNames + "n=$(($(cat '" + counter + "' 2>/dev/null || echo 0) + 1))\necho $n > '" + counter +
                        "'\necho 'Score of x'\necho \"Score of $A vs $B: $((n - 1)) - 0 - $((3 - n))\"\n");
    EvolveState s = playingHere({"p0", "p1", "p2"});
    const std::vector<Pairing> g = s.evCurTour->games;
    std::ostringstream out, err;
    PlayMemory memory;
    for (int n = 1; n <= 3; ++n) {
        const EvolveState next = playStep(s, quick(runner), memory, out, err);
        EXPECT_EQ(next.evPhase, EvolvePhase::Play);
        // Only the tournament's games change.
        EvolveState same = next;
        same.evCurTour = s.evCurTour;
        EXPECT_EQ(same, s);
        s = next;
    }
    auto with = [](Pairing p, int32_t w) {
        p.result = MatchScore{w, 0, 2 - w};
        return p;
    };
    EXPECT_EQ(s.evCurTour->games, (std::vector<Pairing>{with(g[2], 2), with(g[1], 1), with(g[0], 0)}));
    const std::string text = out.str();
    EXPECT_NE(text.find(": playing p0 against p1\nMatch p0 against p1 ended: Just (0,0,2)\n"), std::string::npos);
    EXPECT_NE(text.find(": playing p2 against p0\nMatch p2 against p0 ended: Just (1,0,1)\n"), std::string::npos);
    EXPECT_NE(text.find(": playing p1 against p2\nMatch p1 against p2 ended: Just (2,0,0)\n"), std::string::npos);
    // "HH:MM:SS" before the first line's text.
    ASSERT_EQ(text.find(": playing"), 8u);
    for (size_t k = 0; k < 8; ++k) EXPECT_TRUE(k % 3 == 2 ? text[k] == ':' : std::isdigit(text[k])) << text;

    // All played: the step only moves the run on, printing nothing.
    std::ostringstream quiet;
    const EvolveState done = playStep(s, quick("/no/such/runner"), memory, quiet, err);
    EXPECT_EQ(done.evPhase, EvolvePhase::Prepare);
    EXPECT_EQ(done.evCurTour, s.evCurTour);
    EXPECT_EQ(quiet.str(), "");
}

TEST(TunerPlayStep, AMatchWithoutScoreChangesNothing) {
    FakeRunners fake;
    EvolveDir dir;
    EvolveState s = playingHere({"p0", "p1"});
    std::ostringstream out, err;
    PlayMemory memory;
    MatchSettings m = quick(fake.script("fails", "exit 3\n"));
    m.retryPause = 200ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(playStep(s, m, memory, out, err), s);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_TRUE(
        out.str().ends_with(": playing p0 against p1\nError in everyLine: end of file\n"
                            "Match p0 against p1 ended: Nothing\n"))
        << out.str();

    s.evCurTour->games[0].pair.second = 2;
    EXPECT_THROW(playStep(s, m, memory, out, err), FatalError);
    s.evCurTour.reset();
    EXPECT_THROW(playStep(s, m, memory, out, err), FatalError);
}

// Every match that books nothing is a failed match, said with its reason;
// the third in a row stops the tuner, and a booked match breaks the row:
// here two rows of two are broken, and the third row reaches three.
TEST(TunerPlayStep, ThreeFailedMatchesInARowStop) {
    FakeRunners fake;
    EvolveDir dir;
    EvolveState s = playingHere({"p0", "p1", "p2"});
    const std::string counter = fake.file("count");
    // The n-th start does the n-th word of the list.
    const std::string runner = fake.script(
        "moods", playerNames + "n=$(($(cat '" + counter + "' 2>/dev/null || echo 0) + 1))\necho $n > '" + counter +
                     "'\nset -- refuse quiet play crash play killed past unread\n"
                     "shift $((n - 1))\ncase $1 in\n"
                     "refuse) exit 2 ;;\n"
                     "quiet) exit 0 ;;\n"
                     "crash) echo \"Score of $A vs $B: 1 - 0 - 0\"; exit 1 ;;\n"
                     "killed) kill -9 $$ ;;\n"
                     "past) echo 'Score of x'; echo \"Score of $A vs $B: 7 - 0 - 0\" ;;\n"
                     "unread) echo 'Score of x'; echo \"Score of $A vs $B: 1 - 0 - one\" ;;\n"
                     "play) echo 'Score of x'; echo \"Score of $A vs $B: 0 - 1 - 1\" ;;\n"
                     "esac\n");
    std::ostringstream out, err;
    PlayMemory memory;
    const int32_t row[] = {1, 2, 0, 1, 0, 1, 2};
    for (int n = 1; n < 8; ++n) {
        SCOPED_TRACE(n);
        s = playStep(s, quick(runner), memory, out, err);
        EXPECT_EQ(memory.failedInARow, row[n - 1]);
    }
    EXPECT_EQ(s.evCurTour->games[0].result, (MatchScore{0, 1, 1}));
    EXPECT_EQ(s.evCurTour->games[1].result, (MatchScore{0, 1, 1}));
    const std::string before = err.str();
    const std::string message = failureOf([&] { playStep(s, quick(runner), memory, out, err); });
    EXPECT_TRUE(message.starts_with("3 failed matches in a row (said above): nothing was saved for the match of"))
        << message;
    const std::string name = "tunerunner: the match runner \"" + runner + "\"";
    const std::string said[] = {
        name +
            " ended with status 2 before its final result line: nothing is booked for the match of p0 against p1\n"
            "tunerunner: the match runner wrote nothing on its standard output\n",
        name + " ended with status 0 before its final result line: nothing is booked for the match of p0 against p1\n",
        name +
            " ended with status 1 before its final result line: nothing is booked for the match of p2 against p0\n"
            "tunerunner: the last line the match runner wrote on its standard output:\n"
            "    Score of p2 vs p0: 1 - 0 - 0\n",
        name + " ended with signal 9 before its final result line: nothing is booked for the match of p1 against p2\n",
        "tunerunner: the result line \"Score of p1 vs p2: 7 - 0 - 0\" counts 7 games, not the match's 2: nothing is "
        "booked for the match of p1 against p2\ntunerunner: the last 2 lines the match runner wrote on its standard "
        "output:\n    Score of x\n    Score of p1 vs p2: 7 - 0 - 0\n",
        "tunerunner: no counts W - L - D after \"Score of p1 vs p2:\" in the result line \"Score of p1 vs p2: 1 - 0 - "
        "one\": nothing is booked for the match of p1 against p2\n",
    };
    size_t at = 0;
    for (const std::string& line : said) {
        at = (before + err.str()).find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\nin\n" << before + err.str();
    }
    const std::string text = out.str();
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t k = 0; (k = text.find(what, k)) != std::string::npos; ++k) ++n;
        return n;
    };
    EXPECT_EQ(count(" ended: Just "), 2u) << text;
    EXPECT_EQ(count(" ended: Nothing\n"), 6u) << text;
}

namespace {

// An evolve directory in tmp whose run is about to play p0 against p1; its
// status text.
std::string aboutToPlay(const TempDir& tmp) {
    for (const char* sub : {"Current", "Players", "Games"}) fs::create_directory(tmp / sub);
    EvolveState s = initialEvolveState("e1");
    s.evPhase = EvolvePhase::Play;
    s.evCurTour = newTournament("e1", 1, {"p0", "p1"});
    writePlayerFiles(tmp.path(), s.evCurTour->players);
    const std::string status = evolveStateText(s);
    writeTextFile(tmp / "status.txt", status);
    return status;
}

}  // namespace

// A result line from which no counts can be read for the two players books
// nothing: it is said with the line, and the match is played again.
TEST(TunerProgram, ABadResultLineBooksNothing) {
    FakeRunners fake;
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"a count that is no number", "Score of $A vs $B: 1 - 0 - one"},
        {"other players", "Score of a vs b: 1 - 0 - 1"},
        {"no counts", "Score of $A vs $B: [0.750] 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string status = aboutToPlay(tmp);
        const std::string runner = fake.script(
            "bad", playerNames + "rm -f running\necho 'Score of x'\necho \"" + c.line + "\"\n");
        ChildProcess p(
            ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
            {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner, "ZANDREL_TUNER_RETRY_PAUSE_MS=0"});
        EXPECT_EQ(zandrel::testing::exitWithin(p, 30s), 0) << p.err();
        EXPECT_NE(p.out().find(": playing p0 against p1\nMatch p0 against p1 ended: Nothing\n"), std::string::npos)
            << p.out();
        std::string shown = c.line;
        for (const auto& [name, value] : {std::pair{"$A", "p0"}, std::pair{"$B", "p1"}})
            if (const size_t at = shown.find(name); at != std::string::npos) shown.replace(at, 2, value);
        EXPECT_NE(p.err().find("after \"Score of p0 vs p1:\" in the result line \"" + shown + "\""), std::string::npos)
            << p.err();
        EXPECT_EQ(fileText(tmp / "status.txt"), status);
    }
}

// The logs that a booked match's engines wrote in "Current" are removed
// once the match is booked, unless ZANDREL_TUNER_KEEP_LOGS=1; nothing else
// there goes: the candidates' files, other files, the logs of earlier
// matches (also one that the match's engines appended to: an engine that
// starts in the same second as an earlier one shares its log), and what is
// named like a log but is a link or a folder. A failed match keeps its
// engines' logs and names them.
TEST(TunerProgram, ABookedMatchsEngineLogsGoAndAFailedMatchsStayNamed) {
    FakeRunners fake;
    // Each start writes two logs of its own, as its two engines would, and
    // appends to an earlier match's.
    const std::string writesLogs =
        "for n in 1 2; do echo game >> Current/zandrel-0.63$$$n.log; done\necho more >> Current/zandrel-0.631000.log\n";
    const std::string booked = fake.script("booked", writesLogs + "rm -f running\n" + twoNamedScores);
    const std::string failing = fake.script("failing", writesLogs + "exit 1\n");
    const struct {
        const char* what;
        std::string runner;
        const char* keep;
        int status;
        size_t logsLeft;  // of its own
    } cases[] = {
        {"booked", booked, "", 0, 0},
        {"booked, unset as 0", booked, "0", 0, 0},
        {"booked, every log kept", booked, "1", 0, 2},
        {"failed three times", failing, "", 1, 6},
    };
    const auto namesIn = [](const std::string& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        aboutToPlay(tmp);
        const std::string current = tmp / "Current";
        for (const char* name : {"zandrel-0.631000.log", "notes.txt", "zandrel-0.63.log", "zandrel-0.631001.log.old"})
            writeTextFile(current + "/" + name, "kept\n");
        writeTextFile(tmp / "elsewhere.log", "kept\n");
        fs::create_symlink(tmp / "elsewhere.log", current + "/zandrel-0.631002.log");
        fs::create_directory(current + "/zandrel-0.631003.log");
        const std::set<std::string> before = namesIn(current);
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                       {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + c.runner,
                        "ZANDREL_TUNER_RETRY_PAUSE_MS=0", std::string("ZANDREL_TUNER_KEEP_LOGS=") + c.keep});
        ASSERT_EQ(zandrel::testing::exitWithin(p, 30s), c.status) << p.err();
        std::set<std::string> after = namesIn(current);
        std::vector<std::string> own;
        for (const std::string& name : after)
            if (!before.count(name)) own.push_back(name);
        EXPECT_EQ(own.size(), c.logsLeft) << p.err();
        for (const std::string& name : before) EXPECT_TRUE(after.count(name)) << name << " went";
        EXPECT_EQ(fileText(current + "/zandrel-0.631000.log"), c.status ? "kept\nmore\nmore\nmore\n" : "kept\nmore\n");
        EXPECT_EQ(fileText(tmp / "elsewhere.log"), "kept\n");
        for (const std::string& name : own) {
            EXPECT_TRUE(name.starts_with("zandrel-0.63") && name.ends_with(".log")) << name;
            // Only a failed match names its logs.
            EXPECT_EQ(p.err().find("\n    Current/" + name + "\n") != std::string::npos, c.status != 0)
                << name << ": " << p.err();
        }
        if (c.status) {
            EXPECT_NE(p.err().find("tunerunner: the 2 logs the match's engines wrote, which are kept:\n    Current/"),
                      std::string::npos)
                << p.err();
        }
    }

    TempDir tmp;
    aboutToPlay(tmp);
    ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                   {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + booked, "ZANDREL_TUNER_KEEP_LOGS=yes"});
    EXPECT_EQ(zandrel::testing::exitWithin(p, 30s), 1);
    EXPECT_EQ(p.err(), "tunerunner: ZANDREL_TUNER_KEEP_LOGS=\"yes\": not 1 (keep every engine log) or 0\n");
}

// Where "Current" cannot be listed, before the match or after it, a booked
// match removes no log: without the list of before, every log there, those
// kept from failed matches too, would look new. The standard error says
// so, and the match is booked all the same. The listing fails by a shim, as
// a folder's mode does not stop root.
TEST(TunerProgram, WhereCurrentCannotBeListedNoLogIsRemoved) {
    FakeRunners fake;
    const std::string booked = fake.script(
        "booked", "for n in 1 2; do echo game >> Current/zandrel-0.63$$$n.log; done\nrm -f running\n" + twoNamedScores);
    for (const char* when : {"before", "after"}) {
        SCOPED_TRACE(when);
        TempDir tmp;
        aboutToPlay(tmp);
        const std::string current = tmp / "Current";
        writeTextFile(current + "/zandrel-0.631000.log", "kept from a failed match\n");
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                       zandrel::testing::preloading(
                           ZANDREL_FAIL_OPENDIR_SHIM,
                           {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + booked,
                            "ZANDREL_FAIL_OPENDIR=Current",
                            std::string("ZANDREL_FAIL_OPENDIR_AT=") + (std::string(when) == "before" ? "1" : "2")}));
        ASSERT_EQ(zandrel::testing::exitWithin(p, 30s), 0) << p.err();
        EXPECT_NE(p.out().find("Match p0 against p1 ended: Just (1,0,1)\n"), std::string::npos) << p.out();
        EXPECT_NE(p.err().find(std::string("tunerunner: cannot list the engine logs in \"Current\" ") + when +
                               " the match of p0 against p1: Permission denied; none of its logs is removed\n"),
                  std::string::npos)
            << p.err();
        size_t logs = 0;
        for (const auto& e : fs::directory_iterator(current)) logs += e.path().extension() == ".log";
        EXPECT_EQ(logs, 3u);
        EXPECT_EQ(fileText(current + "/zandrel-0.631000.log"), "kept from a failed match\n");
    }
}

// A stand-in for cutechess-cli 1.5.1 as its users have it: it refuses -both,
// -fcp, -scp and "-resign N S" with status 1, and ends its result lines with
// the points ratio and the games played. The tuner's match plays through it
// and is booked as its last result line says.
TEST(TunerProgram, PlaysThroughARunnerThatTakesOnlyCutechessForms) {
    FakeRunners fake;
    TempDir tmp;
    aboutToPlay(tmp);
    const std::string standIn = fake.script("cutechess", R"sh(engines=0
while [ $# -gt 0 ]; do
    case $1 in
    -games|-site|-event|-pgnout) shift ;;
    -resign)
        case "$2 $3" in "movecount="*" score="*) shift 2 ;;
        *) echo "Warning: Invalid argument for option \"-resign\": \"$2\"" >&2; exit 1 ;; esac ;;
    -each) ;;
    -engine) engines=$((engines + 1)) ;;
    -*) echo "Warning: Unknown option: \"$1\"" >&2; exit 1 ;;
    name=*) if [ $engines = 1 ]; then A=${1#name=}; else B=${1#name=}; fi ;;
    esac
    shift
done
[ $engines = 2 ] || exit 1
rm -f running
echo "Started game 1 of 2 ($A vs $B)"
echo "Finished game 1 ($A vs $B): 1-0 {White mates}"
echo "Score of $A vs $B: 1 - 0 - 0  [1.000] 1"
echo "Started game 2 of 2 ($B vs $A)"
echo "Finished game 2 ($B vs $A): 1/2-1/2 {Draw by 3-fold repetition}"
echo "Score of $A vs $B: 1 - 0 - 1  [0.750] 2"
echo "Elo difference: 190.8 +/- nan, LOS: 84.1 %, DrawRatio: 50.0 %"
echo "Finished match"
)sh");
    ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                   {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + standIn});
    EXPECT_EQ(zandrel::testing::exitWithin(p, 30s), 0) << p.err();
    EXPECT_NE(p.out().find("Match p0 against p1 ended: Just (1,0,1)\n"), std::string::npos) << p.out();
    const EvolveState after = readEvolveState(fileText(tmp / "status.txt"));
    ASSERT_TRUE(after.evCurTour);
    EXPECT_EQ(after.evCurTour->games[0].pair, (std::pair<int32_t, int32_t>{0, 1}));
    EXPECT_EQ(after.evCurTour->games[0].result, (MatchScore{1, 0, 1}));
    EXPECT_EQ(p.err(), tunerStartLine(standIn, "/bin/true"));
}

// A runner that ends with a failure before its first result line (here one
// that refuses an option) is said on standard error after its own message;
// the third such match in a row stops the tuner with status 1 and nothing
// saved.
TEST(TunerProgram, ARunnerThatCannotPlayStopsTheTunerAfterThreeTries) {
    FakeRunners fake;
    TempDir tmp;
    const std::string status = aboutToPlay(tmp);
    const std::string starts = fake.file("starts");
    const std::string runner = fake.script("refuses",
                                           "echo x >> '" + starts + "'\necho 'Unknown option: \"-fcp\"' >&2\nexit 1\n");
    ChildProcess p(
        ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
        {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner, "ZANDREL_TUNER_RETRY_PAUSE_MS=50"});
    EXPECT_EQ(zandrel::testing::exitWithin(p, 30s), 1) << p.err();
    EXPECT_EQ(fileText(starts), "x\nx\nx\n");
    const std::string said = "Unknown option: \"-fcp\"\ntunerunner: the match runner \"" + runner +
                             "\" ended with status 1 before its final result line: nothing is booked for the match of "
                             "p0 against p1\ntunerunner: the match runner wrote nothing on its standard output\n";
    EXPECT_TRUE(p.err().starts_with(tunerStartLine(runner, "/bin/true") + said + said + said +
                                    "tunerunner: 3 failed matches in a row (said above)"))
        << p.err();
    EXPECT_NE(p.err().find("nothing was saved for the match of p0 against p1"), std::string::npos) << p.err();
    size_t ended = 0;
    for (size_t at = 0; (at = p.out().find("Match p0 against p1 ended: Nothing\n", at)) != std::string::npos; ++at)
        ++ended;
    EXPECT_EQ(ended, 3u) << p.out();
    EXPECT_EQ(fileText(tmp / "status.txt"), status);
}

// Every way a runner fails books nothing and is said as it is, followed by
// what it wrote on its standard output; each failed match is followed by
// the pause, and the third in a row stops the tuner with status 1 and
// status.txt as it was.
TEST(TunerProgram, EveryWayARunnerFailsIsSaidAndThreeInARowStopTheTuner) {
    FakeRunners fake;
    const std::string nothingShown = "tunerunner: the match runner wrote nothing on its standard output\n";
    const std::string booked = ": nothing is booked for the match of p0 against p1\n";
    const auto ended = [&](const std::string& runner, const std::string& how) {
        return "tunerunner: the match runner \"" + runner + "\" ended with " + how + " before its final result line" +
               booked;
    };
    const auto cannotStart = [&](const std::string& runner, const std::string& why) {
        return "tunerunner: cannot start the match runner \"" + runner + "\": " + why + booked + nothingShown;
    };
    const std::string quiet = fake.script("quiet", "exit 0\n");
    const std::string refuses = fake.script("refuses", "echo 'Unrecognized engine option \"arg\"'\nexit 1\n");
    const std::string fails = fake.script("fails", "exit 255\n");
    const std::string crashes = fake.script("crashes",
                                            playerNames + "echo \"Score of $A vs $B: 1 - 0 - 0  [1.000] 1\"\nexit 1\n");
    const std::string text = fake.raw("text", "echo 'Score of x'\n");
    const std::string lost = fake.raw("lost", "#!/no/such/interpreter\n");
    const std::string counts = fake.script(
        "counts", playerNames + "echo \"Score of $A vs $B: 7 - 0 - 0\"\necho \"Score of $A vs $B: 7 - 0 - 0\"\n");
    const std::string countsOne = fake.script(
        "countsOne", playerNames + "echo \"Score of $A vs $B: 0 - 0 - 0\"\necho \"Score of $A vs $B: 1 - 0 - 0\"\n");
    // As cutechess-cli 1.5.1 ends when an engine is killed in the first game.
    const std::string disconnects = fake.script(
        "disconnects", playerNames + "echo \"Finished game 1 ($A vs $B): 0-1 {White disconnects}\"\n" +
                           "echo \"Score of $A vs $B: 0 - 1 - 0  [0.000] 1\"\nexit 0\n");
    const struct {
        const char* what;
        std::string runner;
        std::string said;
    } cases[] = {
        {"exits 0 with no result", quiet, ended(quiet, "status 0") + nothingShown},
        {"prints only a refusal on standard output", refuses,
         ended(refuses, "status 1") + "tunerunner: the last line the match runner wrote on its standard output:\n"
                                      "    Unrecognized engine option \"arg\"\n"},
        {"exits 255", fails, ended(fails, "status 255") + nothingShown},
        {"ends after its first game with status 1", crashes,
         ended(crashes, "status 1") + "tunerunner: the last line the match runner wrote on its standard output:\n"
                                      "    Score of p0 vs p1: 1 - 0 - 0  [1.000] 1\n"},
        {"is a text file without \"#!\"", text,
         cannotStart(text, "Exec format error (neither a program nor a script whose first line begins with \"#!\")")},
        {"names a missing interpreter", lost,
         cannotStart(lost, "No such file or directory (the interpreter its \"#!\" line names is missing)")},
        {"counts past the games asked", counts,
         "tunerunner: the result line \"Score of p0 vs p1: 7 - 0 - 0\" counts 7 games, not the match's 2" + booked +
             "tunerunner: the last 2 lines the match runner wrote on its standard output:\n"
             "    Score of p0 vs p1: 7 - 0 - 0\n    Score of p0 vs p1: 7 - 0 - 0\n"},
        {"counts one game", countsOne,
         "tunerunner: the result line \"Score of p0 vs p1: 1 - 0 - 0\" counts 1 game, not the match's 2" + booked +
             "tunerunner: the last 2 lines the match runner wrote on its standard output:\n"
             "    Score of p0 vs p1: 0 - 0 - 0\n    Score of p0 vs p1: 1 - 0 - 0\n"},
        {"ends with status 0 after an engine's disconnect in the first game", disconnects,
         "tunerunner: the game \"Finished game 1 (p0 vs p1): 0-1 {White disconnects}\" ended by an engine's "
         "disconnect or stall, not by play, and the match runner \"" +
             disconnects + "\" ended with status 0 before its final result line" + booked +
             "tunerunner: the last 2 lines the match runner wrote on its standard output:\n"
             "    Finished game 1 (p0 vs p1): 0-1 {White disconnects}\n    Score of p0 vs p1: 0 - 1 - 0  [0.000] 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string status = aboutToPlay(tmp);
        const auto start = std::chrono::steady_clock::now();
        ChildProcess p(
            ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
            {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + c.runner, "ZANDREL_TUNER_RETRY_PAUSE_MS=200"});
        EXPECT_EQ(zandrel::testing::exitWithin(p, 60s), 1) << p.err();
        // Two pauses: none after the third.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
        EXPECT_EQ(p.err(), tunerStartLine(c.runner, "/bin/true") + c.said + c.said + c.said +
                               "tunerunner: 3 failed matches in a row (said above): nothing was saved for the match "
                               "of p0 against p1; check the match runner \"" +
                               c.runner +
                               "\" (ZANDREL_TUNER_RUNNER), the engine (ZANDREL_TUNER_ENGINE) and the arguments the "
                               "runner is given\n");
        size_t ended = 0;
        for (size_t at = 0; (at = p.out().find("Match p0 against p1 ended: Nothing\n", at)) != std::string::npos; ++at)
            ++ended;
        EXPECT_EQ(ended, 3u) << p.out();
        EXPECT_EQ(p.out().find("ended: Just"), std::string::npos) << p.out();
        EXPECT_EQ(fileText(tmp / "status.txt"), status);
    }
}

// A runner past the match limit is ended with its group, and said with what
// it wrote; the match books nothing and counts as failed.
TEST(TunerPlayStep, ARunnerPastTheMatchLimitIsEndedAndSaid) {
    FakeRunners fake;
    EvolveDir dir;
    EvolveState s = playingHere({"p0", "p1"});
    const std::string word = zandrel::testing::sleeperWord();
    MatchSettings m = quick(fake.script("hangs", zandrel::testing::startSleeper(word) +
                                                     "\necho 'Started game 1 of 2 (p0 vs p1)'\n"
                                                     "while :; do sleep 0.05; done\n"));
    m.timeLimit = 3s;
    std::ostringstream out, err;
    PlayMemory memory;
    EXPECT_EQ(playStep(s, m, memory, out, err), s);
    EXPECT_EQ(memory.failedInARow, 1);
    EXPECT_EQ(err.str(), "tunerunner: the match runner \"" + m.runner +
                             "\" passed the match limit of 3 s and was ended with its group: nothing is booked for "
                             "the match of p0 against p1\ntunerunner: the last line the match runner wrote on its "
                             "standard output:\n    Started game 1 of 2 (p0 vs p1)\n");
    EXPECT_TRUE(out.str().ends_with(": playing p0 against p1\nMatch p0 against p1 ended: Nothing\n")) << out.str();
    EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u);
    EXPECT_TRUE(noChildren());
}

// The candidates' parameter files in "Current" are part of the run's state.
// A resume that finds the file of a player of the next match gone (cleared
// away with the engines' logs, say), emptied or cut short plays nothing,
// records nothing and stops, naming the file; with the file back the resume
// goes on.
TEST(TunerProgram, AResumeStopsBeforeAMatchWhosePlayersFileIsGone) {
    FakeRunners fake;
    const std::string starts = fake.file("starts");
    // Each tuner start plays one match: the runner takes the stop switch away.
    const std::string runner = fake.script("one", "echo started >> '" + starts + "'\nrm -f running\n" + twoNamedScores);
    const std::vector<std::string> env = {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner};
    auto startCount = [&] {
        const std::string text = fs::exists(starts) ? fileText(starts) : "";
        return std::count(text.begin(), text.end(), '\n');
    };
    enum class Loss { EveryFileMoved, Deleted, Emptied, CutShort };
    const struct {
        const char* what;
        Loss loss;  // all but EveryFileMoved: only the second player's file of the next match
        const char* problem;
    } cases[] = {
        {"every file of the generation moved away", Loss::EveryFileMoved, "is missing"},
        {"the second player's file deleted", Loss::Deleted, "is missing"},
        {"the second player's file emptied", Loss::Emptied, "is empty"},
        {"the second player's file cut short", Loss::CutShort, "does not hold the player's parameters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string dir = tmp / "run";
        {
            ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {dir, "e1"}, env);
            ASSERT_EQ(zandrel::testing::exitWithin(first, 30s), 0) << first.err();
        }
        const std::string status = fileText(dir + "/status.txt");
        const EvolveState s = readEvolveState(status);
        ASSERT_TRUE(s.evCurTour);
        const Tournament& t = *s.evCurTour;
        ASSERT_TRUE(t.games[0].result);
        const Pairing& next = t.games[1];
        ASSERT_FALSE(next.result);
        const std::string a = t.players[next.pair.first], b = t.players[next.pair.second];
        const std::string gone = "Current/" + (c.loss == Loss::EveryFileMoved ? a : b);
        fs::create_directory(tmp / "away");
        for (const std::string& name : EvolveDir::files(dir + "/Current"))
            if (c.loss == Loss::EveryFileMoved ? name.starts_with("e1-1-") : name == b)
                fs::copy_file(dir + "/Current/" + name, tmp / "away/" + name);
        if (c.loss == Loss::EveryFileMoved || c.loss == Loss::Deleted)
            for (const std::string& name : EvolveDir::files(tmp / "away")) fs::remove(dir + "/Current/" + name);
        else
            fs::resize_file(dir + "/" + gone, c.loss == Loss::Emptied ? 0 : fs::file_size(dir + "/" + gone) / 2);
        const auto played = startCount();

        ChildProcess resumed(ZANDREL_TUNERUNNER_PROGRAM, {dir}, env);
        EXPECT_EQ(zandrel::testing::exitWithin(resumed, 30s), 1);
        EXPECT_EQ(resumed.out().find(": playing "), std::string::npos) << resumed.out();
        EXPECT_NE(resumed.err().find("\"" + gone + "\" of the player " + (c.loss == Loss::EveryFileMoved ? a : b) +
                                     " " + c.problem),
                  std::string::npos)
            << resumed.err();
        EXPECT_NE(resumed.err().find("the run's state"), std::string::npos) << resumed.err();
        EXPECT_EQ(startCount(), played);
        EXPECT_TRUE(fileText(dir + "/status.txt") == status) << "status.txt changed";

        for (const std::string& name : EvolveDir::files(tmp / "away"))
            fs::copy_file(tmp / "away/" + name, dir + "/Current/" + name, fs::copy_options::overwrite_existing);
        ChildProcess again(ZANDREL_TUNERUNNER_PROGRAM, {dir}, env);
        EXPECT_EQ(zandrel::testing::exitWithin(again, 30s), 0) << again.err();
        EXPECT_NE(again.out().find(": playing " + a + " against " + b + "\n"), std::string::npos) << again.out();
        EXPECT_EQ(startCount(), played + 1);
        const EvolveState after = readEvolveState(fileText(dir + "/status.txt"));
        ASSERT_TRUE(after.evCurTour);
        EXPECT_EQ(after.evCurTour->games[0].pair, next.pair);
        EXPECT_EQ(after.evCurTour->games[0].result, (MatchScore{1, 0, 1}));
    }
}

// A player's file removed, emptied or written anew while its match plays
// (an engine started after that played without it): the result is not
// booked, status.txt stays as it was, and the tuner stops with status 1,
// naming the file.
TEST(TunerProgram, AFileLostDuringItsMatchBooksNothing) {
    const struct {
        const char* what;
        const char* during;  // shell commands on "$f", the second player's file, while the match plays
        const char* problem;
    } cases[] = {
        {"removed", "rm \"$f\"", "was removed (it is missing) during the match"},
        {"emptied", ": > \"$f\"", "changed during the match"},
        {"cut short", "head -c 20 \"$f\" > cut && mv cut \"$f\"", "changed during the match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRunners fake;
        TempDir tmp;
        const std::string status = aboutToPlay(tmp);
        const std::string runner = fake.script(
            "loses", std::string("f=Current/p1\necho 'Score of a vs b: 1 - 0 - 0'\n") + c.during +
                         "\necho 'Score of a vs b: 2 - 0 - 0'\n");
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                       {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner});
        EXPECT_EQ(zandrel::testing::exitWithin(p, 30s), 1) << p.out() << p.err();
        EXPECT_NE(p.err().find("\"Current/p1\" of the player p1 " + std::string(c.problem)), std::string::npos)
            << p.err();
        EXPECT_NE(p.err().find("the match's result was not booked"), std::string::npos) << p.err();
        EXPECT_TRUE(fileText(tmp / "status.txt") == status) << "status.txt changed";
    }
}

// Started by a parent that ignores child signals, the tuner and the match
// runner still end what their children started: the tuner what its match
// runner started, the match runner what its engines started.
TEST(ToolPrograms, AParentThatIgnoresChildSignalsChangesNothing) {
    FakeRunners fake;
    TempDir tmp;
    aboutToPlay(tmp);
    const std::string runnerWord = zandrel::testing::sleeperWord(), engineWord = zandrel::testing::sleeperWord();
    const std::string runner = fake.script(
        "starts", zandrel::testing::startSleeper(runnerWord) + "\nrm -f running\n" + twoNamedScores);
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    const struct {
        std::vector<std::string> command, env;
        int status;
        std::string word;
    } cases[] = {
        {{ZANDREL_TUNERUNNER_PROGRAM, tmp.path()},
         {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner},
         0,
         runnerWord},
        {{ZANDREL_MATCHRUNNER_PROGRAM, "-games", "1", "-each", "tc=60", "-fcp", "cmd=/bin/sh", "name=a", "arg=-c",
          "arg=" + zandrel::testing::startSleeper(engineWord) + "exec " + fakeCmd + " play=fool", "-scp",
          "cmd=" + fakeCmd, "name=b", "arg=play=fool"},
         {},
         0,
         engineWord},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-c", "trap '' CHLD; exec \"$@\"", "bash"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        ChildProcess p("/bin/bash", args, c.env);
        EXPECT_EQ(p.exitCode(), c.status) << p.err();
        EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(c.word, 30s, false)) << c.command[0];
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(c.word), 0u) << c.command[0];
    }
}

namespace {

// An evolve directory in tmp whose run is about to play the matches of
// player 7 (index 6) against players 3 and 4, in this order, and a runner
// that appends its two games to the PGN file it is given; after the match
// against player 4 it takes the stop switch away. The run's players.
std::vector<std::string> aboutToPlayThePgnPlayer(const TempDir& tmp, FakeRunners& fake, std::string& runner) {
    for (const char* sub : {"Current", "Players", "Games"}) fs::create_directory(tmp / sub);
    std::vector<std::string> players;
    for (int k = 1; k <= 7; ++k) players.push_back("e1-1-" + std::to_string(k) + ".txt");
    EvolveState s = initialEvolveState("e1");
    s.evPhase = EvolvePhase::Play;
    s.evCurTour = Tournament{"e1-1", players, {Pairing{{6, 2}, std::nullopt}, Pairing{{6, 3}, std::nullopt}}};
    writePlayerFiles(tmp.path(), players);
    writeTextFile(tmp / "status.txt", evolveStateText(s));
    std::string body = "for last; do :; done\n";
    body += "case \"$*\" in *e1-1-3.txt*) w=e1-1-3.txt ;; *) w=e1-1-4.txt ;; esac\n";
    body += "printf '[White \"e1-1-7.txt\"]\\n[Black \"%s\"]\\n\\n1. e4 1-0\\n\\n' $w >> \"$last\"\n";
    body += "printf '[White \"%s\"]\\n[Black \"e1-1-7.txt\"]\\n\\n1. e4 0-1\\n\\n' $w >> \"$last\"\n";
    body += twoNamedScores + "[ $w = e1-1-4.txt ] && rm '" + tmp / "running" + "'\nexit 0\n";
    runner = fake.script("appends", body);
    return players;
}

std::string twoGames(const std::string& other) {
    return "[White \"e1-1-7.txt\"]\n[Black \"" + other + "\"]\n\n1. e4 1-0\n\n[White \"" + other +
           "\"]\n[Black \"e1-1-7.txt\"]\n\n1. e4 0-1\n\n";
}

}  // namespace

// A resume after a cut match finds the generation's PGN behind a link, or
// with the tail a crash in an append can leave, or with a byte-order mark:
// the cut match's game is dropped from the file the link names (the links
// stay), a tail of NUL bytes goes like a record cut short, a byte-order mark
// stays, and the file holds each game once. A file that cannot be read as
// games is warned about once, not at every match that adds to it.
TEST(TunerProgram, AResumeDropsTheCutMatchFromALinkedOrCrashCutPgn) {
    const std::string others = "[White \"e1-1-1.txt\"]\n[Black \"e1-1-7.txt\"]\n\n1. d4 1/2-1/2\n\n";
    const std::string cut = twoGames("e1-1-3.txt").substr(0, twoGames("e1-1-3.txt").find("[White \"e1-1-3"));
    const std::string played = twoGames("e1-1-3.txt") + twoGames("e1-1-4.txt");
    const std::string nuls(300, '\0'), bom = "\xEF\xBB\xBF", notes = "Games of the first generation.\n\n";
    const struct {
        const char* what;
        std::string before;
        std::string after;
        // What the link Games/e1-1.pgn holds ("@" for the test's directory),
        // or nothing for a plain file; a link names kept/e1-1.pgn, through
        // kept/link.pgn -> e1-1.pgn for the second.
        std::string link;
        int warnings = 0;
    } cases[] = {
        {"a link relative to its directory", others + cut, others + played, "../kept/e1-1.pgn"},
        {"a link to a link", others + cut, others + played, "../kept/link.pgn"},
        {"an absolute link", cut + others, others + played, "@/kept/e1-1.pgn"},
        {"a tail of NUL bytes after the cut game", others + cut + nuls, others + played, ""},
        {"a tail of NUL bytes inside the cut game", others + cut.substr(0, cut.size() - 5) + nuls, others + played, ""},
        {"nothing but NUL bytes", nuls, played, ""},
        {"a byte-order mark", bom + others + cut, bom + others + played, ""},
        {"a byte-order mark before the cut game", bom + cut + others, bom + others + played, ""},
        {"a file that is not PGN games", notes + others + cut, notes + others + cut + played, "", 1},
    };
    for (const auto& c : cases) {
        FakeRunners fake;
        TempDir tmp;
        std::string runner;
        aboutToPlayThePgnPlayer(tmp, fake, runner);
        const std::string pgn = tmp / "Games/e1-1.pgn";
        std::string file = pgn, link = c.link;
        if (!link.empty()) {
            if (link[0] == '@') link = tmp.path() + link.substr(1);
            fs::create_directory(tmp / "kept");
            fs::create_symlink("e1-1.pgn", tmp / "kept/link.pgn");
            fs::create_symlink(link, pgn);
            file = tmp / "kept/e1-1.pgn";
        }
        writeTextFile(file, c.before);
        ChildProcess p(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()},
                       {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner});
        EXPECT_EQ(p.exitCode(), 0) << c.what << ": " << p.err();
        EXPECT_EQ(fileText(file), c.after) << c.what;
        size_t warnings = 0;
        for (size_t at = 0; (at = p.err().find("warning: ", at)) != std::string::npos; ++at) ++warnings;
        EXPECT_EQ(warnings, static_cast<size_t>(c.warnings)) << c.what << ": " << p.err();
        if (!link.empty()) {
            EXPECT_EQ(fs::is_symlink(pgn) ? fs::read_symlink(pgn).string() : "a plain file", link) << c.what;
            EXPECT_EQ(fs::read_symlink(tmp / "kept/link.pgn").string(), "e1-1.pgn") << c.what;
            EXPECT_EQ(EvolveDir::files(tmp / "kept"), (std::vector<std::string>{"e1-1.pgn", "link.pgn"})) << c.what;
        }
        EXPECT_EQ(EvolveDir::files(tmp / "Games"), std::vector<std::string>{"e1-1.pgn"}) << c.what;
    }
}

namespace {

// The runners and engines that stand-in runners started, as their log
// tells; whatever of them still runs when the object goes is killed, so
// that a test that fails leaves none.
class StandIns {
public:
    explicit StandIns(std::string log) : log_(std::move(log)) {}
    ~StandIns() {
        for (const pid_t pid : pids())
            if (runs(pid) && ours(pid)) ::kill(pid, SIGKILL);
    }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(fs::exists(log_) ? fileText(log_) : "");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The ids that the "start" lines name: runners and their engines.
    std::vector<pid_t> pids() const {
        std::vector<pid_t> out;
        for (const std::string& line : lines()) {
            std::istringstream words(line);
            std::string kind;
            pid_t runner = 0, engine = 0;
            if (words >> kind >> runner >> engine && kind == "start") out.insert(out.end(), {runner, engine});
        }
        return out;
    }
    // Waits until the log has n "start" lines; whether it came to that
    // within limit.
    bool awaitStarts(size_t n, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pids().size() < 2 * n) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Waits until none of them runs; the ones that still run after limit.
    std::vector<pid_t> runningAfter(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            std::vector<pid_t> left;
            for (const pid_t pid : pids())
                if (runs(pid)) left.push_back(pid);
            if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
            std::this_thread::sleep_for(5ms);
        }
    }

    // Whether the process runs: a zombie has ended.
    static bool runs(pid_t pid) {
        const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
private:
    static bool ours(pid_t pid) {
        const std::string cmd = fileText("/proc/" + std::to_string(pid) + "/cmdline");
        return cmd.starts_with(ZANDREL_STANDIN_RUNNER_PROGRAM) || cmd.starts_with(ZANDREL_FAKEUCI_PROGRAM);
    }

    std::string log_;
};

std::vector<std::string> standInEnv(const std::string& log) {
    return {std::string("ZANDREL_TUNER_ENGINE=") + ZANDREL_FAKEUCI_PROGRAM,
            std::string("ZANDREL_TUNER_RUNNER=") + ZANDREL_STANDIN_RUNNER_PROGRAM, "ZANDREL_STANDIN_LOG=" + log};
}

// Waits until p has ended, without reaping it; whether it did within limit.
bool endsWithin(const ChildProcess& p, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!zandrel::testing::hasEnded(p)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

// However the tuner ends, its match ends with it: a runner that ignores
// SIGPIPE (and so would play on without a reader), and the engine it
// started, are gone within 2 s, and the tuner itself ends by the signal,
// quietly.
TEST(TunerProgram, NoRunnerOrEngineOutlivesTheTuner) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir tmp;
        aboutToPlay(tmp);
        const StandIns standIns(tmp / "standins.log");
        ChildProcess tuner(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()}, standInEnv(tmp / "standins.log"));
        ASSERT_TRUE(standIns.awaitStarts(1, 20s)) << tuner.err();
        tuner.signal(sig);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(standIns.runningAfter(2s), std::vector<pid_t>{}) << "still running 2 s after the signal";
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
        ASSERT_TRUE(endsWithin(tuner, 5s)) << "the tuner did not end";
        const int status = tuner.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
        // The runner it ended is no failed match.
        EXPECT_EQ(tuner.out().find("Error in everyLine"), std::string::npos) << tuner.out();
        EXPECT_EQ(tuner.err().find("nothing is booked"), std::string::npos) << tuner.err();
    }
}

// A tuner started with a termination signal ignored, as under nohup, or as a
// background job of a shell that is not interactive, plays on when that
// signal comes: it, its runner and what the runner started keep ignoring it,
// and the match is booked. (NoRunnerOrEngineOutlivesTheTuner: not ignored,
// it ends them.)
TEST(TunerProgram, ASignalIgnoredAtTheStartStaysIgnoredWithTheRunner) {
    const struct {
        int sig;
        std::vector<std::string> starter;  // the words before the tuner's
    } cases[] = {
        {SIGHUP, {"/usr/bin/nohup"}},
        {SIGINT, {"/bin/bash", "-c", "trap '' INT; exec \"$@\"", "bash"}},
        {SIGTERM, {"/bin/bash", "-c", "trap '' TERM; exec \"$@\"", "bash"}},
        {SIGQUIT, {"/bin/bash", "-c", "trap '' QUIT; exec \"$@\"", "bash"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        FakeRunners fake;
        TempDir tmp;
        aboutToPlay(tmp);
        const std::string word = zandrel::testing::sleeperWord(), log = tmp / "runner.log", go = tmp / "go";
        // Its engine, a sleeper, is its last background job; the runner
        // waits (at most a minute) for the test's go, and then ends the
        // sleeper itself (one that ignores SIGTERM would take the tuner's
        // grace to end).
        const std::string runner = fake.script(
            "waits", zandrel::testing::startSleeper(word) + "e=$!\necho \"start $$ $e\" >> '" + log +
                         "'\ni=0\nuntil [ -e '" + go +
                         "' ]; do [ $i -lt 3000 ] || exit 1; i=$((i + 1)); sleep 0.02; done\nkill -KILL $e\n"
                         "rm -f running\n" +
                         twoNamedScores);
        std::vector<std::string> args(c.starter.begin() + 1, c.starter.end());
        args.insert(args.end(), {ZANDREL_TUNERUNNER_PROGRAM, tmp.path()});
        ChildProcess tuner(c.starter[0], args, {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner});
        std::string started;
        pid_t runnerPid = 0, engine = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(std::istringstream(fs::exists(log) ? fileText(log) : "") >> started >> runnerPid >> engine) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_GT(engine, 0) << "the runner did not start: " << tuner.err();
        for (const pid_t pid : {tuner.pid(), runnerPid, engine})
            EXPECT_NE(zandrel::testing::listedSignals(pid, "SigIgn") & zandrel::testing::signalBit(c.sig), 0u)
                << "process " << pid << " does not ignore it";
        tuner.signal(c.sig);
        ::kill(-runnerPid, c.sig);
        writeTextFile(go, "");
        EXPECT_EQ(zandrel::testing::exitWithin(tuner, 60s), 0) << tuner.err();
        EXPECT_NE(tuner.out().find("Match p0 against p1 ended: Just"), std::string::npos) << tuner.out();
        EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(word, 30s, false));
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u);
    }
}

// A tuner killed outright takes its runner's whole group with it, but not
// what the runner started outside it (as matchrunner starts its engines, in
// groups of their own, which then see only their input close): a resume on
// the directory plays no match until that (here an engine in a session of
// its own, which ends only once the resume has said that it waits) has
// ended.
TEST(TunerProgram, AResumeStartsNoMatchWhileWhatAnEarlierTunersRunnerStartedPlays) {
    FakeRunners fake;
    TempDir tmp;
    aboutToPlay(tmp);
    const std::string log = tmp / "standins.log", release = tmp / "release";
    const StandIns standIns(log);
    // The engine says "start", with the runner's id and its own, once it
    // runs in its session.
    const std::string runner = fake.script(
        "leaves", "setsid sh -c 'echo \"start $3 $$\" >> \"$2\"; i=0; until [ -e \"$1\" ] || [ $i -ge 3000 ]; do "
                  "i=$((i + 1)); sleep 0.02; done; echo \"end $$\" >> \"$2\"' sh '" +
                      release + "' '" + log + "' $$ < /dev/null > /dev/null &\nexec sleep 1000\n");
    const std::vector<std::string> env = {"ZANDREL_TUNER_ENGINE=/bin/true", "ZANDREL_TUNER_RUNNER=" + runner};
    {
        ChildProcess first(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()}, env);
        ASSERT_TRUE(standIns.awaitStarts(1, 20s)) << first.err();
        first.signal(SIGKILL);
        first.wait();
    }
    const pid_t firstRunner = standIns.pids()[0], engine = standIns.pids()[1];
    ChildProcess resumed(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()}, env);
    const std::string waiting = "waiting for the match runner and engines that an earlier tuner started on";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (resumed.err().find(waiting) == std::string::npos && !zandrel::testing::hasEnded(resumed) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_NE(resumed.err().find(waiting), std::string::npos) << resumed.err() << fileText(log);
    EXPECT_EQ(standIns.lines().size(), 1u) << "the resume's runner started before the earlier engine ended";
    // The killed tuner's runner went with it; its engine plays on.
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         StandIns::runs(firstRunner) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(StandIns::runs(firstRunner)) << "the killed tuner's runner plays on";
    EXPECT_TRUE(StandIns::runs(engine)) << "what the runner started outside its group has ended";
    writeTextFile(release, "");
    ASSERT_TRUE(standIns.awaitStarts(2, 20s)) << resumed.err();
    const std::vector<std::string> lines = standIns.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "end " + std::to_string(engine)) << "the resume's runner started before the earlier engine ended";
    EXPECT_TRUE(lines[2].starts_with("start ")) << lines[2];
    resumed.signal(SIGINT);
    EXPECT_EQ(standIns.runningAfter(5s), std::vector<pid_t>{});
}

// A runner whose program the system cannot load is said as what it is: a
// script whose "#!" line names a missing interpreter, or a program whose
// ELF header names a missing loader (one built for another system).
TEST(TunerMatchRunner, AMissingLoaderIsSaidAsOneAndNotAsAScriptsInterpreter) {
    FakeRunners fake;
    EvolveDir dir;
    // This system's /bin/true with its loader's name changed to one that is
    // nowhere: the same length, so the header stays whole.
    std::string program = fileText("/bin/true");
    const size_t loader = program.find("/ld-linux");
    const size_t version = loader == std::string::npos ? loader : program.find(".so.", loader);
    if (version == std::string::npos || version + 4 >= program.size()) GTEST_SKIP() << "no ld-linux loader named";
    program[version + 4] = program[version + 4] == '7' ? '8' : '7';
    const struct {
        std::string runner;
        const char* reason;
    } cases[] = {
        {fake.raw("elsewhere", program),
         "No such file or directory (a program whose loader, the interpreter its ELF header names, is missing)"},
        {fake.raw("lost", "#!/no/such/interpreter\n"),
         "No such file or directory (the interpreter its \"#!\" line names is missing)"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        PgnWarnings told;
        const MatchOutcome outcome = playMatch(quick(c.runner), {0, 1, "a", "b", "e"}, told, out, err);
        EXPECT_EQ(outcome.scoreLine, std::nullopt);
        EXPECT_EQ(outcome.failure, "cannot start the match runner \"" + c.runner + "\": " + c.reason);
    }
}

// The lines a failed match shows are cut after 400 characters: those that
// UTF-8 encodes, where the bytes are UTF-8, and bytes where they are not.
TEST(TunerMatchRunner, ShownLinesAreCutAtCharacters) {
    FakeRunners fake;
    EvolveDir dir;
    const auto times = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t k = 0; k < n; ++k) out += s;
        return out;
    };
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
    const struct {
        const char* what;
        std::string line, shown;
    } cases[] = {
        {"300 two-byte characters", times(e, 300), times(e, 300)},
        {"400 two-byte characters", times(e, 400), times(e, 400)},
        {"401 two-byte characters", times(e, 401), times(e, 400) + " [...]"},
        {"three- and four-byte characters", times(euro + clef, 300), times(euro + clef, 200) + " [...]"},
        {"continuation bytes alone", std::string(500, '\x80'), std::string(400, '\x80') + " [...]"},
        {"Latin-1 bytes", times("\xe9t\xe9 ", 150), times("\xe9t\xe9 ", 100) + " [...]"},
        {"UTF-8, then bytes that are none", times(e, 300) + std::string(300, '\xbf'),
         times(e, 300) + std::string(100, '\xbf') + " [...]"},
        {"a character cut by the end of the line", std::string(399, 'x') + "\xe2\x82",
         std::string(399, 'x') + "\xe2 [...]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lines = fake.file("lines");
        writeTextFile(lines, c.line + "\n");
        std::ostringstream out, err;
        PgnWarnings told;
        const MatchOutcome outcome = playMatch(quick(fake.script("says", "cat '" + lines + "'\nexit 1\n")),
                                               {0, 1, "a", "b", "e"}, told, out, err);
        EXPECT_EQ(outcome.lastLines, std::vector<std::string>{c.shown});
    }
}

// A game that an engine's crash or stall ended (the runner's "Finished game"
// line says it disconnects or its connection stalls) has no result of play:
// the match books nothing, is said with the runner's last lines, and counts
// as a failed match, the third in a row stopping the tuner. A game lost on
// time is a result like any other.
TEST(TunerPlayStep, AGameEndedByAnEnginesDisconnectOrStallBooksNothing) {
    FakeRunners fake;
    EvolveDir dir;
    const EvolveState s = playingHere({"p0", "p1"});
    const auto runnerSaying = [&](const std::string& game1, const std::string& game2) {
        const std::string lines = "Started game 1 of 2 (p0 vs p1)\nFinished game 1 (p0 vs p1): " + game1 +
                                  "\nScore of p0 vs p1: 1 - 0 - 0  [1.000] 1\nStarted game 2 of 2 (p1 vs p0)\n"
                                  "Finished game 2 (p1 vs p0): " +
                                  game2 + "\nScore of p0 vs p1: 1 - 1 - 0  [0.500] 2\nFinished match\n";
        const std::string file = fake.file("says.txt");
        writeTextFile(file, lines);
        return fake.script("says", "cat '" + file + "'\n");
    };
    const struct {
        const char* what;
        std::string game1, game2, faulted;
    } cases[] = {
        {"the second game's Black disconnects", "1-0 {White mates}", "1-0 {Black disconnects}",
         "Finished game 2 (p1 vs p0): 1-0 {Black disconnects}"},
        {"the first game's White stalls", "1-0 {White's connection stalls}", "1-0 {White mates}",
         "Finished game 1 (p0 vs p1): 1-0 {White's connection stalls}"},
        {"matchrunner's words", "1-0 {Black disconnects}", "1-0 {White disconnects}",
         "Finished game 1 (p0 vs p1): 1-0 {Black disconnects}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MatchSettings m = quick(runnerSaying(c.game1, c.game2));
        std::ostringstream out, err;
        PlayMemory memory;
        EXPECT_EQ(playStep(s, m, memory, out, err), s);
        EXPECT_EQ(memory.failedInARow, 1);
        EXPECT_TRUE(out.str().ends_with(": playing p0 against p1\nMatch p0 against p1 ended: Nothing\n")) << out.str();
        EXPECT_TRUE(err.str().starts_with("tunerunner: the game \"" + c.faulted +
                                          "\" ended by an engine's disconnect or stall, not by play: nothing is "
                                          "booked for the match of p0 against p1\ntunerunner: the last 6 lines the "
                                          "match runner wrote on its standard output:\n    Started game 1 of 2"))
            << err.str();
        EXPECT_TRUE(err.str().ends_with("\n    Score of p0 vs p1: 1 - 1 - 0  [0.500] 2\n")) << err.str();
        EXPECT_EQ(playStep(s, m, memory, out, err), s);
        EXPECT_NE(failureOf([&] { playStep(s, m, memory, out, err); }).find("3 failed matches in a row"),
                  std::string::npos);
    }

    std::ostringstream out, err;
    PlayMemory memory;
    const EvolveState next = playStep(s, quick(runnerSaying("1-0 {White mates}", "1-0 {Black loses on time}")), memory,
                                      out, err);
    ASSERT_TRUE(next.evCurTour);
    EXPECT_EQ(next.evCurTour->games[0].result, (MatchScore{1, 1, 0}));
    EXPECT_EQ(err.str(), "");
}

// A stop by a signal says on standard error, as the tuner's last line,
// which signal it was and that the match under way is played again at the
// next start; the tuner still ends by the signal.
TEST(TunerProgram, AStopByASignalSaysWhyOnStandardError) {
    // SIGQUIT would dump a core.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const struct {
        int sig;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string status = aboutToPlay(tmp);
        const StandIns standIns(tmp / "standins.log");
        ChildProcess tuner(ZANDREL_TUNERUNNER_PROGRAM, {tmp.path()}, standInEnv(tmp / "standins.log"));
        ASSERT_TRUE(standIns.awaitStarts(1, 20s)) << tuner.err();
        tuner.signal(c.sig);
        ASSERT_TRUE(endsWithin(tuner, 10s)) << "the tuner did not end";
        const int ended = tuner.wait();
        EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == c.sig) << "wait status " << ended;
        EXPECT_EQ(tuner.err(), tunerStartLine(ZANDREL_STANDIN_RUNNER_PROGRAM, ZANDREL_FAKEUCI_PROGRAM) +
                                   "tunerunner: stopped by " + std::string(c.name) +
                                   "; the match under way is played again at the next start (the step under way is "
                                   "not saved)\n");
        EXPECT_EQ(fileText(tmp / "status.txt"), status);
    }
}

// The signal that ends a runner when the tuner dies is one the runner does
// not ignore: a tuner started with SIGTERM ignored, or every termination
// signal, and killed outright leaves no runner (here one that keeps an
// ignored SIGTERM ignored) and no engine within 3 s.
TEST(TunerProgram, ARunnerThatIgnoresSigtermEndsWithAKilledTuner) {
    for (const char* ignored : {"TERM", "TERM INT HUP"}) {
        SCOPED_TRACE(ignored);
        TempDir tmp;
        aboutToPlay(tmp);
        const StandIns standIns(tmp / "standins.log");
        ChildProcess tuner(
            "/bin/bash",
            {"-c", std::string("trap '' ") + ignored + "; exec \"$@\"", "bash", ZANDREL_TUNERUNNER_PROGRAM, tmp.path()},
            standInEnv(tmp / "standins.log"));
        ASSERT_TRUE(standIns.awaitStarts(1, 20s)) << tuner.err();
        const pid_t runner = standIns.pids()[0];
        EXPECT_NE(zandrel::testing::listedSignals(runner, "SigIgn") & zandrel::testing::signalBit(SIGTERM), 0u)
            << "the runner does not ignore SIGTERM";
        tuner.signal(SIGKILL);
        tuner.wait();
        EXPECT_EQ(standIns.runningAfter(3s), std::vector<pid_t>{}) << "still running 3 s after the tuner's end";
    }
}
