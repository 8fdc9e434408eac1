// The engine in whole games: against itself at a fast clock, and behind a
// real client (Debian's polyglot, which turns UCI into the xboard protocol).
#include <gtest/gtest.h>

#include <chrono>

#include "support/EngineProcess.h"
#include "support/GameMoves.h"
#include "support/OutsideProgram.h"

using namespace zandrel::testing;

// Forty moves for each side, both played by the engine, each "go" with the
// clock of the side to move: one legal "bestmove" per "go", within the clock.
TEST(EngineGame, FortyMovesAtAFastClock) {
    TempDir tmp;
    const std::string dir = tmp.path();
    EngineProcess engine(ZANDREL_ENGINE_PROGRAM, {}, dir);
    engine.send("uci");
    ASSERT_TRUE(engine.readUntil("uciok", 10000));
    engine.send("ucinewgame");
    Game game;
    // Under 8 s the engine plans 200 ms a move and may take some 350 ms; an
    // increment near that keeps the game a game and not a race to the
    // engine's move overhead.
    int64_t clock[2] = {4000, 4000};
    const int64_t inc = 250;
    for (int ply = 0; ply < 80 && game.hasMoves(); ++ply) {
        const int side = ply % 2;
        engine.send(game.positionCommand());
        engine.send("go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
                    std::to_string(inc) + " binc " + std::to_string(inc));
        const auto start = std::chrono::steady_clock::now();
        const auto lines = engine.readUntil("bestmove ", static_cast<int>(clock[side]) + 5000);
        const int64_t used =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(lines.has_value()) << "no answer at ply " << ply;
        for (size_t i = 0; i + 1 < lines->size(); ++i) EXPECT_FALSE((*lines)[i].starts_with("bestmove")) << ply;
        const std::string move = lines->back().substr(9);
        ASSERT_TRUE(game.play(move)) << "illegal " << move << " after " << game.positionCommand();
        EXPECT_LE(used, clock[side]) << "lost on time at ply " << ply;
        clock[side] += inc - used;
    }
    EXPECT_GE(game.moves.size(), 20u);  // the game did not end at once
    engine.send("quit");
    const auto rest = engine.readRest(5000);
    for (const std::string& l : rest) EXPECT_FALSE(l.starts_with("bestmove")) << l;
    EXPECT_EQ(engine.waitExit(5000), 0);
}

// A real client: polyglot speaks UCI to the engine and xboard to us.
TEST(EngineGame, PolyglotDrivesTheEngine) {
    ZANDREL_OUTSIDE_PROGRAM(polyglot, "polyglot");
    TempDir tmp;
    const std::string dir = tmp.path();
    EngineProcess client(polyglot, {"-noini", "-ec", ZANDREL_ENGINE_PROGRAM, "-ed", dir}, dir);
    client.send("xboard");
    client.send("protover 2");
    ASSERT_TRUE(client.readUntil("feature done=1", 10000));
    client.send("new");
    client.send("level 0 0:10 0");  // ten seconds for the game
    Game game;
    for (int move = 0; move < 4; ++move) {
        const std::string mine = game.firstLegalMove();
        ASSERT_TRUE(game.play(mine));
        client.send("time 1000");  // centiseconds on the engine's clock, then on ours
        client.send("otim 1000");
        client.send("usermove " + mine);
        const auto lines = client.readUntil("move ", 20000);
        ASSERT_TRUE(lines.has_value()) << "no reply to " << mine;
        const std::string reply = lines->back().substr(5);
        ASSERT_TRUE(game.play(reply)) << "illegal " << reply << " after " << game.positionCommand();
    }
    client.send("quit");
    client.readRest(3000);
    EXPECT_TRUE(client.waitExit(5000).has_value());
}
