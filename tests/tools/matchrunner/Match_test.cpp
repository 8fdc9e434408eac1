// Games against a scripted fake engine: result lines, PGN, every way an
// engine can lose by a fault, and no child or descriptor left behind.
#include "tools/matchrunner/Match.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/ChildProcess.h"
#include "tools/matchrunner/PgnWriter.h"
#include "tools/tunerunner/MatchResult.h"
#include "tools/tunerunner/MatchRunner.h"

namespace zandrel::match {
namespace {

using namespace std::chrono_literals;
using zandrel::testing::childrenOf;
using zandrel::testing::openDescriptorCount;

using zandrel::testing::fileText;
using zandrel::testing::TempDir;

// A directory named tail (blanks and all) inside tmp.
std::string subDir(const TempDir& tmp, const std::string& tail) {
    const std::string dir = tmp / tail;
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

EngineConfig fake(const std::string& name, std::vector<std::string> args, const char* tc = "60") {
    EngineConfig e;
    e.name = name;
    e.launch.command = ZANDREL_FAKEUCI_PROGRAM;
    e.launch.args = std::move(args);
    e.tc = *parseTimeControl(tc);
    return e;
}

// Every engine of a game is reaped and every pipe closed when it ends.
class FakeGames : public ::testing::Test {
protected:
    void SetUp() override { descriptors_ = openDescriptorCount(); }
    void TearDown() override {
        EXPECT_TRUE(childrenOf(::getpid()).empty());
        EXPECT_EQ(openDescriptorCount(), descriptors_);
    }
    StopSwitch stop;
    GameRules rules;

private:
    int descriptors_ = 0;
};

// An engine run by a shell that first starts a sleeper with the word (which
// with holdsOutput keeps the engine's output open) and then runs `then`.
EngineConfig wrapped(const std::string& name, const std::string& word, const std::string& then, const char* tc,
                     bool holdsOutput = false) {
    EngineConfig e = fake(name, {"-c", zandrel::testing::startSleeper(word, holdsOutput) + then}, tc);
    e.launch.command = "/bin/sh";
    return e;
}

// What a game came to: its reason, or the error of a start that failed; and
// how long it took.
struct Played {
    std::string says;
    Clock::duration took{};
};

// Plays the games (white, black) side by side.
std::vector<Played> playSideBySide(const std::vector<std::pair<EngineConfig, EngineConfig>>& games,
                                   const GameRules& rules, StopSwitch& stop) {
    std::vector<Played> played(games.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < games.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto start = Clock::now();
            try {
                played[i].says = playGame(games[i].first, games[i].second, rules, stop).reason;
            } catch (const std::runtime_error& e) {
                played[i].says = e.what();
            }
            played[i].took = Clock::now() - start;
        });
    }
    for (std::thread& t : threads) t.join();
    return played;
}

TEST_F(FakeGames, ResultLinesAndPgnOfBothColours) {
    MatchOptions o;
    o.engines = {fake("A side", {"play=fool"}), fake("B side", {"play=fool"})};
    o.games = 2;
    o.event = "Fool's \"test\"";
    TempDir tmp;
    o.pgnOut = subDir(tmp, "pgn") + "/games.pgn";
    std::vector<std::string> lines;
    const GameTally s = runMatch(o, rules, stop, [&](const std::string& l) {
        lines.push_back(l);
        return true;
    });
    EXPECT_EQ(s.wins, 1);
    EXPECT_EQ(s.losses, 1);
    const std::vector<std::string> expected = {
        "Started game 1 of 2 (A side vs B side)",
        "Finished game 1 (A side vs B side): 0-1 {Black mates}",
        "Score of A side vs B side: 0 - 1 - 0",
        "Started game 2 of 2 (B side vs A side)",
        "Finished game 2 (B side vs A side): 0-1 {Black mates}",
        "Score of A side vs B side: 1 - 1 - 0",
    };
    EXPECT_EQ(lines, expected);
    const std::string pgn = fileText(o.pgnOut);
    EXPECT_NE(pgn.find("[Event \"Fool's \\\"test\\\"\"]\n"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[White \"B side\"]\n[Black \"A side\"]\n[Result \"0-1\"]\n[PlyCount \"4\"]\n"
                       "[TimeControl \"60\"]\n\n1. f3 e5 2. g4 Qh4# {Black mates} 0-1\n\n"),
              std::string::npos)
        << pgn;
    EXPECT_NE(pgn.find("[Round \"2\"]"), std::string::npos);
}

// The cases run side by side; the clocks and waits are long enough for a
// loaded machine, so only the faulty side can lose.
TEST_F(FakeGames, FaultsLoseTheGame) {
    rules.answerTimeout = 4s;
    rules.quitGrace = 100ms;
    struct Case {
        std::vector<std::string> white, black;
        const char* tc;
        GameOutcome outcome;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"flag=1"}, {}, "2", GameOutcome::BlackWins, "White loses on time"},
        {{}, {"flag=2"}, "2", GameOutcome::WhiteWins, "Black loses on time"},
        {{"sleep=3000"}, {}, "2", GameOutcome::BlackWins, "White loses on time"},
        {{"illegal=1"}, {}, "60", GameOutcome::BlackWins, "White makes an illegal move: e2e5"},
        {{}, {"illegal=1", "illegalmove=e2e4"}, "60", GameOutcome::WhiteWins, "Black makes an illegal move: e2e4"},
        {{}, {"illegal=3", "illegalmove=0000"}, "60", GameOutcome::WhiteWins, "Black makes an illegal move: 0000"},
        {{"illegal=2", "illegalmove="}, {}, "60", GameOutcome::BlackWins, "White makes an illegal move: (none)"},
        {{"crash=2"}, {}, "60", GameOutcome::BlackWins, "White disconnects"},
        // An engine that ignores "quit" and termination requests is killed,
        // also once it has left its process group.
        {{"play=fool", "noquit"}, {"play=fool"}, "60", GameOutcome::BlackWins, "Black mates"},
        {{"illegal=1", "noquit", "leavegroup"}, {}, "60", GameOutcome::BlackWins, "White makes an illegal move: e2e5"},
    };
    std::vector<GameResult> results(cases.size());
    std::vector<std::thread> games;
    const auto start = Clock::now();
    for (size_t i = 0; i < cases.size(); ++i) {
        games.emplace_back([&, i] {
            const Case& c = cases[i];
            results[i] = playGame(fake("w", c.white, c.tc), fake("b", c.black, c.tc), rules, stop);
        });
    }
    for (std::thread& t : games) t.join();
    EXPECT_LT(Clock::now() - start, 20s);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].outcome, cases[i].outcome) << cases[i].reason;
        EXPECT_EQ(results[i].reason, cases[i].reason);
    }
}

