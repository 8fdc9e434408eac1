// Static exchange evaluation: every capture that one side can make, judged
// by the material it wins when both sides keep taking on the target square
// with their least valuable piece, and split into the non-losing and the
// losing captures, each list best first.
//
// On a defended target the opposing side's first recapture is always
// assumed, even when it loses material; every later capture is made only
// when it pays the side that makes it. Only the pieces count: pins, checks,
// the legality of a king capture, en passant and promotion play no part, so
// a pawn capture onto the last rank is a plain (source, target) pair.
//
// Nothing is allocated: the lists are fixed-size and the exchange keeps its
// gains in a fixed array.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "Moves/Board.h"
#include "Moves/Moves.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Types

// The captures of one side: those that do not lose material, then those
// that do, each ordered best first.
struct SeeLists {
    PairList nonLosing;
    PairList losing;
};

// A piece that takes part in an exchange: its square's bit and its value;
// bit 0 and value 0 for none.
struct Attacker {
    Bitboard bit;
    int32_t value;
    friend constexpr bool operator==(const Attacker&, const Attacker&) = default;
};

// The gains of one exchange, the most recent first. Every capture in an
// exchange is made by a different piece, so 64 entries always suffice.
class GainList {
public:
    void push(int32_t gain) { items_[--first_] = gain; }
    std::span<const int32_t> view() const { return {items_.data() + first_, items_.data() + capacity}; }

private:
    static constexpr int capacity = 64;
    int first_ = capacity;
    std::array<int32_t, capacity> items_;
};

// ---------------------------------------------------------------------------
// The captures

// Clears `out` and fills it with every capture by colour c (the node layer
// passes the side to move). Within each list, equal keys keep the order of
// their target squares, then of their source squares.
void seeEntry(const MyPos& p, Color c, SeeLists& out);

// The same lists as a value.
SeeLists seeEntry(const MyPos& p, Color c);

// The non-losing list of seeEntry alone, into `out` (cleared first): the
// losing captures are classified by their exchange, never listed or sorted.
void seeNonLosing(const MyPos& p, Color c, PairList& out);

// ---------------------------------------------------------------------------
// The exchange

// The pieces whose departure can open a line onto a square; knights never
// stand on such a line, and a king leaving one is not looked behind.
inline Bitboard xrayOpeners(const MyPos& p) { return p.pawns | p.bishops | p.rooks | p.queens; }

// Every piece of either colour that attacks square t once the pieces in
// `removed` are off the board; sliders behind a removed piece are found.
// Pieces in `removed` are never part of the result.
inline Bitboard squareAttackers(const MyPos& p, Square t, Bitboard removed) {
    const Bitboard keep = ~removed;
    const Bitboard occ = p.occup & keep;
    const Bitboard diagonal = bishopAttacks(occ, t);
    const Bitboard straight = rookAttacks(occ, t);
    const Bitboard pawns = (blackPawnAttacks[t] & p.white) | (whitePawnAttacks[t] & p.basicPos.bpblack);
    return ((pawns & p.pawns) | (knightAttacks[t] & p.knights) | (diagonal & p.bishops) | (straight & p.rooks) |
            ((diagonal | straight) & p.queens) | (kingAttacks[t] & p.kings)) &
           keep;
}

// The least valuable piece among the candidates, the lowest square within a
// kind; (0, 0) when there is none.
inline Attacker leastValuableAttacker(const MyPos& p, Bitboard candidates) {
    if (!candidates) return {0, 0};
    // Kinds from the cheapest; each set is read only when the cheaper ones
    // hold no candidate.
    if (const Bitboard hit = candidates & p.pawns) return {lowestBit(hit), pieceValues[Pawn]};
    if (const Bitboard hit = candidates & p.knights) return {lowestBit(hit), pieceValues[Knight]};
    if (const Bitboard hit = candidates & p.bishops) return {lowestBit(hit), pieceValues[Bishop]};
    if (const Bitboard hit = candidates & p.rooks) return {lowestBit(hit), pieceValues[Rook]};
    if (const Bitboard hit = candidates & p.queens) return {lowestBit(hit), pieceValues[Queen]};
    if (const Bitboard hit = candidates & p.kings) return {lowestBit(hit), pieceValues[King]};
    return {0, 0};
}

// The backed-up value of an exchange's first gain, from its gains with the
// most recent first: each gain is capped by the negated best of the side
// that captures after it, since that side captures only when it pays.
inline int32_t backUpGains(std::span<const int32_t> gains) {
    // Starts so that the most recent gain passes unchanged.
    int32_t acc = INT32_MIN + 2;
    for (const int32_t g : gains) acc = g < -acc ? g : -acc;
    return acc;
}

// After the capturing side's piece of value w has taken on t from square s:
// what the opposing side nets from the exchange that follows, its first
// recapture assumed. `own` and `opposing` are the two sides' piece sets.
int32_t recaptureValue(const MyPos& p, Bitboard own, Bitboard opposing, Square t, Square s, int32_t w);

}  // namespace zandrel
