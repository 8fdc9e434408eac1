// The transposition table: search results kept by Zobrist key in one block of
// 64-byte cells, four 16-byte entries to a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "Config/ConfigClass.h"
#include "Struct/Struct.h"

namespace zandrel {

// One entry, two words in this order.
//   pceInfo: bits 0-5 generation, 6-24 move (bits 0-18 of the word), 25-29
//            depth, 30-31 node type, 32-63 the low 32 bits of the node count.
//   pceKey:  bits 0-1 the key's bits 0-1, 2-17 the score's low 16 bits, and
//            the key's bits in mimask; the key bits between them are implied
//            by the cell and stay 0.
struct PCacheEn {
    uint64_t pceInfo = 0;
    uint64_t pceKey = 0;

    friend bool operator==(const PCacheEn&, const PCacheEn&) = default;
};
static_assert(sizeof(PCacheEn) == 16);

inline constexpr int cacheCellEntries = 4;
inline constexpr std::size_t cacheCellBytes = 64;
inline constexpr uint64_t cacheMinEntries = uint64_t{1} << 18;

// The table handle: a plain value that travels in MyState. Every copy refers
// to the same block; the TransTab that made the block owns it.
struct Cache {
    PCacheEn* memory = nullptr;
    uint64_t mask = 0;    // number of entries - 1 (a power of two minus 1)
    uint64_t lomask = 0;  // mask with bits 0 and 1 cleared
    uint64_t mimask = 0;  // complement of mask
    uint64_t gen = 0;     // generation, 0..63

    friend bool operator==(const Cache&, const Cache&) = default;
};

// The five values of a found entry, in the order the search stores them.
struct TTResult {
    int32_t ttDepth = 0;  // 0..31
    int32_t ttType = 0;   // node type 0..3
    int32_t ttScore = 0;  // -32768..32767
    Move ttMove = 0;      // bits 0-18 of a move word
    int32_t ttNodes = 0;  // low 32 bits of the node count, signed

    friend bool operator==(const TTResult&, const TTResult&) = default;
};

// The table block could not be allocated. The message reads
// "malloc: resource exhausted (out of memory)".
struct OutOfMemoryError : std::runtime_error {
    OutOfMemoryError() : std::runtime_error("malloc: resource exhausted (out of memory)") {}
};

// Owner of one table block: 64-byte aligned, zeroed when it is made, freed
// with the owner. Handles taken from it must not outlive it; the engine keeps
// its table for the whole run.
class TransTab {
public:
    // Zeroed memory for count objects of size bytes, released with std::free,
    // or nullptr when there is none; a null Allocator means std::calloc.
    using Allocator = void* (*)(std::size_t count, std::size_t size);

    // A table of `entries` entries, a power of two of at least 2^18 (else
    // FatalError). Throws OutOfMemoryError when the block (entries x 16
    // bytes) cannot be had.
    explicit TransTab(uint64_t entries, Allocator alloc = nullptr);
    ~TransTab();
    TransTab(TransTab&& other) noexcept;
    TransTab& operator=(TransTab&& other) noexcept;
    TransTab(const TransTab&) = delete;
    TransTab& operator=(const TransTab&) = delete;

    // The handle of the block, generation 0.
    const Cache& cache() const { return handle_; }
    uint64_t entries() const { return handle_.mask + 1; }

private:
    void* raw_ = nullptr;
    Cache handle_{};
};

// Number of entries for a "ttSize" value: the largest power of two not above
// it, at least 2^18; an absent or non-positive size gives 2^18.
uint64_t cacheEntries(std::optional<int32_t> ttSize);

// The table sized by the configuration's "ttSize".
TransTab newCache(const GConfig& config, TransTab::Allocator alloc = nullptr);

// The same block and masks, the generation advanced by one modulo 64.
constexpr Cache newGen(Cache c) {
    c.gen = (c.gen + 1) & 63;
    return c;
}

// ---------------------------------------------------------------------------
// Probe and store: one cell each, no allocation.

// First entry of the key's cell: cell (zkey & mask) >> 2 starts at entry
// index (zkey & lomask).
inline PCacheEn* cacheCell(const Cache& c, uint64_t zkey) { return c.memory + (zkey & c.lomask); }

// Starts loading the key's cell into the cache, so that a probe soon after
// finds it there; reads and changes nothing. Computed as a plain address so
// that a handle without a block is harmless.
inline void prefetchCell(const Cache& c, uint64_t zkey) {
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(c.memory) + (zkey & c.lomask) * sizeof(PCacheEn)));
}