// A flag loses, but is a draw where the opponent has only its king. Both
// engines play one line to a bare black king after Black's 41st move; the
// side to move where the line ends flags. The clocks leave a loaded machine
// room for forty moves; the cases run side by side.
TEST_F(FakeGames, AFlagAgainstABareKingIsADraw) {
    rules.quitGrace = 100ms;
    const std::string toBareKing =
        "a2a4,g8h6,h2h3,c7c6,b1c3,f7f6,b2b3,f6f5,a1a3,h6f7,a3a1,c6c5,a1a2,h8g8,a2b2,g7g5,b2b1,h7h5,f2f4,d8a5,f4g5,"
        "a5b6,b3b4,b6c7,b4c5,e7e6,b1b7,a7a6,b7c7,f5f4,c7c8,e8e7,c8f8,a8a7,f8g8,f7h8,g8b8,a6a5,b8h8,e7f7,h8h5,f7e8,"
        "c1a3,e8f7,c3b5,a7b7,c2c4,b7a7,b5a7,f7e7,g2g4,e7d8,h5h7,e6e5,h7d7,d8e8,d1a1,e8f8,a1e5,f4f3,g1f3,f8g8,d7c7,"
        "g8f8,h1h2,f8g8,c7f7,g8f7,e5d4,f7e8,h2f2,e8e7,d4g7,e7e8,g7h7,e8f8,e2e4,f8e8,h7c7,e8f8,c7a5";
    struct Case {
        std::string line;
        GameOutcome outcome;
        const char* reason;
    };
    const std::vector<Case> cases = {
        // Black keeps a pawn: White's flag loses.
        {toBareKing.substr(0, toBareKing.rfind(',')), GameOutcome::BlackWins, "White loses on time"},
        // The bare king's own flag loses: White can still mate.
        {toBareKing, GameOutcome::WhiteWins, "Black loses on time"},
        {toBareKing + ",f8g7", GameOutcome::Draw, "Draw: White oversteps the time against a bare king"},
    };
    std::vector<GameResult> results(cases.size());
    std::vector<std::thread> games;
    for (size_t i = 0; i < cases.size(); ++i) {
        games.emplace_back([&, i] {
            const std::string line = "line=" + cases[i].line;
            results[i] = playGame(fake("w", {line}, "6"), fake("b", {line}, "6"), rules, stop);
        });
    }
    for (std::thread& t : games) t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].outcome, cases[i].outcome) << cases[i].reason;
        EXPECT_EQ(results[i].reason, cases[i].reason);
        EXPECT_EQ(results[i].game.moves().size(), std::count(cases[i].line.begin(), cases[i].line.end(), ',') + 1u);
    }
}

