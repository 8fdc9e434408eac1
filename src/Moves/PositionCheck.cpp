/*
 * Tests a position's king counts, king distance, pawn ranks and check status in turn, returning
 * the first failure's text, so later tests can rely on earlier ones.
 */
#include "Moves/PositionCheck.h"

#include <bit>

#include "Moves/Board.h"
#include "Moves/Moves.h"

namespace zandrel {

std::string playabilityError(const MyPos& pos) {
    const Bitboard whiteKing = pos.kings & pos.white;
    const Bitboard blackKing = pos.kings & pos.basicPos.bpblack;
    const int whiteKings = std::popcount(whiteKing), blackKings = std::popcount(blackKing);
    if (whiteKings != 1) return "White has " + std::to_string(whiteKings) + " kings";
    if (blackKings != 1) return "Black has " + std::to_string(blackKings) + " kings";
    // The counts above guarantee one bit here; an empty king set would give index 64, past the
    // table's end.
    if (kingAttacks[std::countr_zero(whiteKing)] & blackKing) return "the kings stand on adjacent squares";
    if (pos.pawns & lastRanks) return "a pawn stands on the first or last rank";
    const Color waiting = otherColor(colorToMove(pos));
    const Bitboard waitingKing = waiting == White ? whiteKing : blackKing;
    // The attacker is the side to move, which could otherwise capture this king at once.
    if (waitingKing & attacksOf(pos, otherColor(waiting))) return "the side not to move is in check";
    return "";
}

}  // namespace zandrel
