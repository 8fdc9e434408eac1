// Bitboard basics: the lowest-bit scan, walking the bits of a set, and the
// fixed square masks.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "Struct/Struct.h"

namespace zandrel {

inline constexpr uint64_t deBruijnMultiplier = 0x07EDD5E59A4E28C2ULL;

// Entry k holds the square i whose single bit, times the De Bruijn
// multiplier, has k in its top six bits.
inline constexpr std::array<int32_t, 64> lsbTable = [] {
    std::array<int32_t, 64> t{};
    for (int i = 0; i < 64; ++i) t[((uint64_t{1} << i) * deBruijnMultiplier) >> 58] = i;
    return t;
}();

// Square of a single-bit word; 0 gives 63, as the table's entry 0 does.
// Setting bit 63 first makes the hardware scan agree with the table for 0 and
// keeps it branch-free.
inline int32_t lsbIndex(Bitboard b) { return __builtin_ctzll(b | 0x8000000000000000ULL); }

constexpr Bitboard lowestBit(Bitboard b) { return b & (0 - b); }
inline int32_t bitScan(Bitboard b) { return lsbIndex(lowestBit(b)); }
constexpr bool hasSquare(Bitboard b, Square s) { return (b & (Bitboard{1} << s)) != 0; }
constexpr Bitboard bbAndNot(Bitboard a, Bitboard b) { return a & ~b; }
constexpr bool isSingleBit(Bitboard b) { return std::popcount(b) == 1; }
constexpr int popCount(Bitboard b) { return std::popcount(b); }

// Removes and returns the lowest square of a non-empty set.
inline Square popLsb(Bitboard& b) {
    const Square s = lsbIndex(lowestBit(b));
    b &= b - 1;
    return s;
}

std::vector<Square> squareList(Bitboard b);

// OR of f(s) over the squares of b, lowest first; f is never called for 0.
template <typename F>
Bitboard unionMap(F f, Bitboard b) {
    Bitboard acc = 0;
    while (b) acc |= f(popLsb(b));
    return acc;
}

// f(x), f(f(x)), ... ending before the first element that fails p; empty when
// x itself fails p.
template <typename T, typename F, typename P>
std::vector<T> stepsWhile(F f, P p, T x) {
    std::vector<T> out;
    if (!p(x)) return out;
    for (T y = f(x); p(y); y = f(y)) out.push_back(y);
    return out;
}

inline constexpr std::array<Bitboard, 8> fileMasks = [] {
    std::array<Bitboard, 8> m{};
    for (int f = 0; f < 8; ++f) m[f] = 0x0101010101010101ULL << f;
    return m;
}();
inline constexpr std::array<Bitboard, 8> rankMasks = [] {
    std::array<Bitboard, 8> m{};
    for (int r = 0; r < 8; ++r) m[r] = 0xFFULL << (8 * r);
    return m;
}();

inline constexpr Bitboard darkSquares = 0xAA55AA55AA55AA55ULL;
inline constexpr Bitboard lightSquares = 0x55AA55AA55AA55AAULL;
inline constexpr Bitboard notFileA = ~fileMasks[0];
inline constexpr Bitboard notFileH = ~fileMasks[7];
inline constexpr Bitboard edgeFiles = fileMasks[0] | fileMasks[7];

// Checked lookups: an index outside 0..7 stops with an array index error.
Bitboard fileMask(int32_t file);
Bitboard rankMask(int32_t rank);

}  // namespace zandrel
