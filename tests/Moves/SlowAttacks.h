// Reference attack sets computed the slow way, square by square along each
// direction, for checking the tables.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "Struct/Struct.h"

namespace zandrel::testing {

// Every square along the four directions (df, dr) up to and including the
// first occupied square, or to the edge.
inline Bitboard slowSlidingAttacks(bool fileRank, Square s, Bitboard occ) {
    static constexpr int dirs[2][4][2] = {{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    Bitboard out = 0;
    for (const auto& d : dirs[fileRank ? 1 : 0]) {
        int f = s % 8 + d[0], r = s / 8 + d[1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            const Bitboard b = Bitboard{1} << (8 * r + f);
            out |= b;
            if (occ & b) break;
            f += d[0];
            r += d[1];
        }
    }
    return out;
}

// Squares t with the given file and rank distances from s.
template <typename Pred>
Bitboard squaresWhere(Square s, Pred pred) {
    Bitboard out = 0;
    for (Square t = 0; t < 64; ++t)
        if (pred(t % 8 - s % 8, t / 8 - s / 8)) out |= Bitboard{1} << t;
    return out;
}

// The subsets of a mask, by the carry-rippler walk.
template <typename F>
void forEachSubset(Bitboard mask, F f) {
    Bitboard x = 0;
    do {
        f(x);
        x = (x - mask) & mask;
    } while (x != 0);
}

}  // namespace zandrel::testing
