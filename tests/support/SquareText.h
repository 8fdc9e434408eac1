// Squares by name and square-pair lists as text, for tables of board cases.
#pragma once

#include <initializer_list>
#include <string>

#include "Moves/Board.h"

namespace zandrel::testing {

// Square of a name such as "e4".
inline Square sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

inline Bitboard bits(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= squareBit(sq(n));
    return b;
}

// A completed position from FEN.
inline MyPos fen(const char* text) { return updatePos(posFromFen(text)); }

// The pairs as move texts, space-separated ("e2e4 g1f3").
template <typename Pairs>
std::string show(const Pairs& pairs) {
    std::string s;
    for (const SquarePair& pr : pairs) {
        if (!s.empty()) s += ' ';
        s += showMove(makeNormalMove(pr.src, pr.dst));
    }
    return s;
}

}  // namespace zandrel::testing
