#include "Moves/Moves.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace zandrel {

namespace detail {
alignas(64) std::array<Bitboard, bishopTableSize> bishopAttStore{};
alignas(64) std::array<Bitboard, rookTableSize> rookAttStore{};
std::array<int32_t, 65> bishopOffsetStore{};
std::array<int32_t, 65> rookOffsetStore{};
#ifdef ZANDREL_PEXT
alignas(64) std::array<Bitboard, bishopTableSize> bishopPextStore{};
std::array<int32_t, 65> bishopPextOffsetStore{};
#endif
}  // namespace detail

namespace {

// Copies one builder result into its fixed store; the lookups index the
// store without checks, so its length must be exactly what they assume.
template <size_t N>
void storeTables(const char* name, const MagicTables& built, std::array<Bitboard, N>& table,
                 std::array<int32_t, 65>& offsets) {
    if (built.table.size() != N || built.offsets[64] != static_cast<int32_t>(N)) {
        fatal(std::string("ensureMagicTables: the ") + name + " table has " + std::to_string(built.table.size()) +
              " entries, not " + std::to_string(N));
    }
    std::copy(built.table.begin(), built.table.end(), table.begin());
    offsets = built.offsets;
}

#ifdef ZANDREL_PEXT
// Lays out the extract-indexed tables from the magic ones: walking a mask's
// subsets in counting order (the carry-rippler step) visits them in the
// order of their extracted indices, 0, 1, 2, ...
template <size_t N>
void storePextTables(const SlMoves& magic, const std::array<Bitboard, 64>& masks, std::array<Bitboard, N>& table,
                     std::array<int32_t, 65>& offsets) {
    size_t next = 0;
    for (Square s = 0; s < 64; ++s) {
        offsets[s] = static_cast<int32_t>(next);
        Bitboard sub = 0;
        do {
            if (next >= N) fatal("ensureMagicTables: the extract-indexed table overflows");
            table[next++] = slidingAttacks(magic, sub, s);
            sub = (sub - masks[s]) & masks[s];
        } while (sub != 0);
    }
    if (next != N) fatal("ensureMagicTables: the extract-indexed table is not filled");
    offsets[64] = static_cast<int32_t>(next);
}
#endif

std::once_flag magicTablesOnce;

}  // namespace

void ensureMagicTables() {
    std::call_once(magicTablesOnce, [] {
        storeTables("bishop", buildMagicTables(bishopDescriptor), detail::bishopAttStore, detail::bishopOffsetStore);
        storeTables("rook", buildMagicTables(rookDescriptor), detail::rookAttStore, detail::rookOffsetStore);
#ifdef ZANDREL_PEXT
        storePextTables(bishopSlMoves, bishopMasks, detail::bishopPextStore, detail::bishopPextOffsetStore);
#endif
    });
}

int32_t magicTablesForced() {
    ensureMagicTables();
    // The king and knight tables are compile-time constants: nothing to build.
    const Bitboard r = rookAttacks(0, 0);
    const Bitboard b = bishopAttacks(0x0000000000000001ULL, 0);
    return (r | b) != 0 ? 1 : 0;
}

}  // namespace zandrel
