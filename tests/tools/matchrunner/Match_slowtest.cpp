// Real games against Debian's engines, with the PGN replayed by the referee
// and by pgn-extract; many short games without a process or descriptor left
// behind; and the program ending its engines when its reader goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/OutsideProgram.h"
#include "tools/matchrunner/Match.h"

namespace zandrel::match {
namespace {

using namespace std::chrono_literals;
using namespace zandrel::testing;

struct PgnGame {
    std::map<std::string, std::string> tags;
    std::vector<std::string> sans;
    std::string comment, result;
};

// A plain reader of the PGN the runner writes: tags, then move numbers,
// moves, one comment and the result.
std::vector<PgnGame> readPgn(const std::string& path) {
    std::ifstream in(path);
    std::vector<PgnGame> games;
    std::string line;
    bool inMoves = false;
    while (std::getline(in, line)) {
        const size_t blank = line.find(" \"");
        if (line.starts_with("[") && line.ends_with("\"]") && blank != std::string::npos) {
            if (inMoves || games.empty()) games.emplace_back();
            inMoves = false;
            games.back().tags[line.substr(1, blank - 1)] = line.substr(blank + 2, line.size() - blank - 4);
            continue;
        }
        if (line.empty() || games.empty()) continue;
        inMoves = true;
        PgnGame& g = games.back();
        std::string rest = line;
        if (const size_t open = rest.find('{'); open != std::string::npos) {
            const size_t close = rest.find('}', open);
            g.comment = rest.substr(open + 1, close - open - 1);
            rest.erase(open, close - open + 1);
        }
        std::istringstream words(rest);
        for (std::string w; words >> w;) {
            if (w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*") {
                g.result = w;
            } else if (w.back() != '.') {
                g.sans.push_back(w);
            }
        }
    }
    return games;
}

// Replays a game through the referee: every move must be legal and written
// as the referee writes it, and a mate or a rule's draw must be on the board.
void replay(const PgnGame& g) {
    RefGame game;
    for (const std::string& san : g.sans) {
        std::optional<RefMove> found;
        for (const RefMove& m : legalMoves(game.board())) {
            if (sanText(game.board(), m) == san) found = m;
        }
        ASSERT_TRUE(found) << "not a legal move: " << san << " in " << fenOf(game.board());
        game.play(*found);
    }
    EXPECT_EQ(g.tags.at("Result"), g.result);
    EXPECT_EQ(g.tags.at("PlyCount"), std::to_string(g.sans.size()));
    const Verdict v = game.verdict();
    if (v.outcome != GameOutcome::Ongoing) {
        EXPECT_EQ(v.reason, g.comment);
        EXPECT_EQ(resultText(v.outcome), g.result);
    } else {
        EXPECT_TRUE(g.comment.ends_with("on time") || g.comment.ends_with("resigns")) << g.comment;
    }
}

// pgn-extract reads the file without a complaint. Called last in a test, so
// that a missing pgn-extract skips (or fails) it after its own checks.
void expectPgnExtractAccepts(const std::string& pgn) {
    ZANDREL_OUTSIDE_PROGRAM(pgnExtract, "pgn-extract");
    auto check = startProgram({pgnExtract, "-s", "-o", "/dev/null", pgn});
    const std::string out = readAll(check.out) + readAll(check.err);
    EXPECT_EQ(waitExit(check.pid, 20s), 0);
    ::close(check.out);
    ::close(check.err);
    EXPECT_EQ(out, "");
}

TEST(MatchRealEngines, StockfishAndGlaurungPlayLegalGames) {
    ZANDREL_OUTSIDE_PROGRAM(stockfish, "stockfish");
    ZANDREL_OUTSIDE_PROGRAM(glaurung, "glaurung");
    TempDir tmp;
    const std::string pgn = tmp / "real games.pgn";
    // clang-format off
    auto p = startProgram({ZANDREL_MATCHRUNNER_PROGRAM, "-games", "2", "-concurrency", "2", "-event", "real test",
                           "-site", "ci box", "-resign", "6", "1500", "-each", "proto=uci", "tc=3+0.03",
                           "-fcp", "cmd=" + stockfish, "name=Stockfish limited",
                           "option.UCI_LimitStrength=true", "option.UCI_Elo=1350", "option.Threads=1",
                           "-scp", "cmd=" + glaurung, "option.Threads=1", "-pgnout", pgn});
    // clang-format on
    ASSERT_GT(p.pid, 0);
    std::string line;
    std::vector<std::string> scores;
    while (readLineFrom(p.out, line)) {
        if (line.rfind("Score of", 0) == 0) scores.push_back(line);
    }
    EXPECT_EQ(waitExit(p.pid, 60s), 0) << readAll(p.err);
    ::close(p.out);
    ::close(p.err);
    ASSERT_EQ(scores.size(), 2u);
    const std::string head = "Score of Stockfish limited vs glaurung: ";
    ASSERT_EQ(scores[1].rfind(head, 0), 0u) << scores[1];
    int w = -1, l = -1, d = -1;
    char tail = 0;
    ASSERT_EQ(std::sscanf(scores[1].c_str() + head.size(), "%d - %d - %d%c", &w, &l, &d, &tail), 3) << scores[1];
    EXPECT_EQ(w + l + d, 2);

    const std::vector<PgnGame> games = readPgn(pgn);
    ASSERT_EQ(games.size(), 2u);
    for (const PgnGame& g : games) {
        EXPECT_EQ(g.tags.at("Event"), "real test");
        EXPECT_EQ(g.tags.at("Site"), "ci box");
        EXPECT_GT(g.sans.size(), 0u);
        replay(g);
    }
    expectPgnExtractAccepts(pgn);
}

// A match of two fake engines "one" and "two" that play as `how` says.
MatchOptions fakeMatch(const char* how) {
    MatchOptions o;
    for (const char* name : {"one", "two"}) {
        EngineConfig e;
        e.name = name;
        e.launch.command = ZANDREL_FAKEUCI_PROGRAM;
        e.launch.args = {how};
        e.tc = *parseTimeControl("60");
        o.engines.push_back(e);
    }
    return o;
}

// Random play reaches what engines seldom play: under-promotions, en passant
// and the draws by rule.
TEST(MatchRandomGames, WriteLegalPgn) {
    TempDir tmp;
    const std::string pgn = tmp / "random.pgn";
    MatchOptions o = fakeMatch("seed=pid");
    o.games = 40;
    o.concurrency = 4;
    o.pgnOut = pgn;
    StopSwitch stop;
    runMatch(o, GameRules{}, stop, [](const std::string&) { return true; });
    const std::vector<PgnGame> games = readPgn(pgn);
    ASSERT_EQ(games.size(), 40u);
    std::string all;
    for (const PgnGame& g : games) {
        replay(g);
        for (const std::string& san : g.sans) all += san + " ";
    }
    for (const char* seen : {"=N", "=B", "=R", "=Q", "#"}) {
        EXPECT_NE(all.find(seen), std::string::npos) << seen << " in " << all;
    }
    expectPgnExtractAccepts(pgn);
}

// Many short games, several at a time: every engine reaped, every pipe closed.
TEST(MatchManyGames, LeaveNoProcessOrDescriptor) {
    StopSwitch stop;
    const int descriptors = openDescriptorCount();
    MatchOptions o = fakeMatch("play=fool");
    o.games = 200;
    o.concurrency = 8;
    int32_t lines = 0;
    const GameTally s = runMatch(o, GameRules{}, stop, [&](const std::string& l) {
        lines += l.rfind("Score of", 0) == 0;
        return true;
    });
    EXPECT_EQ(s.wins, 100);
    EXPECT_EQ(s.losses, 100);
    EXPECT_EQ(lines, 200);
    EXPECT_TRUE(childrenOf(::getpid()).empty());
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

// The runner's engines, orphaned or not, end with it: this test process
// adopts any that outlive the runner, and none may.
class RunnerEnds : public ::testing::Test {
protected:
    void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    void TearDown() override {
        std::this_thread::sleep_for(100ms);
        const std::vector<pid_t> left = childrenOf(::getpid());
        EXPECT_TRUE(left.empty()) << left.size() << " processes outlived the runner";
        for (pid_t pid : left) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The engines play without the leak check that a sanitizer's build
    // makes at a program's exit: the helper process it starts is the
    // engine's child, and when the runner ends the engine's group while the
    // check works the helper, no engine's to reap, is left to this test.
    Started startSlowMatch() {
        const std::string fakeArg = std::string("arg=") + ZANDREL_FAKEUCI_PROGRAM;
        return startProgram({ZANDREL_MATCHRUNNER_PROGRAM, "-games", "4", "-concurrency", "2", "-each",
                             "cmd=/usr/bin/env", "arg=ASAN_OPTIONS=detect_leaks=0", fakeArg, "tc=600", "arg=sleep=100",
                             "-engine", "name=a", "-engine", "name=b"});
    }
};

TEST_F(RunnerEnds, WhenItsOutputIsGone) {
    Started p = startSlowMatch();
    std::string line;
    ASSERT_TRUE(readLineFrom(p.out, line));
    EXPECT_EQ(line.rfind("Started game", 0), 0u);
    std::this_thread::sleep_for(300ms);
    ::close(p.out);
    EXPECT_NE(waitExit(p.pid, 10s), -1);
    ::close(p.err);
}

TEST_F(RunnerEnds, OnATerminationRequest) {
    Started p = startSlowMatch();
    std::string line;
    ASSERT_TRUE(readLineFrom(p.out, line));
    std::this_thread::sleep_for(300ms);
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(waitExit(p.pid, 10s), 1);
    ::close(p.out);
    ::close(p.err);
}

}  // namespace
}  // namespace zandrel::match