// An engine that cannot be run, or that exits, closes its output or stays
// silent before it has answered "uci" and "isready", was not started: no
// game is scored, and the match stops with an error naming every such
// engine. The answer time is long enough for a sound engine on a loaded
// machine; the cases run side by side.
TEST_F(FakeGames, EngineThatCannotStartStopsTheMatch) {
    rules.answerTimeout = 4s;
    struct Case {
        std::vector<std::string> aArgs;
        const char* bCommand;
        std::vector<std::string> bArgs;
        const char* dir;
        const char* says;
    };
    // clang-format off
    const Case cases[] = {
        {{}, "/nonexistent/engine", {}, "", "cannot start engine 'b': /nonexistent/engine: No such file"},
        {{}, "/", {}, "", "cannot start engine 'b': /: Is a directory"},
        {{}, ZANDREL_FAKEUCI_PROGRAM, {}, "/nonexistent", "cannot start engine 'b': working directory /nonexistent: No such"},
        {{}, ZANDREL_FAKEUCI_PROGRAM, {}, ZANDREL_FAKEUCI_PROGRAM,
         "cannot start engine 'b': working directory " ZANDREL_FAKEUCI_PROGRAM ": not a directory"},
        {{}, "/bin/false", {}, "", "cannot start engine 'b': it exits before it answers \"uci\""},
        {{}, "/bin/sh", {"-c", "exec 1>&-; exec sleep 30"}, "",
         "cannot start engine 'b': it closes its output before it answers \"uci\""},
        {{}, ZANDREL_FAKEUCI_PROGRAM, {"mute"}, "", "cannot start engine 'b': no answer to \"uci\" within 4000 ms"},
        {{}, ZANDREL_FAKEUCI_PROGRAM, {"unready"}, "", "cannot start engine 'b': no answer to \"isready\" within 4000 ms"},
        // The one that exits is seen while the other is read, and the silent
        // one, not given its whole time, is not named.
        {{"mute"}, "/bin/true", {}, "", "cannot start engine 'b': it exits before it answers \"uci\""},
    };
    // clang-format on
    std::vector<std::optional<std::string>> errors(std::size(cases));
    std::vector<std::vector<std::string>> lines(std::size(cases));
    std::vector<std::thread> matches;
    for (size_t i = 0; i < std::size(cases); ++i) {
        matches.emplace_back([&, i] {
            const Case& c = cases[i];
            MatchOptions o;
            o.engines = {fake("a", c.aArgs), fake("b", c.bArgs)};
            o.engines[1].launch.command = c.bCommand;
            o.engines[1].launch.workDir = c.dir;
            o.games = 4;
            o.concurrency = 2;
            StopSwitch own;  // the failure sets it
            try {
                runMatch(o, rules, own, [&](const std::string& l) {
                    lines[i].push_back(l);
                    return true;
                });
            } catch (const std::runtime_error& e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread& t : matches) t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(errors[i]) << cases[i].says;
        // Each engine's part; the two games at once name them in either order.
        std::istringstream parts(cases[i].says);
        size_t named = 0;
        for (std::string part; std::getline(parts, part, ';'); ++named)
            EXPECT_NE(errors[i]->find(part.substr(part.find_first_not_of(' '))), std::string::npos) << *errors[i];
        // And no other engine.
        size_t namedInError = 0;
        for (size_t at = 0; (at = errors[i]->find("cannot start engine", at)) != std::string::npos; ++at)
            ++namedInError;
        EXPECT_EQ(namedInError, named) << *errors[i];
        for (const std::string& l : lines[i]) EXPECT_EQ(l.rfind("Started game ", 0), 0u) << l;
    }
}

// An engine run by a wrapper that starts a child of its own: whatever ends
// the engine (its quitting after the game, a loss on time, a start that
// fails) ends the child too, also where the engine itself has already ended.
TEST_F(FakeGames, WhatAnEngineStartedEndsWithIt) {
    rules.answerTimeout = 4s;
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    struct Case {
        std::string then;  // the wrapper's command after it has started its child
        const char* tc;
        const char* says;  // the reason of the game, or the start-up error
    };
    const Case cases[] = {
        {"exec " + fakeCmd + " play=fool", "60", "Black mates"},
        {fakeCmd + " flag=1", "2", "White loses on time"},
        {"exit 0", "60", "cannot start engine 'w': it exits before it answers \"uci\""},
        {"exec 1>&-; wait", "60", "cannot start engine 'w': it closes its output before it answers \"uci\""},
    };
    std::vector<std::string> words;
    std::vector<std::pair<EngineConfig, EngineConfig>> games;
    for (const Case& c : cases) {
        words.push_back(zandrel::testing::sleeperWord());
        games.emplace_back(wrapped("w", words.back(), c.then, c.tc), fake("b", {"play=fool"}, c.tc));
    }
    const std::vector<Played> played = playSideBySide(games, rules, stop);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(played[i].says, cases[i].says) << cases[i].then;
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(words[i]), 0u) << cases[i].then;
    }
}

// An engine run by a wrapper whose child keeps the engine's output open: the
// engine's exit, or its closing its output, is seen at once and named as
// without the child, not taken for silence until the clock or the answer
// time runs out.
TEST_F(FakeGames, AnEngineThatEndsIsSeenAtOnceThoughItsChildHoldsItsOutput) {
    rules.answerTimeout = 30s;
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    struct Case {
        std::string then;  // the wrapper's command after it has started its child
        const char* says;  // the reason of the game, or the start-up error
    };
    const Case cases[] = {
        {"exec " + fakeCmd + " crash=2", "White disconnects"},
        {"exec " + fakeCmd + " closeout=2", "White disconnects"},
        {"exit 0", "cannot start engine 'w': it exits before it answers \"uci\""},
    };
    std::vector<std::string> words;
    std::vector<std::pair<EngineConfig, EngineConfig>> games;
    for (const Case& c : cases) {
        words.push_back(zandrel::testing::sleeperWord());
        games.emplace_back(wrapped("w", words.back(), c.then, "30", true), fake("b", {}, "30"));
    }
    const std::vector<Played> played = playSideBySide(games, rules, stop);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(played[i].says, cases[i].says) << cases[i].then;
        EXPECT_LT(played[i].took, 15s) << cases[i].then;
        EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(words[i], 30s, false)) << cases[i].then;
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(words[i]), 0u) << cases[i].then;
    }
}

