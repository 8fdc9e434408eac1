// Bitboard basics (the lowest-bit scan, walking the bits of a set, the fixed
// square masks), the step-attack tables of king and knight, the piece values,
// and the ray model and builder behind the sliding pieces' magic tables.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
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
// lsbIndex of the lowest bit of b: the scan finds that bit by itself.
inline int32_t bitScan(Bitboard b) { return lsbIndex(b); }
constexpr bool hasSquare(Bitboard b, Square s) { return (b & (Bitboard{1} << s)) != 0; }
constexpr Bitboard bbAndNot(Bitboard a, Bitboard b) { return a & ~b; }
constexpr bool isSingleBit(Bitboard b) { return std::popcount(b) == 1; }
constexpr int popCount(Bitboard b) { return std::popcount(b); }

// Removes and returns the lowest square of a non-empty set.
inline Square popLsb(Bitboard& b) {
    const Square s = __builtin_ctzll(b);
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

// ---------------------------------------------------------------------------
// Step attacks and piece values

// A square with the pattern that belongs to it.
using SquarePattern = std::pair<Square, Bitboard>;

// The base pattern, drawn around the centre square, moved to every square of
// the board one file or rank step at a time: 64 pairs, each square once,
// bits that leave the board dropped. Only used to build and check tables.
std::vector<SquarePattern> shiftPattern(Bitboard base, Square centre);

// The base pattern moved by the file and rank distance from the centre to s,
// with every bit that would leave the board dropped.
constexpr Bitboard movedPattern(Bitboard base, Square centre, Square s) {
    const int32_t df = s % 8 - centre % 8;
    const int32_t dr = s / 8 - centre / 8;
    Bitboard out = 0;
    for (int32_t b = 0; b < 64; ++b) {
        if (!((base >> b) & 1)) continue;
        const int32_t f = b % 8 + df;
        const int32_t r = b / 8 + dr;
        if (f >= 0 && f < 8 && r >= 0 && r < 8) out |= Bitboard{1} << (8 * r + f);
    }
    return out;
}

constexpr std::array<Bitboard, 64> stepAttackTable(Bitboard base, Square centre) {
    std::array<Bitboard, 64> t{};
    for (Square s = 0; s < 64; ++s) t[s] = movedPattern(base, centre, s);
    return t;
}

inline constexpr Bitboard kingBasePattern = 0x70507ULL;        // around b2
inline constexpr Bitboard knightBasePattern = 0xA1100110AULL;  // around c3
inline constexpr Square kingBaseCentre = 9;
inline constexpr Square knightBaseCentre = 18;

inline constexpr std::array<Bitboard, 64> kingAttacks = stepAttackTable(kingBasePattern, kingBaseCentre);
inline constexpr std::array<Bitboard, 64> knightAttacks = stepAttackTable(knightBasePattern, knightBaseCentre);

// Material value of each piece kind, indexed by Piece.
inline constexpr std::array<int32_t, 6> pieceValues = {100, 325, 325, 500, 975, 20000};

// The piece's value from White's point of view.
constexpr int32_t materialValue(Color c, Piece p) { return c == White ? pieceValues[p] : -pieceValues[p]; }

// ---------------------------------------------------------------------------
// Rays of the sliding pieces and their relevant-occupancy masks
//
// A ray selector picks squares of a ray of length n: bit k stands for the
// square at distance n - k, so bit 0 is the farthest square and bit n - 1 the
// nearest; bits at n and above pick nothing.

// The squares origin + start + k * step (k < n, k < 8) whose selector bit k is
// set; targets off the board are dropped.
constexpr Bitboard rayBits(int32_t start, int32_t step, int32_t n, Square origin, uint8_t selector) {
    Bitboard out = 0;
    for (int32_t k = 0; k < n && k < 8; ++k) {
        if (!((selector >> k) & 1)) continue;
        const int32_t t = origin + start + k * step;
        if (t >= 0 && t < 64) out |= Bitboard{1} << t;
    }
    return out;
}

// A ray function: (length, origin, selector) -> the selected squares.
using RayFn = Bitboard (*)(int32_t, Square, uint8_t);

constexpr Bitboard rayOfStep(int32_t step, int32_t n, Square origin, uint8_t selector) {
    return rayBits(n * step, -step, n, origin, selector);
}
constexpr Bitboard eastRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(1, n, o, sel); }
constexpr Bitboard northRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(8, n, o, sel); }
constexpr Bitboard westRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(-1, n, o, sel); }
constexpr Bitboard southRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(-8, n, o, sel); }
constexpr Bitboard northEastRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(9, n, o, sel); }
constexpr Bitboard northWestRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(7, n, o, sel); }
constexpr Bitboard southWestRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(-9, n, o, sel); }
constexpr Bitboard southEastRay(int32_t n, Square o, uint8_t sel) { return rayOfStep(-7, n, o, sel); }