// Whether the entry holds zkey: its stored high and low key bits, with the
// bits the cell implies, give back the whole key.
constexpr bool entryHoldsKey(const Cache& c, const PCacheEn& e, uint64_t zkey) {
    return ((e.pceKey & c.mimask) | (zkey & c.lomask) | (e.pceKey & 3)) == zkey;
}

// The depth field has five bits: a deeper result is kept as depth 31 rather
// than carried into the node type (and a negative one as 0 rather than
// spilling into every field above).
constexpr uint64_t packDepth(int32_t depth) { return static_cast<uint64_t>(depth < 0 ? 0 : depth > 31 ? 31 : depth); }

// The two words that writeCache stores. Node type (0..3) and move (below
// 2^19) are the caller's to keep in range; the score keeps its low 16 bits,
// the node count its low 32.
constexpr PCacheEn packEntry(const Cache& c, uint64_t zkey, int32_t depth, int32_t nodeType, int32_t score, Move move,
                             int64_t nodes) {
    const uint64_t info = (static_cast<uint64_t>(static_cast<uint32_t>(nodes)) << 32) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(nodeType)) << 30) | (packDepth(depth) << 25) |
                          (static_cast<uint64_t>(move) << 6) | c.gen;
    const uint64_t key = (zkey & c.mimask) | (static_cast<uint64_t>(static_cast<uint32_t>(score) & 0xFFFF) << 2) |
                         (zkey & 3);
    return {info, key};
}

constexpr TTResult unpackEntry(const PCacheEn& e) {
    return {static_cast<int32_t>((e.pceInfo >> 25) & 31), static_cast<int32_t>((e.pceInfo >> 30) & 3),
            static_cast<int16_t>(static_cast<uint16_t>((e.pceKey >> 2) & 0xFFFF)),
            static_cast<Move>((e.pceInfo >> 6) & 0x7FFFF),
            static_cast<int32_t>(static_cast<uint32_t>(e.pceInfo >> 32))};
}

// The entry of zkey, testing entries 0 to 3 of its cell in order; absent
// when none holds the key. The generation plays no part.
inline std::optional<TTResult> readCache(const Cache& c, uint64_t zkey) {
    const PCacheEn* cell = cacheCell(c, zkey);
    for (int k = 0; k < cacheCellEntries; ++k)
        if (entryHoldsKey(c, cell[k], zkey)) return unpackEntry(cell[k]);
    return std::nullopt;
}

// Stores always. The key's own entry is overwritten in place; otherwise the
// victim is, among entry 0 and those of entries 1-3 not of the current
// generation, the one with the smallest pceInfo (unsigned), the lower entry
// on ties.
inline void writeCache(const Cache& c, uint64_t zkey, int32_t depth, int32_t nodeType, int32_t score, Move move,
                       int64_t nodes) {
    const PCacheEn entry = packEntry(c, zkey, depth, nodeType, score, move, nodes);
    PCacheEn* cell = cacheCell(c, zkey);
    PCacheEn* victim = cell;
    for (int k = 0; k < cacheCellEntries; ++k) {
        PCacheEn* e = cell + k;
        if (entryHoldsKey(c, *e, zkey)) {
            *e = entry;
            return;
        }
        if (k >= 1 && (e->pceInfo & 63) != c.gen && victim->pceInfo > e->pceInfo) victim = e;
    }
    *victim = entry;
}

}  // namespace zandrel