// The end of either engine ends the game at once as that engine's loss,
// also while the other thinks (for 30 s a move here), and at start-up, where
// the game gets no result: its exit, its closing its output, also while
// something it started keeps that output open. The clocks and the answer
// time are longer than the bound.
TEST_F(FakeGames, TheEndOfEitherEngineIsSeenAtOnce) {
    rules.answerTimeout = 30s;
    rules.quitGrace = 100ms;
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    const std::vector<std::string> thinks = {"sleep=30000", "sleepfrom=2"};
    struct Case {
        std::vector<std::string> white, black;
        bool blackWrapped;  // run by a shell whose child keeps its output open
        const char* says;   // the reason of the game, or the start-up error
    };
    // The answers counted by exitafter and closeafter: "uciok", "readyok",
    // then each "bestmove".
    // clang-format off
    const Case cases[] = {
        {{"exitafter=3"}, {"sleep=30000"}, false, "White disconnects"},
        {{"closeafter=3"}, {"sleep=30000"}, false, "White disconnects"},
        {thinks, {"exitafter=3"}, false, "Black disconnects"},
        {thinks, {"closeafter=3"}, false, "Black disconnects"},
        {thinks, {"exitafter=3"}, true, "Black disconnects"},
        {thinks, {"closeafter=3"}, true, "Black disconnects"},
        {{"mute"}, {"closeafter=0", "mute"}, false, "cannot start engine 'b': it closes its output before it answers \"uci\""},
        {{"mute"}, {"exitafter=1"}, false, "cannot start engine 'b': it exits before it answers \"isready\""},
        {{"exitafter=1"}, {"mute"}, false, "cannot start engine 'w': it exits before it answers \"isready\""},
        {{"unready"}, {"closeafter=2"}, false, "cannot start engine 'b': it closes its output before its game starts"},
        {{"unready"}, {"exitafter=2"}, true, "cannot start engine 'b': it exits before its game starts"},
    };
    // clang-format on
    std::vector<std::string> words;
    std::vector<std::pair<EngineConfig, EngineConfig>> games;
    for (const Case& c : cases) {
        words.push_back(zandrel::testing::sleeperWord());
        std::string then = "exec " + fakeCmd;
        for (const std::string& a : c.black) then += " " + a;
        games.emplace_back(fake("w", c.white, "120"),
                           c.blackWrapped ? wrapped("b", words.back(), then, "120", true) : fake("b", c.black, "120"));
    }
    const std::vector<Played> played = playSideBySide(games, rules, stop);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(played[i].says, cases[i].says) << i;
        EXPECT_LT(played[i].took, 10s) << cases[i].says;
        EXPECT_TRUE(zandrel::testing::awaitProcessWithWord(words[i], 30s, false)) << i;
        EXPECT_EQ(zandrel::testing::killProcessesWithWord(words[i]), 0u) << i;
    }
}

// An engine that started a helper writing to its output every 10 ms, and
// then ends, is seen ending at once, not when its clock (60 s) runs out:
// while it is to move, and while its opponent thinks.
TEST_F(FakeGames, AnEngineThatEndsIsSeenAtOnceThoughItsHelperKeepsWriting) {
    rules.answerTimeout = 30s;
    rules.quitGrace = 100ms;
    struct Case {
        std::vector<std::string> white, black;
        const char* says;
    };
    const Case cases[] = {
        {{"chatter=10", "crash=2"}, {}, "White disconnects"},
        {{"chatter=10", "closeout=2"}, {}, "White disconnects"},
        {{"sleep=30000", "sleepfrom=2"}, {"chatter=10", "exitafter=3"}, "Black disconnects"},
    };
    std::vector<std::pair<EngineConfig, EngineConfig>> games;
    for (const Case& c : cases) games.emplace_back(fake("w", c.white, "60"), fake("b", c.black, "60"));
    const std::vector<Played> played = playSideBySide(games, rules, stop);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(played[i].says, cases[i].says) << i;
        EXPECT_LT(played[i].took, 10s) << i;
    }
}

// The processor time of the calling thread.
Clock::duration threadCpuTime() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// An engine that writes 4 MB in 52,000 lines after each move, while its
// opponent thinks: the runner reads it at a cost in proportion to its size,
// and the engine's clock (5 s for 4 moves) is charged for its answers, not
// for that reading. Read at a cost that grows with the square of its size,
// each move's lines took the runner seconds.
TEST_F(FakeGames, WhatAnEngineWritesWhileNotOnMoveCostsItsClockNothing) {
    rules.quitGrace = 100ms;  // the engine that talks is not read after the game
    const std::string scholar = "line=e2e4,e7e5,f1c4,b8c6,d1h5,g8f6,h5f7";
    const auto cpu = threadCpuTime();
    const GameResult r = playGame(fake("w", {scholar, "talk=52000"}, "5"), fake("b", {scholar, "sleep=500"}, "60"),
                                  rules, stop);
    const auto used = threadCpuTime() - cpu;
    EXPECT_EQ(r.reason, "White mates");
    EXPECT_LT(used, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(used).count() << " ms";
}

// Engines whose descriptors the runner cannot read play their games: one
// whose main thread has ended while another thread plays, and one run as
// another user while the runner lacks the right to trace it (as root in a
// container by default).
TEST_F(FakeGames, AnEngineTheRunnerCannotLookIntoPlaysItsGame) {
    rules.answerTimeout = 30s;
    struct Case {
        std::vector<std::string> white;
        bool otherUser;
    };
    // They think a while before each move: no engine is looked into while
    // it keeps writing.
    const Case cases[] = {{{"play=fool", "sleep=100", "mainexit"}, false}, {{"play=fool", "sleep=100"}, true}};
    for (const Case& c : cases) {
        EngineConfig w = fake("w", c.white);
        if (c.otherUser) {
            if (!zandrel::testing::canRunAsOtherUser()) {
                std::printf("skipped the engine of another user: only root can start one\n");
                continue;
            }
            std::vector<std::string> args = zandrel::testing::asOtherUser();
            w.launch.command = args[0];
            args.erase(args.begin());
            args.push_back(ZANDREL_FAKEUCI_PROGRAM);
            args.insert(args.end(), c.white.begin(), c.white.end());
            w.launch.args = args;
        }
        std::string says;
        std::thread([&] {
            std::optional<zandrel::testing::WithoutTraceRight> without;
            if (c.otherUser) without.emplace();
            try {
                says = playGame(w, fake("b", {"play=fool"}), rules, stop).reason;
            } catch (const std::runtime_error& e) {
                says = e.what();
            }
        }).join();
        EXPECT_EQ(says, "Black mates") << (c.otherUser ? "another user" : "main thread ended");
    }
}

// Writing to an engine that died is a failed write, not a signal that ends
// the process.
TEST_F(FakeGames, WritingToADeadEngineRaisesNoSignal) {
    EngineProcess p(LaunchSpec{ZANDREL_FAKEUCI_PROGRAM, {"crash=1"}, ""});
    ASSERT_TRUE(p.send("go", Clock::now() + 5s));
    std::string line;
    EXPECT_EQ(p.readLine(line, Clock::now() + 5s, stop), EngineProcess::Read::Closed);
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i) failed = !p.send(std::string(4096, 'x'), Clock::now() + 1s);
    EXPECT_TRUE(failed);
    p.shutdown(100ms);
}

