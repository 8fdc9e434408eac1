// The "position" command: a new game state from the start position or a FEN
// and the moves played on it, checked in full before the engine's state
// changes.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The en-passant square of a FEN's fourth field for its completed position
// p: a square behind a pawn of the side that has just moved, which stands in
// front of it and could have come from two squares back (that square and the
// one passed over are empty). None for "-", for any other text and for a
// square that the board does not allow.
std::optional<Square> fenEnPassant(std::string_view fen, const MyPos& p);

// The square that game move m passes over when it is a pawn's double step
// in p, on which the other side may then capture en passant; none for any
// other move.
std::optional<Square> enPassantAfter(const MyPos& p, Move m);

// Whether a game move given by the GUI may be played in p under the rules of
// chess: a piece of the side to move that the move generators let go there,
// a castling whose rights, path and passed squares allow it, or en passant
// onto the square of the right `enPassant`.
bool gameMoveLegal(const MyPos& p, Move m, Node& node, std::optional<Square> enPassant);

// Plays game move m on the node's state when the rules of chess allow it in
// p, the node's current position: true, with `enPassant` now the right of
// the new position. False, with nothing changed, when they do not (the
// mover's king left attacked included).
bool playGameMove(const MyPos& p, Move m, Node& node, std::optional<Square>& enPassant);

// A move of those the search lists (every legal move but en passant) in the
// state's current position; none when it has none or the state holds no
// position.
std::optional<Move> anyListedMove(const MyState& state, const CtxMon& mon);

// A move that the rules of chess allow the side to move in the state's
// current position, en passant onto `enPassant` included; none when it has
// none (mate, stalemate) or the state holds no position.
std::optional<Move> anyLegalGameMove(const MyState& state, std::optional<Square> enPassant, const CtxMon& mon);

struct GamePosition {
    MyState state;  // the positions from the first to the current one
    Color toMove = White;
    std::optional<Square> enPassant;  // the right of the current position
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
