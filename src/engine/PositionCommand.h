// The "position" command: a new game state from the start position or a FEN
// and the moves played on it, checked in full before the engine's state
// changes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Moves/Base.h"
#include "Struct/Context.h"
#include "Uci/UCI.h"

namespace zandrel {

// A position command that cannot be played; the message says why.
struct PositionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The side to move of a position's starting point: White for the start position, else the first
// letter of the FEN's second word; "Wrong fen: " and the FEN otherwise.
Color posSpecColor(const uci::PosSpec& from);

// Whether a game move given by the GUI may be played in p under the rules of
// chess: a piece of the side to move that the move generators let go there,
// a castling whose rights, path and passed squares allow it, or en passant.
bool gameMoveLegal(const MyPos& p, Move m, Node& node);

struct GamePosition {
    MyState state;  // the positions from the first to the current one
    Color toMove = White;
};

// The state of a position command on the table and parameters of `current`,
// with a new zeroed history. Throws PositionError for a FEN that cannot be
// read or played and for the first move that is not legal; nothing is kept
// of a refused command.
GamePosition buildGamePosition(const uci::PosSpec& from, const std::vector<Move>& moves, const MyState& current,
                               const CtxMon& mon);

// The handler: refused with a warning while a search runs; a position that
// cannot be played is logged at "Error" and the old position stays.
void doPosition(const uci::Position& command, Ctx& ctx);

}  // namespace zandrel