// What the pipe holds is read without waiting, and its lines are taken
// without reading more; a line that had begun to arrive then and ends later
// is known for one that had.
TEST_F(FakeGames, ALineThatHadBegunToArriveIsKnownForOne) {
    const char* script = R"(printf 'info a\nbestmove e2e4\nbestm'; read x; printf 'ove d2d4\nbestmove c2c4\n'; read x)";
    EngineProcess p(LaunchSpec{"/bin/sh", {"-c", script}, ""});
    const std::string early = "info a\nbestmove e2e4\nbestm";
    const auto by = Clock::now() + 10s;
    for (p.catchUp(); p.received() < early.size() && Clock::now() < by; p.catchUp()) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(p.received(), early.size());
    std::string line;
    std::vector<std::string> held;
    while (p.heldLine(line)) held.push_back(line);
    EXPECT_EQ(held, (std::vector<std::string>{"info a", "bestmove e2e4"}));
    const uint64_t before = p.received();
    ASSERT_TRUE(p.send("go", Clock::now() + 5s));
    std::vector<std::pair<std::string, bool>> later;
    for (int i = 0; i < 2 && p.readLine(line, Clock::now() + 10s, stop) == EngineProcess::Read::Line; ++i)
        later.emplace_back(line, p.lineStart() < before);
    const std::vector<std::pair<std::string, bool>> expected = {{"bestmove d2d4", true}, {"bestmove c2c4", false}};
    EXPECT_EQ(later, expected);
    p.shutdown(100ms);
}

TEST_F(FakeGames, ResignsAfterLosingScoresInARow) {
    rules.resignMoves = 3;
    rules.resignScore = 500;
    const GameResult r = playGame(fake("w", {"score=-500"}), fake("b", {"score=-499"}), rules, stop);
    EXPECT_EQ(r.outcome, GameOutcome::BlackWins);
    EXPECT_EQ(r.reason, "White resigns");
    EXPECT_EQ(r.game.moves().size(), 5u);
}

// Names, arguments, options and the working directory arrive as single
// words, blanks and all.
TEST_F(FakeGames, EngineGetsItsDirectoryArgumentsAndOptions) {
    TempDir tmp;
    const std::string dir = subDir(tmp, "Current dir");
    EngineConfig e = fake("w", {"play=fool", "note=note file.txt", "run 1-2-3.txt"});
    e.launch.workDir = dir;
    e.options = {{"Skill Level", "3"}, {"Clear Hash", ""}, {"Log File", "a b.txt"}};
    const GameResult r = playGame(e, fake("b", {"play=fool"}), rules, stop);
    EXPECT_EQ(r.reason, "Black mates");
    EXPECT_EQ(fileText(dir + "/note file.txt"), "cwd " + dir +
                                                    "\narg play=fool\narg note=note file.txt\narg run 1-2-3.txt\n"
                                                    "setoption name Skill Level value 3\nsetoption name Clear Hash\n"
                                                    "setoption name Log File value a b.txt\n");
}

int64_t goValue(const std::string& go, const std::string& name) {
    std::istringstream in(go);
    for (std::string w; in >> w;) {
        if (w == name && in >> w) return std::stoll(w);
    }
    return -1;
}

// The clocks the engines are given: each side's time less what it used, its
// increment added per move, its base time again after each period of moves.
TEST_F(FakeGames, ClocksCountUsedTimeIncrementsAndPeriods) {
    TempDir tmp;
    const std::string dir = subDir(tmp, "clocks");
    const GameResult r = playGame(fake("w", {"golog=" + dir + "/w.txt", "seed=7"}, "2/10"),
                                  fake("b", {"golog=" + dir + "/b.txt", "seed=8"}, "10+2.5"), rules, stop);
    ASSERT_GE(r.game.moves().size(), 6u);
    std::istringstream w(fileText(dir + "/w.txt")), b(fileText(dir + "/b.txt"));
    std::vector<std::string> wGo, bGo;
    for (std::string l; std::getline(w, l);) wGo.push_back(l);
    for (std::string l; std::getline(b, l);) bGo.push_back(l);
    ASSERT_GE(wGo.size(), 3u);
    ASSERT_GE(bGo.size(), 2u);
    EXPECT_EQ(wGo[0], "go wtime 10000 btime 10000 binc 2500 movestogo 2");
    EXPECT_EQ(goValue(wGo[1], "movestogo"), 1);
    EXPECT_LE(goValue(wGo[1], "wtime"), 10000);
    EXPECT_EQ(goValue(wGo[2], "movestogo"), 2);
    const int64_t third = goValue(wGo[2], "wtime");
    EXPECT_TRUE(third > 15000 && third <= 20000) << wGo[2];
    const int64_t black = goValue(bGo[1], "btime");
    EXPECT_TRUE(black > 10000 && black <= 12500) << bGo[1];
    EXPECT_EQ(goValue(bGo[1], "movestogo"), -1);
}

