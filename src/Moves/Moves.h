// Attack lookups: the sliding pieces' magic attack tables and their store,
// the pawn attack tables, the attack set of any piece kind, and pawn pushes.
//
// Every lookup here is a few instructions with no check and no allocation:
// callers pass squares 0..63. The sliding tables are built once, before the
// first lookup: every translation unit that includes this header forces the
// build before its own static objects are initialised, and the engine forces
// it again through magicTablesForced when it answers "isready".
#pragma once

#include <array>
#include <cstdint>
#ifdef ZANDREL_PEXT
#include <immintrin.h>
#endif

#include "Moves/GenMagics.h"
#include "Moves/MagicNumbers.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Pawn attacks and step lookups

inline constexpr std::array<Bitboard, 64> whitePawnAttacks = stepAttackTable(0x50000ULL, 9);
inline constexpr std::array<Bitboard, 64> blackPawnAttacks = stepAttackTable(0x50000000000ULL, 49);

inline Bitboard kingAttacksAt(Square s) { return kingAttacks[s]; }
inline Bitboard knightAttacksAt(Square s) { return knightAttacks[s]; }
inline Bitboard pawnAttacksAt(Color c, Square s) { return c == White ? whitePawnAttacks[s] : blackPawnAttacks[s]; }

// ---------------------------------------------------------------------------
// The attack-table store

// Table lengths: the sum over the squares of 2^bits.
inline constexpr int32_t bishopTableSize = 5248;
inline constexpr int32_t rookTableSize = 102400;

namespace detail {
// Filled once by ensureMagicTables, read-only afterwards.
extern std::array<Bitboard, bishopTableSize> bishopAttStore;
extern std::array<Bitboard, rookTableSize> rookAttStore;
extern std::array<int32_t, 65> bishopOffsetStore;
extern std::array<int32_t, 65> rookOffsetStore;
}  // namespace detail

// Slice of square s: entries offsets[s] .. offsets[s + 1] - 1; offsets[64]
// is the table's length.
inline constexpr const std::array<Bitboard, bishopTableSize>& bishopAttTable = detail::bishopAttStore;
inline constexpr const std::array<int32_t, 65>& bishopAttOffsets = detail::bishopOffsetStore;
inline constexpr const std::array<Bitboard, rookTableSize>& rookAttTable = detail::rookAttStore;
inline constexpr const std::array<int32_t, 65>& rookAttOffsets = detail::rookOffsetStore;

// Builds both sliding tables exactly once; safe to call from any thread, and
// every caller returns with the tables complete.
void ensureMagicTables();

// Forces the build and reads a rook, a bishop, a king and a knight entry;
// always 1.
int32_t magicTablesForced();

namespace detail {
struct MagicTablesInit {
    MagicTablesInit() { ensureMagicTables(); }
};
[[maybe_unused]] static const MagicTablesInit magicTablesInit;
}  // namespace detail

// ---------------------------------------------------------------------------
// Sliding attacks

// The lookup of one sliding piece kind; refers to arrays that live for the
// whole run.
struct SlMoves {
    const Bitboard* slTable;
    const int32_t* slOffsets;
    const int32_t* slShifts;
    const Bitboard* slMasks;
    const uint64_t* slMagics;
};

inline constexpr SlMoves bishopSlMoves{bishopAttTable.data(), bishopAttOffsets.data(), bishopShifts.data(),
                                       bishopMasks.data(), bishopMagics.data()};
inline constexpr SlMoves rookSlMoves{rookAttTable.data(), rookAttOffsets.data(), rookShifts.data(), rookMasks.data(),
                                     rookMagics.data()};

// Squares attacked by a slider on s: along each ray up to and including the
// first occupied square, or to the edge. Occupancy outside the mask is ignored.
inline Bitboard slidingAttacks(const SlMoves& r, Bitboard occ, Square s) {
    const uint64_t i = ((occ & r.slMasks[s]) * r.slMagics[s]) >> r.slShifts[s];
    return r.slTable[r.slOffsets[s] + i];
}
inline Bitboard slidingPairAttacks(const SlMoves& a, const SlMoves& b, Bitboard occ, Square s) {
    return slidingAttacks(a, occ, s) | slidingAttacks(b, occ, s);
}

