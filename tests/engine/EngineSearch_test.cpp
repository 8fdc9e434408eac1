// The engine program searching, driven as a GUI drives it: exactly one
// "bestmove" with a legal move for every "go", however the search ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/EngineProcess.h"
#include "support/GameMoves.h"

using namespace zandrel::testing;

namespace {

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
        return std::count_if(rest.begin(), rest.end(), [](const std::string& l) { return l.starts_with("bestmove"); });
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

TEST_F(EngineSearch, PonderIsIgnoredAndQuitEndsASearch) {
    engine.send("position startpos");
    engine.send("go ponder wtime 1000 btime 1000");
    engine.send("isready");
    EXPECT_EQ(engine.readLine(5000), "readyok");  // no search started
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
    const struct {
        const char* position;
        const char* go;
        std::vector<std::string> last;  // the last lines before the answer, the answer included
    } cases[] = {
        {"position fen 8/8/7R/k7/2pN4/2K5/1P6/3B4 w - - 0 1 moves b2b4", "go depth 4", {"bestmove c4b3"}},
        {"position fen 5r2/3p3k/2p5/1n2P3/4K3/r7/8/8 b - - 0 1 moves d7d5", "go depth 5", {"bestmove e5d6"}},
        {"position fen 8/8/4n3/3pP3/8/6b1/5k2/7K w - d6 0 1", "go depth 3", {"bestmove e5d6"}},
        // Refused: no right to take en passant; the position before is searched.
        {"position fen 4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1 moves e5d6", "go depth 3", {"bestmove e5d6"}},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", {"info string empty pv", "bestmove 0000"}},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", {"info string empty pv", "bestmove 0000"}},
        {"position fen 7k/8/6K1/8/8/8/8/R7 w - - 99 80", "go depth 4", {"bestmove a1a8"}},
    };
    for (const auto& c : cases) {
        engine.send(c.position);
        engine.send(c.go);
        const auto lines = engine.readUntil("bestmove ", 30000);
        ASSERT_TRUE(lines.has_value()) << c.position;
        ASSERT_GE(lines->size(), c.last.size());
        EXPECT_EQ(std::vector<std::string>(lines->end() - c.last.size(), lines->end()), c.last) << c.position;
        // Nothing more for this "go".
        engine.send("isready");
        const auto more = engine.readUntil("readyok", 10000);
        ASSERT_TRUE(more.has_value());
        EXPECT_TRUE(
            std::none_of(more->begin(), more->end(), [](const std::string& l) { return l.starts_with("bestmove"); }));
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