// A relative command is found from the runner's directory, not from the
// engine's working directory.
TEST(MatchProgram, RelativeCommandIsFoundFromTheRunnersDirectory) {
    const std::string fakePath = ZANDREL_FAKEUCI_PROGRAM;
    const size_t slash = fakePath.rfind('/');
    TempDir tmp;
    const std::string engineDir = subDir(tmp, "elsewhere");
    auto p = zandrel::testing::startProgram(
        {ZANDREL_MATCHRUNNER_PROGRAM, "-each", "cmd=./" + fakePath.substr(slash + 1), "dir=" + engineDir, "tc=10",
         "arg=play=fool", "arg=note=n.txt", "-engine", "name=a", "-engine", "name=b"},
        fakePath.substr(0, slash));
    ASSERT_GT(p.pid, 0);
    const std::string out = zandrel::testing::readAll(p.out);
    const std::string err = zandrel::testing::readAll(p.err);
    EXPECT_EQ(zandrel::testing::waitExit(p.pid, 5s), 0) << err;
    ::close(p.out);
    ::close(p.err);
    EXPECT_NE(out.find("Score of a vs b: 0 - 1 - 0\n"), std::string::npos) << out;
    EXPECT_EQ(fileText(engineDir + "/n.txt").rfind("cwd " + engineDir + "\n", 0), 0u);
}

TEST_F(FakeGames, StopRequestAbortsGamesUnderWay) {
    MatchOptions o;
    o.engines = {fake("a", {"sleep=50"}), fake("b", {"sleep=50"})};
    o.games = 6;
    o.concurrency = 3;
    std::thread stopper([&] {
        std::this_thread::sleep_for(400ms);
        stop.trigger();
    });
    std::vector<std::string> lines;
    const auto start = Clock::now();
    const GameTally s = runMatch(o, rules, stop, [&](const std::string& l) {
        lines.push_back(l);
        return true;
    });
    stopper.join();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(s.played(), 0);
    // Up to three games started (a loaded machine may not have begun them
    // all), none finished.
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_EQ(l.rfind("Started game ", 0), 0u) << l;
}

// The program as the tuner runs it: the result lines arrive on its output,
// the tuner's own reader takes each apart, and the program exits at once
// after the last game.
TEST(MatchProgram, PrintsResultLinesThatTheTunerReads) {
    const std::string fakeCmd = std::string("cmd=") + ZANDREL_FAKEUCI_PROGRAM;
    auto p = zandrel::testing::startProgram({ZANDREL_MATCHRUNNER_PROGRAM, "-games", "3", "-concurrency", "2", "-both",
                                             fakeCmd, "proto=uci", "tc=20/10+0", "arg=play=fool", "-fcp",
                                             "name=first one", "-scp", "name=second one"});
    ASSERT_GT(p.pid, 0);
    std::string line;
    std::vector<std::string> scores;
    while (zandrel::testing::readLineFrom(p.out, line)) {
        if (line.rfind("Score of", 0) == 0) scores.push_back(line);
    }
    EXPECT_EQ(zandrel::testing::waitExit(p.pid, 5s), 0);
    ::close(p.out);
    ::close(p.err);
    ASSERT_EQ(scores.size(), 3u);
    int32_t played = 0;
    for (const std::string& s : scores) {
        EXPECT_EQ(s.rfind("Score of first one vs second one: ", 0), 0u) << s;
        const std::optional<zandrel::MatchScore> read = zandrel::parseScoreLine(s, "first one", "second one");
        ASSERT_TRUE(read) << s;
        EXPECT_EQ(read->d, 0) << s;
        EXPECT_EQ(read->w + read->l, ++played) << s;
    }
    // Black mates in every game, and the first engine has Black in the second.
    EXPECT_EQ(zandrel::parseScoreLine(scores.back(), "first one", "second one"), (zandrel::MatchScore{1, 2, 0}));
}

// The command line the tuner builds for a pairing with player 6, blanks in
// the directory, the names and the event: the runner plays it, the engines
// run in "Current" with the player's name as their argument, and the games
// go to the tournament's PGN file in "Games".
TEST(MatchProgram, PlaysTheTunersCommandLine) {
    TempDir tmp;
    const std::string cwd = subDir(tmp, "evolve dir");
    ASSERT_EQ(::mkdir((cwd + "/Current").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((cwd + "/Games").c_str(), 0755), 0);
    std::vector<std::string> args = zandrel::matchRunnerArgs(cwd, ZANDREL_FAKEUCI_PROGRAM,
                                                             {6, 2, "run one-1-6.txt", "run one-1-2.txt", "run one-1"});
    args.insert(args.begin(), ZANDREL_MATCHRUNNER_PROGRAM);
    auto p = zandrel::testing::startProgram(args);
    ASSERT_GT(p.pid, 0);
    const std::string out = zandrel::testing::readAll(p.out);
    const std::string err = zandrel::testing::readAll(p.err);
    EXPECT_EQ(zandrel::testing::waitExit(p.pid, 10s), 0) << err;
    ::close(p.out);
    ::close(p.err);
    std::istringstream lines(out);
    std::vector<std::optional<zandrel::MatchScore>> scores;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("Score of run one-1-6.txt vs run one-1-2.txt: ", 0) == 0)
            scores.push_back(zandrel::parseScoreLine(l, "run one-1-6.txt", "run one-1-2.txt"));
    }
    ASSERT_EQ(scores.size(), 2u) << out;
    ASSERT_TRUE(scores[1]) << out;
    EXPECT_EQ(scores[1]->w + scores[1]->l + scores[1]->d, 2);
    const std::string pgn = fileText(cwd + "/Games/run one-1.pgn");
    EXPECT_NE(pgn.find("[Event \"run one-1\"]\n[Site \"Brackmoor\"]"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[White \"run one-1-2.txt\"]\n[Black \"run one-1-6.txt\"]"), std::string::npos) << pgn;
}