#ifdef ZANDREL_PEXT
// The same attack sets indexed by bits extracted from the occupancy (one
// instruction where the processor has BMI2, which the build checks when it
// is configured). A bishop's: square s's slice of one table starts at
// offsets[s] and holds 2^popcount(mask) entries, the k-th for the k-th subset
// of the mask in counting order; filled from the magic tables by
// ensureMagicTables. A rook's: its rank and its file looked up apart.
namespace detail {
extern std::array<Bitboard, bishopTableSize> bishopPextStore;
extern std::array<int32_t, 65> bishopPextOffsetStore;

// The squares a slider on square f (0..7) of an eight-square line attacks
// along it, bit i for square i, where bit i - 1 of `inner` tells whether
// square i (1..6) is occupied: the two end squares stop nothing.
constexpr uint8_t lineAttack(int f, int inner) {
    const int occupied = inner << 1;
    int out = 0;
    for (int i = f - 1; i >= 0; --i) {
        out |= 1 << i;
        if ((occupied >> i) & 1) break;
    }
    for (int i = f + 1; i < 8; ++i) {
        out |= 1 << i;
        if ((occupied >> i) & 1) break;
    }
    return static_cast<uint8_t>(out);
}

// A rook's attacks split by line, 33 KB in all where one table of whole sets
// takes 800 KB: the search then keeps them in the nearest caches. rank[f][o]
// is lineAttack(f, o); file[s][o] the same line of the rank s / 8 laid on the
// file of s.
struct RookLines {
    uint8_t rank[8][64];
    Bitboard file[64][64];
    constexpr RookLines() : rank{}, file{} {
        for (int f = 0; f < 8; ++f)
            for (int o = 0; o < 64; ++o) rank[f][o] = lineAttack(f, o);
        for (int s = 0; s < 64; ++s)
            for (int o = 0; o < 64; ++o) {
                const int line = lineAttack(s >> 3, o);
                for (int r = 0; r < 8; ++r)
                    if ((line >> r) & 1) file[s][o] |= Bitboard{1} << (8 * r + (s & 7));
            }
    }
};
alignas(64) inline constexpr RookLines rookLines{};
}  // namespace detail

inline Bitboard pextBishopAttacks(Bitboard occ, Square s) {
    return detail::bishopPextStore[detail::bishopPextOffsetStore[s] + _pext_u64(occ, bishopMasks[s])];
}
// The rank's six inner squares are consecutive bits, the file's are
// extracted.
inline Bitboard pextRookAttacks(Bitboard occ, Square s) {
    const int rankShift = s & 56;
    const Bitboard rank = Bitboard{detail::rookLines.rank[s & 7][(occ >> (rankShift + 1)) & 63]} << rankShift;
    return rank | detail::rookLines.file[s][_pext_u64(occ, 0x0001010101010100ULL << (s & 7))];
}

inline Bitboard bishopAttacks(Bitboard occ, Square s) { return pextBishopAttacks(occ, s); }
inline Bitboard rookAttacks(Bitboard occ, Square s) { return pextRookAttacks(occ, s); }
#else
inline Bitboard bishopAttacks(Bitboard occ, Square s) { return slidingAttacks(bishopSlMoves, occ, s); }
inline Bitboard rookAttacks(Bitboard occ, Square s) { return slidingAttacks(rookSlMoves, occ, s); }
#endif
inline Bitboard queenAttacks(Bitboard occ, Square s) { return bishopAttacks(occ, s) | rookAttacks(occ, s); }

// Attack set of a piece kind on s; empty for a pawn, whose attacks depend on
// its colour (pawnAttacksAt).
inline Bitboard pieceAttacks(Square s, Piece p, Bitboard occ) {
    switch (p) {
        case Knight: return knightAttacks[s];
        case Bishop: return bishopAttacks(occ, s);
        case Rook: return rookAttacks(occ, s);
        case Queen: return queenAttacks(occ, s);
        case King: return kingAttacks[s];
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Pawn pushes. The occupancy is the set of squares that block a push.

// Bit of square t, or 0 when t is off the board.
constexpr Bitboard squareBitOrZero(int32_t t) { return (t >= 0 && t < 64) ? Bitboard{1} << (t & 63) : 0; }

// Push targets of one pawn on s (ranks 2 to 7): one step ahead when free,
// and two from the start rank when both squares are free.
constexpr Bitboard pawnPushTargets(Square s, Color c, Bitboard occ) {
    const int32_t dir = c == White ? 8 : -8;
    const Bitboard single = squareBitOrZero(s + dir);
    const Bitboard dbl = squareBitOrZero(s + 2 * dir);
    if (single & occ) return 0;
    if (s / 8 == (c == White ? 1 : 6)) return (dbl & occ) ? single : (single | dbl);
    return single;
}

struct SquarePair {
    Square src;
    Square dst;
    friend constexpr bool operator==(const SquarePair&, const SquarePair&) = default;
};

// (source, target) pairs in ascending target order; room for any bitboard.
struct PushList {
    int32_t size = 0;
    std::array<SquarePair, 64> items;

    const SquarePair* begin() const { return items.data(); }
    const SquarePair* end() const { return items.data() + size; }
    bool empty() const { return size == 0; }
};

namespace detail {
inline PushList pushesOf(Bitboard targets, int32_t back) {
    PushList out;
    while (targets) {
        const Square t = popLsb(targets);
        out.items[out.size++] = {t + back, t};
    }
    return out;
}
}  // namespace detail

// Single pushes of the pawns P of colour c.
inline PushList movesHelperA(Color c, Bitboard pawns, Bitboard occ) {
    return c == White ? detail::pushesOf((pawns << 8) & ~occ, -8) : detail::pushesOf((pawns >> 8) & ~occ, 8);
}

// Double pushes: a pawn on its start rank with both squares ahead free.
inline PushList movesHelperB(Color c, Bitboard pawns, Bitboard occ) {
    return c == White ? detail::pushesOf(((pawns & 0x000000000000FF00ULL) << 16) & ~(occ | (occ << 8)), -16)
                      : detail::pushesOf(((pawns & 0x00FF000000000000ULL) >> 16) & ~(occ | (occ >> 8)), 16);
}

}  // namespace zandrel
