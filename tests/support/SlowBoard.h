// Slow, obviously correct references for the board tests: attack sets of
// every piece kind, and random positions.
#pragma once

#include <random>

#include "Moves/Board.h"
#include "Moves/SlowAttacks.h"

namespace zandrel::testing {

inline Bitboard slowBishop(Square s, Bitboard occ) { return slowSlidingAttacks(false, s, occ); }
inline Bitboard slowRook(Square s, Bitboard occ) { return slowSlidingAttacks(true, s, occ); }

// Squares one step away by the given offsets, staying on the board.
inline Bitboard slowSteps(Square s, std::initializer_list<std::pair<int, int>> steps) {
    Bitboard acc = 0;
    for (auto [df, dr] : steps) {
        const int f = s % 8 + df, r = s / 8 + dr;
        if (f >= 0 && f < 8 && r >= 0 && r < 8) acc |= squareBit(r * 8 + f);
    }
    return acc;
}

inline Bitboard slowKnight(Square s) {
    return slowSteps(s, {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}});
}
inline Bitboard slowKing(Square s) {
    return slowSteps(s, {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}});
}
inline Bitboard slowPawn(Color c, Square s) {
    return c == White ? slowSteps(s, {{-1, 1}, {1, 1}}) : slowSteps(s, {{-1, -1}, {1, -1}});
}

// Attack set of one piece by the slow rules.
inline Bitboard slowAttacks(Color c, Piece k, Square s, Bitboard occ) {
    switch (k) {
        case Pawn: return slowPawn(c, s);
        case Knight: return slowKnight(s);
        case Bishop: return slowBishop(s, occ);
        case Rook: return slowRook(s, occ);
        case Queen: return slowBishop(s, occ) | slowRook(s, occ);
        default: return slowKing(s);
    }
}

// A completed random position: one king a side, up to `extra` other pieces
// a side, pawns kept off the first and last ranks.
inline MyPos randomPosition(std::mt19937_64& rng, int extra = 12) {
    MyPos p = emptyPos;
    Bitboard used = 0;
    auto freeSquare = [&](bool pawn) {
        for (;;) {
            const Square s = static_cast<Square>(rng() % 64);
            if (used & squareBit(s)) continue;
            if (pawn && (s < 8 || s >= 56)) continue;
            used |= squareBit(s);
            return s;
        }
    };
    for (Color c : {White, Black}) {
        p = placePiece(freeSquare(false), c, King, p);
        const int n = static_cast<int>(rng() % (extra + 1));
        for (int i = 0; i < n; ++i) {
            const Piece k = static_cast<Piece>(rng() % 5);
            p = placePiece(freeSquare(k == Pawn), c, k, p);
        }
    }
    if (rng() & 1) {
        p.basicPos.bpepcas |= blackToMoveBit;
        p.zobkey ^= zobKey768;
    }
    return updatePos(p);
}

}  // namespace zandrel::testing