// A runner in a process namespace of its own whose /proc is still that of
// the namespace it was started from, where its engines' numbers name other
// processes, plays its games.
TEST(MatchProgram, PlaysInAProcessNamespaceWithoutItsOwnProc) {
    if (zandrel::testing::runProgram("unshare --pid --fork true 2>/dev/null").status != 0)
        GTEST_SKIP() << "no process namespace can be made here";
    auto p = zandrel::testing::startProgram({"/usr/bin/unshare", "--pid", "--fork", "--", ZANDREL_MATCHRUNNER_PROGRAM,
                                             "-games", "2", "-each", std::string("cmd=") + ZANDREL_FAKEUCI_PROGRAM,
                                             "tc=60", "arg=play=fool", "-fcp", "name=a", "-scp", "name=b"});
    ASSERT_GT(p.pid, 0);
    const std::string out = zandrel::testing::readAll(p.out);
    const std::string err = zandrel::testing::readAll(p.err);
    EXPECT_EQ(zandrel::testing::waitExit(p.pid, 30s), 0) << err;
    ::close(p.out);
    ::close(p.err);
    EXPECT_NE(out.find("Score of a vs b: 1 - 1 - 0\n"), std::string::npos) << out << err;
}

// Engines that end before their handshake: no game is scored, whichever
// side fails, and the runner ends with status 1.
TEST(MatchProgram, EnginesThatFailTheHandshakeScoreNothing) {
    const std::string fakeCmd = std::string("cmd=") + ZANDREL_FAKEUCI_PROGRAM;
    struct Case {
        std::vector<std::string> engines;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {{"-fcp", "cmd=/bin/true", "name=DiesA", "-scp", "cmd=/bin/false", "name=DiesB"},
         {"cannot start engine 'DiesA'", "cannot start engine 'DiesB'"}},
        {{"-fcp", fakeCmd, "name=Fake", "-scp", "cmd=/bin/false", "name=DiesB"}, {"cannot start engine 'DiesB'"}},
        {{"-fcp", "cmd=/bin/true", "name=DiesA", "-scp", fakeCmd, "name=Fake"}, {"cannot start engine 'DiesA'"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-games", "4", "-concurrency", "2", "-each", "tc=1+0.01"};
        args.insert(args.end(), c.engines.begin(), c.engines.end());
        zandrel::testing::ChildProcess p(ZANDREL_MATCHRUNNER_PROGRAM, args);
        EXPECT_EQ(p.exitCode(), 1) << p.err();
        const std::string out = p.out(), err = p.err();
        EXPECT_EQ(out.find("Score of"), std::string::npos) << out;
        EXPECT_EQ(out.find("Finished"), std::string::npos) << out;
        for (const char* says : c.says) EXPECT_NE(err.find(says), std::string::npos) << err;
    }
}

// A "bestmove" that an engine writes while it is not on move (its answer
// once more, 30 ms later, while its opponent thinks for a second) is not its
// next move: it is dropped with a warning that names the engine, and the
// game goes on.
TEST(MatchProgram, ABestmoveWrittenBeforeItsGoIsDroppedWithAWarning) {
    const std::string fakeCmd = std::string("cmd=") + ZANDREL_FAKEUCI_PROGRAM;
    zandrel::testing::ChildProcess p(ZANDREL_MATCHRUNNER_PROGRAM,
                                     {"-games", "1", "-each", fakeCmd, "tc=60", "arg=play=fool", "-fcp", "name=Twice",
                                      "arg=again=30", "-scp", "name=Once", "arg=sleep=1000"});
    EXPECT_EQ(p.exitCode(), 0) << p.err();
    EXPECT_NE(p.out().find("Finished game 1 (Twice vs Once): 0-1 {Black mates}\n"), std::string::npos) << p.out();
    EXPECT_EQ(p.err(),
              "matchrunner: warning: engine 'Twice' wrote \"bestmove f2f3\" before it was sent \"go\": "
              "dropped\n");
}

// A termination signal ends the match, and with it whatever the engines
// started.
TEST(MatchProgram, ASignalEndsWhatTheEnginesStarted) {
    const std::string word = zandrel::testing::sleeperWord();
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    zandrel::testing::ChildProcess p(ZANDREL_MATCHRUNNER_PROGRAM,
                                     {"-each", "tc=60", "-fcp", "cmd=/bin/sh", "name=a", "arg=-c",
                                      "arg=" + zandrel::testing::startSleeper(word) + "exec " + fakeCmd + " flag=1",
                                      "-scp", "cmd=" + fakeCmd, "name=b"});
    ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(word, 30s));
    p.signal(SIGTERM);
    EXPECT_EQ(p.exitCode(), 1) << p.err();
    EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u);
    EXPECT_EQ(p.out().find("Finished"), std::string::npos) << p.out();
}

