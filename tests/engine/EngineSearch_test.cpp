// The engine program searching, driven as a GUI drives it: exactly one
// "bestmove" with a legal move for every "go", however the search ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/EngineProcess.h"
#include "support/GameMoves.h"

using namespace zandrel::testing;

namespace {

long countBestMoves(const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("bestmove"); });
}

// The lines of a "go" end with those of `last`.
void expectLastLines(const std::vector<std::string>& lines, const std::vector<std::string>& last,
                     const std::string& what) {
    ASSERT_GE(lines.size(), last.size()) << what;
    EXPECT_EQ(std::vector<std::string>(lines.end() - last.size(), lines.end()), last) << what;
}

// A position, a "go" for it and the last lines of its answer.
struct AnswerCase {
    const char* position;
    const char* go;
    std::vector<std::string> last;  // the answer included; none when they do not matter
};

// Each test's engine runs in a directory of its own, which holds its log.
class EngineSearch : public ::testing::Test {
protected:
    void SetUp() override {
        engine.send("isready");
        ASSERT_EQ(engine.readLine(10000), "readyok");
    }
    // The move of the next "bestmove" line and the lines before it.
    std::string nextBestMove(int timeoutMs, std::vector<std::string>* before = nullptr) {
        const auto lines = engine.readUntil("bestmove ", timeoutMs);
        if (!lines) return "(none)";
        if (before) *before = *lines;
        return lines->back().substr(9);
    }

    // Ends the engine; the number of "bestmove" lines it still wrote.
    long quitAndCountBestMoves() {
        engine.send("quit");
        const auto rest = engine.readRest(5000);
        EXPECT_EQ(engine.waitExit(5000), 0);
        return countBestMoves(rest);
    }

    // "isready" is answered with no "bestmove" before it: nothing more comes
    // for the last "go".
    void expectNoMoreAnswers(const std::string& what) {
        engine.send("isready");
        const auto more = engine.readUntil("readyok", 10000);
        ASSERT_TRUE(more.has_value()) << what;
        EXPECT_EQ(countBestMoves(*more), 0) << what;
    }

    bool logHas(const std::string& text) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".log") continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    TempDir tmp_;
    const std::string dir = tmp_.path();
    EngineProcess engine{ZANDREL_ENGINE_PROGRAM, {}, dir};
};

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A GUI's analysis panel reads a score from every info line that holds the
// word pv, wherever it stands (after "string" too), and stops reading the
// engine at one without.
void expectEveryPvLineScored(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& l : lines) {
        const std::vector<std::string> w = wordsOf(l);
        if (w.empty() || w[0] != "info" || std::find(w.begin(), w.end(), "pv") == w.end()) continue;
        EXPECT_NE(std::find(w.begin(), w.end(), "score"), w.end()) << what << ": a pv line without a score: " << l;
    }
}

}  // namespace

TEST_F(EngineSearch, GoIsAnsweredOnceWithALegalMoveAndInfoLines) {
    Game game;
    ASSERT_TRUE(game.play("e2e4") && game.play("e7e5"));
    engine.send(game.positionCommand());
    engine.send("go depth 5");
    std::vector<std::string> lines;
    const std::string best = nextBestMove(30000, &lines);
    EXPECT_TRUE(game.play(best)) << best;
    const std::regex infoLine(
        R"(info score (cp|mate) -?\d+ depth \d+ time \d+ nodes \d+( nps \d+)? pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, infoLine); }));
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "info depth 5") != lines.end());
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

