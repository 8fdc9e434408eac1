// One game between two UCI engines: start both, run the handshake, keep the
// clocks, ask each side for its move, judge every move with the referee, and
// end both engines when the game is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/matchrunner/EngineProcess.h"
#include "tools/matchrunner/MatchOptions.h"
#include "tools/matchrunner/Referee.h"

namespace zandrel::match {

struct GameRules {
    int32_t resignMoves = 0;  // 0: no resign adjudication
    int32_t resignScore = 0;
    // How long an engine may take to answer "uci" and "isready".
    std::chrono::milliseconds answerTimeout{15000};
    // How long an engine may take to quit after the game.
    std::chrono::milliseconds quitGrace{2000};
    // Takes each warning about an engine (a line without its end); none are
    // given without it. Called from the thread that plays the game.
    std::function<void(const std::string&)> warn;
    // Takes the warnings that each game of a match would give again (an
    // option the engine did not declare), for the taker to tell each text
    // once; none are given without it. Called from the thread that plays
    // the game.
    std::function<void(const std::string&)> warnOnce;
};

struct GameResult {
    GameOutcome outcome = GameOutcome::Ongoing;  // Ongoing: the game was aborted
    std::string reason;                          // "White mates", "Black loses on time", ...
    RefGame game;
};

// The result text of an outcome: "1-0", "0-1", "1/2-1/2" or "*".
std::string resultText(GameOutcome outcome);

// One side's clock. It is charged the time each move took as measured, not
// rounded to milliseconds, so that an overrun of any size is seen.
struct SideClock {
    Clock::duration left{};
    int32_t movesMade = 0;

    // Charges one move that took `used`: false when that was more than the
    // time left (the flag fell). Otherwise the increment is added, and the
    // base time again at the end of each period of moves.
    bool charge(Clock::duration used, const TimeControl& tc);
    // The time left in whole milliseconds, rounded down, as the engines are
    // told it.
    int64_t msLeft() const;
};

// Plays one game, white against black. Throws std::runtime_error when an
// engine cannot be started: it cannot be run, or it exits, closes its output
// or stays silent before both have answered "uci" and "isready"; such a game
// has no result. Once under way, the end of either engine, also of the one
// not to move, ends the game at once as its loss. A side's clock runs from
// its "go" to its "bestmove"; what it wrote before the "go" is read first,
// and a "bestmove" among that is no move: it is dropped, with a warning
// through rules.warn. A configured option that the engine did not declare
// in its answer to "uci" (names compared without regard to ASCII case) is
// sent all the same, with a warning through rules.warnOnce. A stop request
// aborts the game. The engines are ended before it returns, or by the
// reaper when one is given.
GameResult playGame(const EngineConfig& white, const EngineConfig& black, const GameRules& rules, StopSwitch& stop,
                    EngineReaper* reaper = nullptr);

// The "go" command of the side to move.
std::string goCommand(int64_t whiteMs, int64_t blackMs, const TimeControl& whiteTc, const TimeControl& blackTc,
                      Color toMove, int32_t movesMadeByMover);

}  // namespace zandrel::match