// Started with SIGHUP ignored (under nohup), the match plays on after one,
// and so do the engines, which ignore it too: one that waits for the test's
// go before it runs, sent a SIGHUP to its group while it waits, plays.
TEST(MatchProgram, AHangUpIgnoredAtTheStartStaysIgnoredWithTheEngines) {
    TempDir tmp;
    const std::string word = zandrel::testing::sleeperWord(), go = tmp / "go";
    const std::string fakeCmd = ZANDREL_FAKEUCI_PROGRAM;
    zandrel::testing::ChildProcess p(
        "/usr/bin/nohup",
        {ZANDREL_MATCHRUNNER_PROGRAM, "-games", "1", "-each", "tc=60", "-fcp", "cmd=/bin/sh", "name=a", "arg=-c",
         "arg=" + zandrel::testing::startSleeper(word) + "until [ -e '" + go + "' ]; do sleep 0.01; done; exec " +
             fakeCmd + " play=fool",
         "-scp", "cmd=" + fakeCmd, "name=b", "arg=play=fool"});
    ASSERT_TRUE(zandrel::testing::awaitProcessWithWord(word, 30s)) << p.err();
    const std::vector<pid_t> sleepers = zandrel::testing::processesWithWord(word);
    ASSERT_EQ(sleepers.size(), 1u);
    const pid_t engineGroup = ::getpgid(sleepers[0]);
    ASSERT_GT(engineGroup, 0);
    EXPECT_NE(zandrel::testing::listedSignals(engineGroup, "SigIgn") & zandrel::testing::signalBit(SIGHUP), 0u);
    p.signal(SIGHUP);
    ::kill(-engineGroup, SIGHUP);
    std::ofstream(go).close();
    EXPECT_EQ(p.exitCode(), 0) << p.err();
    EXPECT_NE(p.out().find("Finished match: 1 games"), std::string::npos) << p.out();
    EXPECT_EQ(zandrel::testing::killProcessesWithWord(word), 0u);
}

TEST(MatchProgram, RefusesUnknownOptions) {
    auto p = zandrel::testing::startProgram(
        {ZANDREL_MATCHRUNNER_PROGRAM, "-fcp", "cmd=a", "tc=1", "-scp", "cmd=b", "tc=1", "-debug"});
    ASSERT_GT(p.pid, 0);
    const std::string out = zandrel::testing::readAll(p.out);
    const std::string err = zandrel::testing::readAll(p.err);
    EXPECT_EQ(zandrel::testing::waitExit(p.pid, 5s), 2);
    ::close(p.out);
    ::close(p.err);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("matchrunner: unknown option '-debug'\nusage: matchrunner", 0), 0u) << err;
}

// Another runner's way of naming the PGN file is refused, and no file of
// that name is made.
TEST(MatchProgram, RefusesAPgnNameInAnotherRunnersForm) {
    TempDir tmp;
    for (const std::string name : {"file=games.pgn", "file="}) {
        auto p = zandrel::testing::startProgram(
            {ZANDREL_MATCHRUNNER_PROGRAM, "-engine", "cmd=a", "tc=1", "-engine", "cmd=b", "tc=1", "-pgnout", name},
            tmp.path());
        ASSERT_GT(p.pid, 0);
        const std::string out = zandrel::testing::readAll(p.out);
        const std::string err = zandrel::testing::readAll(p.err);
        EXPECT_EQ(zandrel::testing::waitExit(p.pid, 5s), 2) << name;
        ::close(p.out);
        ::close(p.err);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("matchrunner: option -pgnout takes the file name alone", 0), 0u) << err;
        EXPECT_FALSE(std::filesystem::exists(tmp / name)) << name;
    }
}

// An option that the engine did not declare in its answer to "uci" is sent
// all the same, and said once for the match, not once a game; a declared one
// matches whatever the case of its letters.
TEST(MatchProgram, AnUndeclaredOptionIsSentAndSaidOnce) {
    TempDir tmp;
    const std::string fakeCmd = std::string("cmd=") + ZANDREL_FAKEUCI_PROGRAM;
    const std::string noteA = tmp / "a.txt", noteB = tmp / "b.txt";
    zandrel::testing::ChildProcess p(
        ZANDREL_MATCHRUNNER_PROGRAM,
        {"-games", "3", "-each", fakeCmd, "tc=10", "arg=play=fool", "option.HASH=16", "option.Skill  Level=3",
         "option.Threads=2", "-engine", "name=a", "arg=option=Hash", "arg=option=Skill Level", "arg=note=" + noteA,
         "-engine", "name=b", "arg=option=Threads", "arg=note=" + noteB});
    EXPECT_EQ(p.exitCode(), 0) << p.err();
    EXPECT_NE(p.out().find("Score of a vs b: 1 - 2 - 0\n"), std::string::npos) << p.out();
    // "Skill  Level" is not the declared "Skill Level": the blanks count.
    const std::string tail = "' in its answer to \"uci\": it is sent all the same\n";
    EXPECT_EQ(p.err(), "matchrunner: warning: engine 'a' declares no option 'Skill  Level" + tail +
                           "matchrunner: warning: engine 'a' declares no option 'Threads" + tail +
                           "matchrunner: warning: engine 'b' declares no option 'HASH" + tail +
                           "matchrunner: warning: engine 'b' declares no option 'Skill  Level" + tail);
    for (const std::string& note : {noteA, noteB}) {
        const std::string text = fileText(note);
        size_t sent = 0;
        for (size_t at = 0; (at = text.find("setoption name Threads value 2\n", at)) != std::string::npos; ++at) ++sent;
        EXPECT_EQ(sent, 3u) << text;
    }
}

}  // namespace
}  // namespace zandrel::match