TEST_F(EngineSearch, StopDuringALongSearchIsAnsweredOnce) {
    engine.send("position startpos moves d2d4");
    engine.send("go");  // no clock: searches to depth 20 unless stopped
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine.send("stop");
    Game game;
    ASSERT_TRUE(game.play("d2d4"));
    EXPECT_TRUE(game.play(nextBestMove(10000)));
    engine.send("stop");  // nothing left to stop
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

TEST_F(EngineSearch, StopRightAfterGoIsAnsweredOnce) {
    engine.send("position startpos");
    engine.send("go");
    engine.send("stop");
    Game game;
    EXPECT_TRUE(game.play(nextBestMove(10000)));
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

TEST_F(EngineSearch, GoWhileSearchingIsRefused) {
    engine.send("position startpos");
    engine.send("go");
    engine.send("go depth 1");
    engine.send("position startpos moves e2e4");  // refused too: the search goes on from the start
    engine.send("stop");
    Game game;
    EXPECT_TRUE(game.play(nextBestMove(10000)));
    EXPECT_EQ(quitAndCountBestMoves(), 0);
    EXPECT_TRUE(logHas("[Warn]: GUI sent Go while I'm working..."));
    EXPECT_TRUE(logHas("[Warn]: GUI sent Position while I'm working..."));
}

TEST_F(EngineSearch, RefusedPositionKeepsTheOldOne) {
    engine.send("position startpos moves e2e4");
    engine.send("position startpos moves e2e4 e7e5 e1e3");
    engine.send("position fen 4k3/8/8/8/8/8/8/K3K3 w - - 0 1");
    engine.send("go depth 3");
    Game game;
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_TRUE(game.play(nextBestMove(30000)));  // a move for Black after e2e4
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// A GUI may set the FEN's fields apart by any white space: the position sent
// is the one searched, not the one before it.
TEST_F(EngineSearch, FenFieldsApartByAnyWhiteSpaceAreRead) {
    const std::string fens[] = {"4k3/8/8/8/8/8/8/4K2R  w K - 0 1", "4k3/8/8/8/8/8/8/4K2R w K -  0 1",
                                "4k3/8/8/8/8/8/8/4K2R \t w  K\t-   0\t\t1"};
    for (const std::string& fen : fens) {
        engine.send("position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
        engine.send("position fen " + fen + " moves e1f1");
        engine.send("go depth 1");
        Game game("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
        ASSERT_TRUE(game.play("e1f1"));
        const std::string best = nextBestMove(30000);
        EXPECT_TRUE(game.play(best)) << fen << ": bestmove " << best;
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// The nodes of the last info line that gives them, or -1.
long long lastNodes(const std::vector<std::string>& lines) {
    long long nodes = -1;
    for (const std::string& l : lines) {
        const std::vector<std::string> w = wordsOf(l);
        const auto at = std::find(w.begin(), w.end(), "nodes");
        if (at != w.end() && at + 1 != w.end()) nodes = std::stoll(*(at + 1));
    }
    return nodes;
}

// Each "go" counts the nodes of its own search, also on the position the
// last search had, after "ucinewgame" or after a refused "position".
TEST_F(EngineSearch, EachGoCountsItsOwnNodes) {
    const std::string position = "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    for (const char* between : {"", "ucinewgame", "position fen 8/8/8 w - - 0 1"}) {
        engine.send(position);
        engine.send("go depth 7");
        std::vector<std::string> deep, shallow;
        ASSERT_NE(nextBestMove(60000, &deep), "(none)");
        const long long deepNodes = lastNodes(deep);
        ASSERT_GT(deepNodes, 1000) << between;
        if (*between) engine.send(between);
        engine.send("go depth 1");
        ASSERT_NE(nextBestMove(30000, &shallow), "(none)");
        const long long shallowNodes = lastNodes(shallow);
        EXPECT_GE(shallowNodes, 1) << between;
        EXPECT_LT(shallowNodes, deepNodes / 10) << between << ": " << shallow.back();
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// A moves clause holds only move words: two squares and an optional q, r, b
// or n, with or without white space between them. Any other word refuses
// the command, and the position before it is searched. Each case follows a
// position of its own, which the command that cannot be read must keep.
TEST_F(EngineSearch, AnUnreadableMoveWordKeepsThePosition) {
    const std::string promotionFen = "8/5P1k/8/8/8/8/8/K7 w - - 0 1";
    const struct {
        std::string before;  // the position kept
        std::string refused;
    } cases[] = {
        {"position startpos moves e2e4", "position startpos moves g1f3 zz"},
        {"position startpos moves e2e4", "position startpos moves g1f3 e2e4e"},
        {"position startpos moves e2e4", "position startpos moves g1f3 xyz"},
        {"position startpos moves e2e4", "position startpos moves g1f3 e2e9"},
        {"position startpos moves e2e4", "position startpos moves xyz"},
        {"position startpos moves e2e4", "position startpos moves E2E4"},
        {"position startpos moves e2e4", "position startpos moves g1f3 g8f6xyz"},
        {"position startpos moves e2e4", "position startpos moves g1f3 g8f6 moves b1c3"},
        {"position startpos moves e2e4", "position startpos moves g1f3 g8f6 b1"},
        // No promotion piece: not read as a queen.
        {"position fen " + promotionFen, "position fen " + promotionFen + " moves f7f8k"},
        {"position fen " + promotionFen, "position fen " + promotionFen + " moves f7f8p"},
        {"position fen " + promotionFen, "position fen " + promotionFen + " moves f7f8x"},
        {"position fen " + promotionFen, "position fen " + promotionFen + " moves f7f8Q"},
        {"position fen " + promotionFen, "position fen " + promotionFen + " moves f7f8N"},
    };
    for (const auto& c : cases) {
        const bool fromStart = c.before.starts_with("position startpos");
        Game game(fromStart ? startFen : std::string_view(promotionFen));
        if (fromStart) {
            ASSERT_TRUE(game.play("e2e4"));
        }
        engine.send(c.before);
        engine.send(c.refused);
        engine.send("go depth 1");
        const std::string best = nextBestMove(30000);
        EXPECT_TRUE(game.play(best)) << c.refused << ": bestmove " << best;
    }
    // Moves written without a gap are read; a pawn's step to the last rank
    // without a letter promotes to a queen, which leaves the king one square.
    engine.send("position startpos moves e2e4e7e5 g1f3");
    engine.send("go depth 1");
    Game game;
    ASSERT_TRUE(game.play("e2e4") && game.play("e7e5") && game.play("g1f3"));
    const std::string best = nextBestMove(30000);
    EXPECT_TRUE(game.play(best)) << best;
    engine.send("position fen " + promotionFen + " moves f7f8");
    engine.send("go depth 1");
    EXPECT_EQ(nextBestMove(30000), "h7g6");
    EXPECT_EQ(quitAndCountBestMoves(), 0);
    EXPECT_TRUE(logHas("[Input]: position startpos moves g1f3 zz"));
    EXPECT_TRUE(logHas("[Parse]: Left (line 1, column 30):"));
}

TEST_F(EngineSearch, PonderIsIgnoredAndQuitEndsASearch) {
    engine.send("position startpos");
    engine.send("go ponder wtime 1000 btime 1000");
    engine.send("stop");
    engine.send("isready");
    EXPECT_EQ(engine.readLine(5000), "readyok");  // no search started, so nothing to answer
    engine.send("go");
    engine.send("quit");
    engine.readRest(5000);
    EXPECT_EQ(engine.waitExit(5000), 0);
    EXPECT_TRUE(logHas("[Info]: Just ponder: ignored"));
}

// Positions where the search has no line of its own: en passant as the only
// move, mate and stalemate, and a mate on the fiftieth move. Each "go" gets
// exactly one "bestmove", after the lines listed. The cases run in order on
// one engine: a refused position leaves the one before it.
TEST_F(EngineSearch, EveryGoIsAnsweredWithALegalMoveOrTheNullMove) {
    const AnswerCase cases[] = {
        {"position fen 8/8/7R/k7/2pN4/2K5/1P6/3B4 w - - 0 1 moves b2b4", "go depth 4", {"bestmove c4b3"}},
        {"position fen 5r2/3p3k/2p5/1n2P3/4K3/r7/8/8 b - - 0 1 moves d7d5", "go depth 5", {"bestmove e5d6"}},
        {"position fen 8/8/4n3/3pP3/8/6b1/5k2/7K w - d6 0 1", "go depth 3", {"bestmove e5d6"}},
        // Refused: no right to take en passant; the position before is searched.
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1 moves e5d6", "go depth 3", {"bestmove e5d6"}},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
         "go depth 3",
         {"info depth 0 score mate 0 string empty pv", "bestmove 0000"}},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
         "go depth 3",
         {"info depth 0 score cp 0 string empty pv", "bestmove 0000"}},
        {"position startpos moves f2f3 e7e5 g2g4 d8h4",
         "go",
         {"info depth 0 score mate 0 string empty pv", "bestmove 0000"}},
        {"position fen 7k/8/5N2/8/3Pp3/4P3/8/K5R1 b - d3 0 1", "go depth 3", {"bestmove e4d3"}},
        {"position fen 7k/8/6K1/8/8/8/8/R7 w - - 99 80", "go depth 4", {"bestmove a1a8"}},
        // The knight that could block is pinned: a mate on the 100th half-move.
        {"position fen 5k2/4nppp/8/8/8/B7/8/1R5K w - - 99 80", "go depth 4", {"bestmove b1b8"}},
    };
    for (const auto& c : cases) {
        engine.send(c.position);
        engine.send(c.go);
        const auto lines = engine.readUntil("bestmove ", 30000);
        ASSERT_TRUE(lines.has_value()) << c.position;
        expectLastLines(*lines, c.last, c.position);
        expectEveryPvLineScored(*lines, c.position);
        expectNoMoreAnswers(c.position);
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
    EXPECT_TRUE(logHas("Illegal move e5d6 (move 1)"));
}

// En passant with the right, from the FEN's field and from the double step
// before it, is played; the engine answers for the side to move after it.
TEST_F(EngineSearch, EnPassantWithTheRightIsPlayed) {
    const struct {
        const char* fen;
        std::vector<std::string> moves;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6"}},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", {"d7d5", "e5d6"}},
        {"rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "d4e3"}},
    };
    for (const auto& c : cases) {
        Game game(c.fen);
        std::string command = std::string("position fen ") + c.fen + " moves";
        for (const std::string& m : c.moves) {
            ASSERT_TRUE(game.play(m)) << m;
            command += " " + m;
        }
        engine.send(command);
        engine.send("go depth 3");
        const std::string best = nextBestMove(30000);
        EXPECT_TRUE(game.play(best)) << c.fen << ": " << best;
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Much pawn tension: the capture search of depth 1 alone takes seconds here.
const std::vector<std::string> slowFirstDepth = {"e2e4", "c7c6", "c2c4", "d7d6", "b2b4", "h7h5", "a2a4", "g7g5", "d2d4",
                                                 "h8h7", "g2g4", "c8d7", "h2h4", "b7b5", "f2f4", "f7f5", "e1f2", "a7a5",
                                                 "f1g2", "e7e5", "d4d5", "h7h8", "c4c5", "a8a7", "g1e2"};

// Plays the moves above on game, which starts from the start position.
void playSlowMoves(Game& game) {
    for (const std::string& m : slowFirstDepth) EXPECT_TRUE(game.play(m)) << m;
}

}  // namespace

// The clock, "stop", "quit" and the end of input reach the first depth too.
// (Each bound is far above what the engine needs and far below the seconds
// that the whole first depth takes.)
TEST_F(EngineSearch, TheClockAndStopReachTheFirstDepth) {
    Game game;
    playSlowMoves(game);
    const std::string position = game.positionCommand();
    engine.send(position);
    auto sent = Clock::now();
    engine.send("go wtime 2000 btime 2000 winc 20 binc 20");
    std::string best = nextBestMove(30000);
    EXPECT_LT(msSince(sent), 2000) << "answered after its clock ran out";
    EXPECT_TRUE(game.play(best)) << best;

    Game again;
    playSlowMoves(again);
    engine.send(position);
    engine.send("go infinite");
    ASSERT_TRUE(engine.readUntil("info depth 1", 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sent = Clock::now();
    engine.send("stop");
    engine.send("isready");
    best = nextBestMove(30000);
    EXPECT_LT(msSince(sent), 1000) << "stop was not heard in the first depth";
    EXPECT_TRUE(again.play(best)) << best;
    EXPECT_EQ(engine.readLine(10000), "readyok");

    engine.send("go");
    ASSERT_TRUE(engine.readUntil("info depth 1", 10000));
    sent = Clock::now();
    EXPECT_EQ(quitAndCountBestMoves(), 1);  // the search cut by "quit" answers
    EXPECT_LT(msSince(sent), 1000) << "quit waited for the first depth";
}

TEST_F(EngineSearch, EndOfInputEndsAFirstDepthPromptly) {
    Game game;
    playSlowMoves(game);
    engine.send(game.positionCommand());
    engine.send("go");
    ASSERT_TRUE(engine.readUntil("info depth 1", 10000));
    const auto sent = Clock::now();
    engine.closeInput();
    engine.readRest(5000);
    EXPECT_EQ(engine.waitExit(5000), 0);
    EXPECT_LT(msSince(sent), 1000);
}

// A clock at 0 or below has nothing left: the engine answers after its first
// depth. The other side's clock, when it is to move, is read as it is.
TEST_F(EngineSearch, NegativeAndZeroClocksAreKept) {
    Game game;
    ASSERT_TRUE(game.play("e2e4"));
    engine.send(game.positionCommand());
    engine.send("go wtime -170671 btime 165661 winc 2000 binc 2000");
    // Black has 165 s: the search goes on past its first depth and plans a
    // move of seconds (2 s of increment and a thirtieth of the clock).
    const auto progress = engine.readUntil("info depth 4", 30000);
    ASSERT_TRUE(progress.has_value());
    EXPECT_TRUE(std::none_of(progress->begin(), progress->end(),
                             [](const std::string& l) { return l.starts_with("bestmove"); }));
    engine.send("stop");
    std::string best = nextBestMove(10000);
    EXPECT_TRUE(game.play(best)) << best;

    for (const char* go :
         {"go wtime -50 btime 60000", "go wtime 0 btime 0", "go wtime -5 btime -5 winc -10 binc -10"}) {
        Game start;
        engine.send("position startpos");
        const auto sent = Clock::now();
        engine.send(go);
        best = nextBestMove(10000);
        EXPECT_LT(msSince(sent), 1000) << go;
        EXPECT_TRUE(start.play(best)) << go << ": " << best;
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
    // The log has its own writer: read once the engine has ended.
    EXPECT_TRUE(logHas("Time = 165661"));
    EXPECT_TRUE(logHas("compTime: 7522 / "));
}

// The last pv line the GUI is sent before "bestmove" begins with the move
// played, however the search was stopped.
TEST_F(EngineSearch, TheLastPvLineBeforeTheAnswerIsThePlayedLine) {
    const char* fens[] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8",
                          "r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/R4RK1 w - - 0 12",
                          "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 4 11"};
    const int waitsMs[] = {0, 40, 120, 250, 30, 400, 90, 180, 10, 600, 60, 300};
    int round = 0;
    for (const int wait : waitsMs) {
        const char* fen = fens[round++ % 3];
        engine.send(std::string("position fen ") + fen);
        engine.send("go infinite");
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        engine.send("stop");
        std::vector<std::string> lines;
        const std::string best = nextBestMove(30000, &lines);
        Game game(fen);
        EXPECT_TRUE(game.play(best)) << best;
        const auto lastPv = std::find_if(lines.rbegin(), lines.rend(),
                                         [](const std::string& l) { return l.find(" pv ") != std::string::npos; });
        ASSERT_NE(lastPv, lines.rend()) << fen << " after " << wait << " ms";
        const std::string line = lastPv->substr(lastPv->find(" pv ") + 4);
        EXPECT_EQ(line.substr(0, line.find(' ')), best) << *lastPv << " then bestmove " << best;
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

namespace {

// What a GUI reads of one answer: every "info ... pv" line names a move, and
// the last one before "bestmove" begins with the move played.
void expectPvLinesHoldTheAnswer(const std::vector<std::string>& lines, const std::string& what) {
    ASSERT_FALSE(lines.empty()) << what;
    const std::string best = lines.back().substr(9);
    expectEveryPvLineScored(lines, what);
    std::string lastPv;
    for (const std::string& l : lines) {
        if (!l.starts_with("info ") || l.find(" string ") != std::string::npos) continue;
        const size_t pv = l.find(" pv");
        if (pv == std::string::npos) continue;
        EXPECT_TRUE(l.size() > pv + 4 && l[pv + 3] == ' ') << what << ": a pv line without a move: " << l;
        lastPv = l.size() > pv + 4 ? l.substr(pv + 4) : "";
    }
    if (best == "0000") {
        EXPECT_EQ(lastPv, "") << what;
        return;
    }
    EXPECT_EQ(lastPv.substr(0, lastPv.find(' ')), best) << what << ": the last pv line is not the move played";
}

// The depths begun: the "info depth N" lines.
long depthsBegun(const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        const std::string_view prefix = "info depth ";
        return l.starts_with(prefix) && l.size() > prefix.size() &&
               std::all_of(l.begin() + prefix.size(), l.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    });
}

// A fresh engine in dir given position and go: once it has sent the line
// `seen` (and 50 ms more), "quit" or the end of its input ends it; the
// lines it wrote after `seen`.
std::vector<std::string> linesToTheEnd(const std::string& dir, const std::string& position, const std::string& go,
                                       const std::string& seen, bool byQuit) {
    EngineProcess engine{ZANDREL_ENGINE_PROGRAM, {}, dir};
    engine.send(position);
    engine.send(go);
    EXPECT_TRUE(engine.readUntil(seen, 10000)) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (byQuit)
        engine.send("quit");
    else
        engine.closeInput();
    std::vector<std::string> rest = engine.readRest(5000);
    EXPECT_EQ(engine.waitExit(5000), 0);
    return rest;
}

}  // namespace

// An answer the search has no line of its own for (a first depth cut before
// any root move was searched to its end, en passant as the only move) is
// shown as a pv line of that move, scored by the position's static value; a
// position where the search has no move is answered with no depth begun.
TEST_F(EngineSearch, EveryPvLineHoldsAMoveAndTheLastOneTheMovePlayed) {
    Game slow;
    playSlowMoves(slow);
    const struct {
        std::string position;
        const char* go;
        long depths;  // the depths begun, when the search ends before its second
    } cases[] = {
        {slow.positionCommand(), "go wtime 300 btime 300", 1},
        {slow.positionCommand(), "go btime -5000", 1},
        {"position fen QQQQQQQK/QQQQQQQQ/8/8/8/8/qqqqqqqq/qqqqqqqk w - - 0 1", "go wtime 0 btime 0", 1},
        {"position fen 1R6/2NB4/8/k7/1Pp5/P7/8/7K b - b3 0 1", "go wtime 5000 btime 5000", 0},
        {"position fen 1R6/2NB4/8/k7/1Pp5/P7/8/7K b - b3 0 1", "go depth 6", 0},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go wtime 5000 btime 5000", 0},
        {"position startpos", "go depth 3", -1},
    };
    for (const auto& c : cases) {
        const std::string what = c.position + " / " + c.go;
        engine.send(c.position);
        const auto sent = Clock::now();
        engine.send(c.go);
        std::vector<std::string> lines;
        const std::string best = nextBestMove(30000, &lines);
        ASSERT_NE(best, "(none)") << what;
        EXPECT_LT(msSince(sent), 5000) << what;
        expectPvLinesHoldTheAnswer(lines, what);
        if (c.depths >= 0) {
            EXPECT_EQ(depthsBegun(lines), c.depths) << what;
        }
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);

    // The search of the one depth cut by "quit", or by the end of input.
    for (const bool byQuit : {true, false}) {
        std::vector<std::string> rest = linesToTheEnd(dir, slow.positionCommand(), "go depth 1", "info depth 1", byQuit);
        const auto answer = std::find_if(rest.begin(), rest.end(),
                                         [](const std::string& l) { return l.starts_with("bestmove "); });
        ASSERT_NE(answer, rest.end()) << (byQuit ? "quit" : "end of input");
        rest.erase(answer + 1, rest.end());
        Game game;
        playSlowMoves(game);
        EXPECT_TRUE(game.play(answer->substr(9))) << *answer;
        expectPvLinesHoldTheAnswer(rest, byQuit ? "quit" : "end of input");
    }
}

// A GUI replays each pv line to show it: every move of every line, the line
// repeated before "bestmove" included, is legal where it stands. Each
// position is searched by a freshly started engine, whose table holds only
// what this search stored; the lines once ended in a move that the position
// reached does not allow (a king stepping into check, a pinned man moving).
TEST(EnginePvLines, EveryMoveIsLegalInTurn) {
    const struct {
        const char* fen;
        const char* go;
    } cases[] = {
        {"5k2/8/3B4/1p1K2p1/6P1/8/3P4/8 b - - 1 42", "go depth 3"},
        {"8/8/2P4k/5q2/8/3K4/8/8 w - - 0 40", "go depth 3"},
        {"8/8/8/8/1R3k2/3p4/5p2/5K2 b - - 0 40", "go depth 6"},
        {"7R/kP2n3/8/1P6/8/8/3K4/8 b - - 0 40", "go depth 6"},
        {"3B4/5K2/8/p5B1/p4P2/8/5r2/6k1 w - - 0 40", "go depth 5"},
        {"8/8/p5k1/P1p5/6p1/pp6/8/4K3 w - - 0 40", "go depth 5"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        EngineProcess engine{ZANDREL_ENGINE_PROGRAM, {}, tmp.path()};
        engine.send(std::string("position fen ") + c.fen);
        engine.send(c.go);
        const auto lines = engine.readUntil("bestmove ", 30000);
        ASSERT_TRUE(lines.has_value()) << c.fen;
        int pvLines = 0;
        for (const std::string& l : *lines) {
            const size_t pv = l.find(" pv ");
            if (!l.starts_with("info ") || l.starts_with("info string ") || pv == std::string::npos) continue;
            ++pvLines;
            Game game(c.fen);
            std::istringstream moves(l.substr(pv + 4));
            for (std::string m; moves >> m;) EXPECT_TRUE(game.play(m)) << c.fen << ": " << m << " in " << l;
        }
        EXPECT_GT(pvLines, 0) << c.fen;
        Game game(c.fen);
        EXPECT_TRUE(game.play(lines->back().substr(9))) << c.fen << ": " << lines->back();
        engine.send("quit");
        engine.readRest(5000);
        EXPECT_EQ(engine.waitExit(5000), 0);
    }
}

// "stop" holds the next command only until the search has answered: a "go"
// sent on that answer keeps a 50 ms clock. The best of five rounds counts, so
// that a busy machine's delays do not; a "stop" that held the reader for its
// whole 100 ms would make every round last longer than the clock.
TEST_F(EngineSearch, AGoSentOnTheAnswerToStopIsHeardAtOnce) {
    long fastest = 1000000;
    for (int round = 0; round < 5; ++round) {
        engine.send("position startpos moves e2e4");
        engine.send("go infinite");
        ASSERT_TRUE(engine.readUntil("info depth 3", 10000));
        engine.send("stop");
        ASSERT_NE(nextBestMove(10000), "(none)");
        engine.send("position startpos moves e2e4 e7e5");
        const auto sent = Clock::now();
        engine.send("go wtime 50 btime 50");
        const std::string best = nextBestMove(10000);
        fastest = std::min(fastest, msSince(sent));
        Game game;
        EXPECT_TRUE(game.play("e2e4") && game.play("e7e5") && game.play(best)) << best;
    }
    EXPECT_LT(fastest, 50);
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// The evolution build searches with a tuned parameter file kept as written.
TEST(EvolutionBuild, SearchesWithATunedFile) {
    TempDir tmp;
    const std::string dir = tmp.path();
    std::ofstream(dir + "/tuned.txt") << "bishopPair = 10\nmaterialDiff = 1\n";
    EngineProcess engine(ZANDREL_EVO_PROGRAM, {"tuned.txt"}, dir);
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok", 10000));
    engine.send("position startpos moves e2e4");
    engine.send("go depth 4");
    const auto lines = engine.readUntil("bestmove ", 30000);
    ASSERT_TRUE(lines.has_value());
    Game game;
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_TRUE(game.play(lines->back().substr(9))) << lines->back();
    engine.send("quit");
    engine.readRest(5000);
    EXPECT_EQ(engine.waitExit(5000), 0);
}

namespace {

// The lines within ms milliseconds.
std::vector<std::string> linesWithin(EngineProcess& engine, int ms) { return engine.readRest(ms); }

const std::string middlegame = "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
const std::string mateInOne = "position fen r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

// Whether move is legal after a "position" command ("startpos" or "fen",
// then its moves).
bool legalAfter(const std::string& position, const std::string& move) {
    std::string rest = position.substr(std::string("position ").size());
    const size_t movesAt = rest.find(" moves ");
    const std::string moves = movesAt == std::string::npos ? "" : rest.substr(movesAt + 7);
    rest = rest.substr(0, movesAt);
    Game game(rest == "startpos" ? startFen : std::string_view(rest).substr(4));
    std::istringstream in(moves);
    for (std::string m; in >> m;) EXPECT_TRUE(game.play(m)) << position;
    return game.play(move);
}

}  // namespace

// "go movetime M" answers within M ms of the "go" (here with 300 ms to
// spare for a busy machine), using much of them; beside a clock the
// smaller limit holds; a move time of 0 or less answers after the first
// depth.
TEST_F(EngineSearch, GoMoveTimeIsAnsweredWithinTheTime) {
    Game slow;
    playSlowMoves(slow);
    const struct {
        std::string position;
        const char* go;
        long limitMs;  // what the answer may take at most, before the margin
        long leastMs;  // what it takes at least
    } cases[] = {
        {"position startpos", "go movetime 300", 300, 150},
        {middlegame, "go movetime 300", 300, 150},
        {mateInOne, "go movetime 300", 300, 150},
        {slow.positionCommand(), "go movetime 300", 300, 0},  // cut in its first depth
        {middlegame, "go wtime 600000 btime 600000 movetime 300", 300, 150},
        {middlegame, "go wtime 1000 btime 1000 movetime 5000", 500, 0},  // the clock's half
        {middlegame, "go movetime 0", 0, 0},
        {mateInOne, "go movetime -100", 0, 0},
        {middlegame, "go movetime +300", 300, 150},
    };
    constexpr long margin = 300;
    for (const auto& c : cases) {
        const std::string what = c.position + " / " + c.go;
        engine.send(c.position);
        const auto sent = Clock::now();
        engine.send(c.go);
        std::vector<std::string> lines;
        const std::string best = nextBestMove(static_cast<int>(c.limitMs + 10000), &lines);
        const long took = msSince(sent);
        ASSERT_NE(best, "(none)") << what;
        EXPECT_LT(took, c.limitMs + margin) << what;
        EXPECT_GE(took, c.leastMs) << what;
        EXPECT_TRUE(legalAfter(c.position, best)) << what << ": " << best;
        if (c.position == mateInOne) {
            EXPECT_EQ(best, "f3f7") << what;
        }
        if (c.limitMs <= 0) {
            EXPECT_EQ(depthsBegun(lines), 1) << what;
        }
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// "go nodes N" ends once the reported count reaches N: the last count the
// GUI is sent is N or past it by at most N/100 + 64, in the opening, the
// middlegame, an endgame, a mate in one and a first depth of many nodes. A
// depth limit beside it still holds; a limit below what the first depth needs
// cuts that depth and is answered with a legal move all the same.
TEST_F(EngineSearch, GoNodesEndsAtTheCount) {
    Game slow;
    playSlowMoves(slow);
    const std::string endgame = "position fen 8/2k5/3p4/p2P1p2/P2P1P2/8/8/4K3 w - - 0 1";
    const std::string positions[] = {"position startpos", middlegame, endgame, mateInOne, slow.positionCommand()};
    struct Case {
        std::string position;
        std::string go;
        long long least, most;  // the last reported nodes
        long depths;            // the depths begun, when it matters
    };
    std::vector<Case> cases;
    for (const std::string& position : positions)
        for (const long long n : {1000, 5000, 20000})
            cases.push_back({position, "go nodes " + std::to_string(n), n, n + n / 100 + 64,
                             position == slow.positionCommand() ? 1 : 0});
    cases.push_back({middlegame, "go nodes 20000 depth 2", 1, 19999, 2});
    cases.push_back({middlegame, "go nodes 0", 0, 64, 1});
    cases.push_back({middlegame, "go nodes 1", 1, 65, 1});
    // Pinned pieces everywhere: most moves tried are illegal, which the
    // reported count holds too. One after the other, as a tester sends them.
    const std::string pinned = "position fen b1k1r3/7b/8/3RBR2/r2BKB1r/3RBR2/P7/1b2r2b w - - 0 1";
    for (const long long n : {337, 344, 351, 2000})
        cases.push_back({pinned, "go nodes " + std::to_string(n), n, n + n / 100 + 64, 0});
    for (const auto& c : cases) {
        const std::string what = c.position + " / " + c.go;
        engine.send(c.position);
        engine.send(c.go);
        std::vector<std::string> lines;
        const std::string best = nextBestMove(10000, &lines);
        ASSERT_NE(best, "(none)") << what;
        EXPECT_TRUE(legalAfter(c.position, best)) << what << ": " << best;
        const long long nodes = lastNodes(lines);
        EXPECT_GE(nodes, c.least) << what;
        EXPECT_LE(nodes, c.most) << what;
        if (c.depths) {
            EXPECT_EQ(depthsBegun(lines), c.depths) << what;
        }
        expectPvLinesHoldTheAnswer(lines, what);
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// The numbers of "go" as GUIs write them: one past its field's range is the
// largest (or smallest) value the field takes, not the value wrapped to 32
// bits (a node count past 64 bits would wrap to 0, a depth of 2^32 + 2 to 2);
// a leading "+" is read; a depth below 0 answers after the first depth.
TEST_F(EngineSearch, GoNumbersPastTheirRangeSaturateAndTakeASign) {
    const struct {
        const char* go;
        long depths;      // the depths begun, when it matters
        long long least;  // the last reported nodes at least
    } cases[] = {
        {"go nodes 18446744073709551616 depth 3", 3, 1},
        {"go nodes 99999999999999999999999999 depth 2", 2, 1},
        {"go depth 4294967298 nodes 20000", 0, 20000},
        {"go nodes +20000", 0, 20000},
        {"go depth +2", 2, 1},
        {"go depth -1", 1, 0},
        {"go depth -99999999999", 1, 0},
        {"go depth 1 depth 3", 1, 0},  // the first one holds
    };
    for (const auto& c : cases) {
        const std::string what = middlegame + " / " + c.go;
        engine.send(middlegame);
        engine.send(c.go);
        std::vector<std::string> lines;
        const std::string best = nextBestMove(30000, &lines);
        ASSERT_NE(best, "(none)") << what;
        EXPECT_TRUE(legalAfter(middlegame, best)) << what << ": " << best;
        EXPECT_GE(lastNodes(lines), c.least) << what;
        if (c.depths) {
            EXPECT_EQ(depthsBegun(lines), c.depths) << what;
        } else {
            EXPECT_GT(depthsBegun(lines), 2) << what;
        }
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// In a "go" line, text that is no option (an unknown word, the rest of a
// value that does not read, a word after "searchmoves" that is no move) is
// skipped and logged as a parse error, and the options after it hold. A line
// whose first word only begins with "go" is no command: no search, no reply.
TEST_F(EngineSearch, GoSkipsWordsThatAreNoOptionAndReadsOn) {
    const struct {
        const char* go;
        long long leastNodes, mostNodes;  // the last reported nodes
        long depths;                      // the depths begun, when it matters
    } cases[] = {
        {"go foo nodes 1000", 1000, 1074, 0},
        {"go depth 3 foo nodes 100", 100, 165, 0},
        {"go movetime 300.5 nodes 1000", 1000, 1074, 0},
        {"go searchmoves e2e4 depth 3", 1, 1000000, 3},
        {"go movetime 5000x nodes 2000", 2000, 2084, 0},
    };
    for (const auto& c : cases) {
        engine.send(middlegame);
        engine.send(c.go);
        std::vector<std::string> lines;
        const std::string best = nextBestMove(20000, &lines);
        ASSERT_NE(best, "(none)") << c.go;
        EXPECT_TRUE(legalAfter(middlegame, best)) << c.go << ": " << best;
        const long long nodes = lastNodes(lines);
        EXPECT_GE(nodes, c.leastNodes) << c.go;
        EXPECT_LE(nodes, c.mostNodes) << c.go;
        if (c.depths) {
            EXPECT_EQ(depthsBegun(lines), c.depths) << c.go;
        }
    }
    for (const char* line : {"gonzo", "goat nodes 100", "go-nodes 100"}) {
        engine.send(line);
        engine.send("isready");
        const auto ready = engine.readUntil("readyok", 10000);
        ASSERT_TRUE(ready.has_value()) << line;
        EXPECT_EQ(ready->size(), 1u) << line << ": " << ready->front();
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
    EXPECT_TRUE(logHas("[Input]: go foo nodes 1000"));
    EXPECT_TRUE(logHas("[Parse]: Left (line 1, column 4):"));
    EXPECT_TRUE(logHas("[Input]: gonzo"));
}

// Under "go infinite" a search that ends by itself (a mate found, no move to
// search, a depth limit) holds its answer: no "bestmove" for 2 s, "isready"
// answered meanwhile, then "stop" gives exactly one, at once.
TEST_F(EngineSearch, GoInfiniteWaitsForStop) {
    const AnswerCase cases[] = {
        {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go infinite", {"bestmove a1a8"}},
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", "go infinite", {"bestmove 0000"}},
        {"position fen 7k/8/5N2/8/3Pp3/4P3/8/K5R1 b - d3 0 1", "go infinite", {"bestmove e4d3"}},
        {"position startpos", "go infinite depth 2", {}},
    };
    for (const auto& c : cases) {
        engine.send(c.position);
        engine.send(c.go);
        std::vector<std::string> before = linesWithin(engine, 2000);
        engine.send("isready");
        const auto ready = engine.readUntil("readyok", 5000);
        ASSERT_TRUE(ready.has_value()) << c.position;
        before.insert(before.end(), ready->begin(), ready->end());
        EXPECT_EQ(countBestMoves(before), 0) << c.position << " / " << c.go;
        const auto sent = Clock::now();
        engine.send("stop");
        std::vector<std::string> answer;
        const std::string best = nextBestMove(5000, &answer);
        EXPECT_LT(msSince(sent), 1000) << c.position;
        ASSERT_NE(best, "(none)") << c.position;
        expectLastLines(answer, c.last, c.position);
        engine.send("stop");
        expectNoMoreAnswers(c.position);
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// Under "go infinite" a position where the search has no move of its own
// (mated, stalemated, or en passant its only move) has its score sent at
// once, before "stop", with no depth begun: a GUI's analysis stepping to it
// shows its score, not the last position's. Only "bestmove" waits for
// "stop", and it comes alone.
TEST_F(EngineSearch, APositionWithoutAMoveToSearchIsScoredAtOnceUnderGoInfinite) {
    const struct {
        const char* position;
        std::string scored;  // the start of the scored line
        std::string pv;      // its end
        const char* best;
    } cases[] = {
        {"position startpos moves f2f3 e7e5 g2g4 d8h4", "info depth 0 score mate 0 string empty pv", "", "0000"},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0 string empty pv", "", "0000"},
        {"position fen 7k/8/5N2/8/3Pp3/4P3/8/K5R1 b - d3 0 1", "info score cp ", " pv e4d3", "e4d3"},
    };
    for (const auto& c : cases) {
        // A position with moves first: its score is what the GUI would keep.
        engine.send("position startpos");
        engine.send("go depth 3");
        ASSERT_NE(nextBestMove(30000), "(none)");
        engine.send(c.position);
        engine.send("go infinite");
        std::vector<std::string> before;
        const auto scoredAt = [&] {
            return std::find_if(before.begin(), before.end(),
                                [](const std::string& l) { return l.find(" score ") != std::string::npos; });
        };
        while (scoredAt() == before.end()) {
            std::optional<std::string> line = engine.readLine(10000);
            ASSERT_TRUE(line.has_value()) << c.position << ": no scored line before stop";
            before.push_back(*line);
        }
        const std::string scored = *scoredAt();
        EXPECT_TRUE(scored.starts_with(c.scored) && scored.ends_with(c.pv)) << c.position << ": " << scored;
        EXPECT_EQ(depthsBegun(before), 0) << c.position;
        std::vector<std::string> held = linesWithin(engine, 300);
        engine.send("isready");
        const auto ready = engine.readUntil("readyok", 5000);
        ASSERT_TRUE(ready.has_value()) << c.position;
        held.insert(held.end(), ready->begin(), ready->end());
        EXPECT_EQ(countBestMoves(before) + countBestMoves(held), 0) << c.position;
        engine.send("stop");
        std::vector<std::string> answer;
        EXPECT_EQ(nextBestMove(5000, &answer), c.best) << c.position;
        EXPECT_EQ(answer.size(), 1u) << c.position << ": " << answer.front();
        expectNoMoreAnswers(c.position);
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);
}

// While an infinite search holds its answer it counts as running: a second
// "go" and a "position" are refused; "stop" racing the search's own end and
// "quit" both give exactly one answer.
TEST_F(EngineSearch, AHeldAnswerIsGivenOnce) {
    engine.send("position startpos moves f2f3 e7e5 g2g4 d8h4");
    engine.send("go infinite");
    engine.send("go depth 1");
    engine.send("position startpos");
    engine.send("ucinewgame");
    std::vector<std::string> early = linesWithin(engine, 500);
    engine.send("isready");
    auto lines = engine.readUntil("readyok", 5000);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(countBestMoves(early) + countBestMoves(*lines), 0);
    engine.send("stop");
    EXPECT_EQ(nextBestMove(5000), "0000");  // the mated position, not the start

    // "stop" sent as the search ends by itself.
    for (const int waitMs : {0, 1, 2, 3, 5, 8, 12}) {
        engine.send("position startpos moves e2e4");
        engine.send("go infinite depth 3");
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        engine.send("stop");
        engine.send("isready");
        lines = engine.readUntil("readyok", 5000);
        ASSERT_TRUE(lines.has_value()) << waitMs;
        EXPECT_EQ(countBestMoves(*lines), 1) << waitMs;
    }
    EXPECT_EQ(quitAndCountBestMoves(), 0);

    for (const bool byQuit : {true, false}) {
        const std::vector<std::string> rest =
            linesToTheEnd(dir, "position startpos", "go infinite depth 2", "info depth 2", byQuit);
        EXPECT_EQ(countBestMoves(rest), 1) << (byQuit ? "quit" : "end of input");
    }
}