// The rays of each kind in the order every operation takes them.
inline constexpr std::array<RayFn, 4> fileRankRays = {eastRay, northRay, westRay, southRay};
inline constexpr std::array<RayFn, 4> diagonalRays = {northEastRay, northWestRay, southWestRay, southEastRay};

// Ray lengths of a square: file-and-rank (east, north, west, south) and
// diagonal (north-east, north-west, south-west, south-east).
struct RayLengths {
    std::array<int32_t, 4> fileRank;
    std::array<int32_t, 4> diagonal;
    friend bool operator==(const RayLengths&, const RayLengths&) = default;
};

// Squares from the origin to the edge, the edge square included.
constexpr RayLengths fullRayLengths(Square s) {
    const int32_t f = s % 8, r = s / 8;
    const int32_t e = 7 - f, n = 7 - r, w = f, so = r;
    return {{e, n, w, so}, {std::min(n, e), std::min(n, w), std::min(so, w), std::min(so, e)}};
}

// The same without the edge square: the squares whose occupancy matters.
constexpr RayLengths relevantRayLengths(Square s) {
    const RayLengths full = fullRayLengths(s);
    std::array<int32_t, 4> fr{};
    for (int i = 0; i < 4; ++i) fr[i] = full.fileRank[i] > 0 ? full.fileRank[i] - 1 : 0;
    const int32_t e = fr[0], n = fr[1], w = fr[2], so = fr[3];
    return {fr, {std::min(n, e), std::min(n, w), std::min(so, w), std::min(so, e)}};
}

// Relevant-occupancy mask: the squares whose occupancy can change the attack
// set of a slider on s (file-and-rank kind when fileRank is set, else diagonal).
constexpr Bitboard relevantMask(bool fileRank, Square s) {
    const RayLengths len = relevantRayLengths(s);
    const auto& rays = fileRank ? fileRankRays : diagonalRays;
    const auto& n = fileRank ? len.fileRank : len.diagonal;
    Bitboard m = 0;
    for (int i = 0; i < 4; ++i) m |= rays[i](n[i], s, 0xFF);
    return m;
}

inline constexpr std::array<Bitboard, 64> rookMasks = [] {
    std::array<Bitboard, 64> m{};
    for (Square s = 0; s < 64; ++s) m[s] = relevantMask(true, s);
    return m;
}();
inline constexpr std::array<Bitboard, 64> bishopMasks = [] {
    std::array<Bitboard, 64> m{};
    for (Square s = 0; s < 64; ++s) m[s] = relevantMask(false, s);
    return m;
}();

// ---------------------------------------------------------------------------
// Groups of occupancies and table descriptors (used only to build tables)

// One position of the first blocker on a ray: the blocker square (0 for
// none), the ray's attack set, and every occupancy of the ray with that
// first blocker.
struct RayEntry {
    Bitboard blockers;
    Bitboard attacks;
    std::vector<Bitboard> occupancies;
};

// The entries of one ray with relevant length n and full length L: no
// blocker first, then the first blocker at distance 1, 2, ..., n.
std::vector<RayEntry> rayGroups(RayFn ray, Square origin, int32_t n, int32_t fullLength);

// The occupancies of a square that share one attack set: those whose first
// blockers on the square's rays are exactly grBlockers.
struct Group {
    Bitboard grBlockers;
    Bitboard grAttacks;
    std::vector<Bitboard> grOccupancies;
};

// Every group of a square, which together hold each subset of its mask once.
std::vector<Group> squareGroups(bool fileRank, Square s);

// (occupancy, attack set) for every occupancy of every group, in order.
std::vector<std::pair<Bitboard, Bitboard>> groupPairs(const std::vector<Group>& groups);

// (index, attack set) pairs of one square in ascending order, no pair twice.
using DescriptorList = std::vector<std::pair<int32_t, Bitboard>>;
using TableDescriptor = std::function<DescriptorList(Square)>;

DescriptorList bishopDescriptor(Square s);
DescriptorList rookDescriptor(Square s);

// ---------------------------------------------------------------------------
// Magic attack-table builder

// Index of an occupancy (a subset of the square's mask) in the square's
// slice: the low 64 bits of occ * magic, shifted right by the square's shift;
// a shift of 64 or more gives 0. A square outside 0..63 or a negative shift
// stops the program.
int32_t magicIndex(Square s, Bitboard occ, const std::array<uint64_t, 64>& magics,
                   const std::array<int32_t, 64>& shifts);

// A flat attack table and the start of each square's slice; offsets[64] is
// the table's length.
struct MagicTables {
    std::vector<Bitboard> table;
    std::array<int32_t, 65> offsets;
};

// Lays the descriptor's lists for squares 0..63 out in one table, each
// square's slice as long as its largest index + 1. Stops the program on an
// empty list, a negative index, or two attack sets for one index.
MagicTables buildMagicTables(const TableDescriptor& descriptor);

}  // namespace zandrel
