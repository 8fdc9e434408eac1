#include "Hash/TransTab.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Config/Config.h"

using namespace zandrel;

namespace {

constexpr uint64_t minMask = cacheMinEntries - 1;  // 0x3FFFF

// Keys of one cell of the smallest table: cell bits 2-17 equal, the rest
// (bits 0-1 and 18-63) chosen freely.
uint64_t keyInCell(uint64_t cellBits, uint64_t low2, uint64_t high) {
    return (high << 18) | (cellBits & 0x3FFFC) | (low2 & 3);
}

}  // namespace

TEST(TransTabSize, EntriesFromTtSize) {
    struct Case {
        std::optional<int32_t> ttSize;
        uint64_t entries;
    };
    const Case cases[] = {
        {std::nullopt, 262144}, {524288, 524288},   {1000000, 524288},     {262144, 262144},
        {262143, 262144},       {1, 262144},        {0, 262144},           {-5, 262144},
        {INT32_MIN, 262144},    {1 << 20, 1 << 20}, {INT32_MAX, 1u << 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cacheEntries(c.ttSize), c.entries) << (c.ttSize ? std::to_string(*c.ttSize) : "absent");
}

TEST(TransTabSize, MasksAndBlock) {
    struct Case {
        GConfig config;
        uint64_t mask, lomask, mimask;
    };
    const Case cases[] = {
        // "ttSize" absent.
        {GConfig(std::make_shared<const MConfig>()), 0x3FFFF, 0x3FFFC, ~uint64_t{0x3FFFF}},
        // The built-in default, 2^19.
        {defaultGConfig(), 0x7FFFF, 0x7FFFC, ~uint64_t{0x7FFFF}},
    };
    for (const Case& c : cases) {
        const TransTab table = newCache(c.config);
        const Cache& h = table.cache();
        EXPECT_EQ(h.mask, c.mask);
        EXPECT_EQ(h.lomask, c.lomask);
        EXPECT_EQ(h.mimask, c.mimask);
        EXPECT_EQ(h.gen, 0u);
        EXPECT_EQ(table.entries(), c.mask + 1);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h.memory) % 64, 0u) << "cells must not straddle cache lines";
        // Zeroed from the first to the last byte of the block (n x 16 bytes).
        std::vector<unsigned char> zeros(table.entries() * sizeof(PCacheEn), 0);
        EXPECT_EQ(std::memcmp(h.memory, zeros.data(), zeros.size()), 0);
    }
}

TEST(TransTabSize, NewGenWrapsAndKeepsBlock) {
    const TransTab table(cacheMinEntries);
    Cache c = table.cache();
    c.gen = 5;
    EXPECT_EQ(newGen(c).gen, 6u);
    c.gen = 63;
    const Cache next = newGen(c);
    EXPECT_EQ(next.gen, 0u);
    EXPECT_EQ(next.memory, c.memory);
    EXPECT_EQ(next.mask, c.mask);
    EXPECT_EQ(next.lomask, c.lomask);
    EXPECT_EQ(next.mimask, c.mimask);
}

TEST(TransTabSize, OwnerMovesTheBlock) {
    TransTab a(cacheMinEntries);
    const Cache h = a.cache();
    writeCache(h, 0x123456789ULL, 3, 1, 7, 0x31C, 9);
    TransTab b(std::move(a));
    EXPECT_EQ(b.cache(), h);
    EXPECT_EQ(a.cache().memory, nullptr);
    EXPECT_EQ(readCache(b.cache(), 0x123456789ULL), (TTResult{3, 1, 7, 0x31C, 9}));
}

// The allocator is made to fail, or is never reached because the block's size
// does not fit in size_t; both report the platform's "out of memory".
namespace {
int allocCalls = 0;
std::size_t allocCount = 0, allocSize = 0;
void* failingAlloc(std::size_t count, std::size_t size) {
    ++allocCalls;
    allocCount = count;
    allocSize = size;
    return nullptr;
}
}  // namespace

TEST(TransTabSize, OutOfMemory) {
    allocCalls = 0;
    try {
        (void)newCache(defaultGConfig(), failingAlloc);
        FAIL() << "no exception";
    } catch (const OutOfMemoryError& e) {
        EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
    }
    EXPECT_EQ(allocCalls, 1);
    // 2^17 cells of 64 bytes and a spare one for the alignment.
    EXPECT_EQ(allocCount, (uint64_t{1} << 17) + 1);
    EXPECT_EQ(allocSize, 64u);

    // 2^62 entries: n x 16 = 2^66 bytes, beyond the address space.
    allocCalls = 0;
    EXPECT_THROW(TransTab(uint64_t{1} << 62, failingAlloc), OutOfMemoryError);
    EXPECT_THROW(TransTab(uint64_t{1} << 62), OutOfMemoryError);
    EXPECT_EQ(allocCalls, 0);
}

TEST(TransTabSize, EntriesMustBeAPowerOfTwoFromTheMinimum) {
    for (uint64_t bad : {uint64_t{0}, uint64_t{1} << 17, (uint64_t{1} << 18) + 4, uint64_t{3} << 18})
        EXPECT_THROW(TransTab{bad}, FatalError) << bad;
}

// ---------------------------------------------------------------------------

class TransTabEntries : public ::testing::Test {
protected:
    TransTab table{cacheMinEntries};
    Cache c = newGen(table.cache());  // generation 1

    PCacheEn* cell(uint64_t key) { return cacheCell(c, key); }
};

TEST_F(TransTabEntries, PackedLayout) {
    // Every field at a distinct, hand-placed bit pattern.
    const uint64_t key = 0xFEDCBA9876543211ULL;
    c.gen = 45;
    const PCacheEn e = packEntry(c, key, 22, 3, -120, 0x4A5A5, 0x80000001LL);
    // pceInfo: nodes 0x80000001 << 32 | type 3 << 30 | depth 22 << 25 | move << 6 | gen 45.
    EXPECT_EQ(e.pceInfo, 0x80000001'00000000ULL | (3ULL << 30) | (22ULL << 25) | (0x4A5A5ULL << 6) | 45);
    // pceKey: key bits 18-63 | (-120 as 16 bits = 0xFF88) << 2 | key bits 0-1.
    EXPECT_EQ(e.pceKey, (key & ~minMask) | (0xFF88ULL << 2) | 1);
}

TEST_F(TransTabEntries, RoundTripsAtExtremes) {
    struct Case {
        int32_t depth, type, score;
        Move move;
        int64_t nodes;
        TTResult back;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
        {31, 3, 32767, 0x7FFFF, 2147483647, {31, 3, 32767, 0x7FFFF, 2147483647}},
        {5, 1, -32768, 0x40000 | 0x31C, -1, {5, 1, -32768, 0x40000 | 0x31C, -1}},
        {17, 2, -120, 0xE000 | 0x30F, INT32_MIN, {17, 2, -120, 0xE000 | 0x30F, INT32_MIN}},
        // Only the score's low 16 bits and the node count's low 32 are kept.
        {1, 0, 40000, 1, (int64_t{1} << 32) + 5, {1, 0, -25536, 1, 5}},
        {1, 0, -40000, 1, 5000000000LL, {1, 0, 25536, 1, 705032704}},
        // Depth beyond the 5-bit field stays 31 and leaves the node type alone.
        {32, 0, 1, 2, 3, {31, 0, 1, 2, 3}},
        {1000, 1, 1, 2, 3, {31, 1, 1, 2, 3}},
        {-1, 2, 1, 2, 3, {0, 2, 1, 2, 3}},
    };
    uint64_t key = 0x9E3779B97F4A7C15ULL;
    for (const Case& k : cases) {
        key = key * 6364136223846793005ULL + 1442695040888963407ULL;
        writeCache(c, key, k.depth, k.type, k.score, k.move, k.nodes);
        EXPECT_EQ(readCache(c, key), k.back) << "depth " << k.depth << " score " << k.score;
    }
}

TEST_F(TransTabEntries, RandomRoundTrips) {
    // Many keys in few cells: every read must give back the last store of its
    // key, or nothing once that entry was replaced; never another key's data.
    std::mt19937_64 rng(20240501);
    std::vector<uint64_t> keys(64);
    for (auto& k : keys) k = keyInCell(rng() % 4 * 4, rng(), rng());
    std::vector<std::optional<TTResult>> stored(keys.size());
    for (int round = 0; round < 5000; ++round) {
        const size_t i = rng() % keys.size();
        const TTResult r{static_cast<int32_t>(rng() % 32), static_cast<int32_t>(rng() % 4), static_cast<int16_t>(rng()),
                         static_cast<Move>(rng() & 0x7FFFF), static_cast<int32_t>(rng())};
        if (round % 100 == 0) c = newGen(c);
        writeCache(c, keys[i], r.ttDepth, r.ttType, r.ttScore, r.ttMove, r.ttNodes);
        stored[i] = r;
        ASSERT_EQ(readCache(c, keys[i]), r);
        for (size_t j = 0; j < keys.size(); ++j) {
            const auto got = readCache(c, keys[j]);
            if (got) {
                ASSERT_EQ(got, stored[j]) << "key " << j;
            }
        }
    }
}

TEST_F(TransTabEntries, KeysSharingACellAreToldApart) {
    const uint64_t base = keyInCell(0x1234C, 0, 0x2AAAAAAAAAAULL);
    const uint64_t keys[] = {base, base | 1, base | 2, base ^ (uint64_t{1} << 63)};  // bits 0-1, bit 63
    for (uint64_t k : keys) ASSERT_EQ(cell(k), cell(base));
    for (int i = 0; i < 4; ++i) writeCache(c, keys[i], i, 0, 100 + i, 0, i);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(readCache(c, keys[i]), (TTResult{i, 0, 100 + i, 0, i}));
    EXPECT_EQ(readCache(c, base | 3), std::nullopt);
    EXPECT_EQ(readCache(c, base ^ (uint64_t{1} << 18)), std::nullopt);  // lowest stored high bit
}

TEST_F(TransTabEntries, ZeroedBlockHoldsNoKey) {
    // A zero entry answers only keys made of cell bits alone.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 10000; ++i) {
        uint64_t key = rng();
        if ((key & ~uint64_t{0x3FFFC}) == 0) key |= 1;
        ASSERT_EQ(readCache(c, key), std::nullopt) << std::hex << key;
    }
}

// The four ways the store picks its entry. Cells are prepared by writing the
// entries of other keys directly; gen is the table's current generation (1).
class TransTabReplace : public TransTabEntries {
protected:
    static constexpr uint64_t cellBits = 0x2468C;
    uint64_t other(int i) { return keyInCell(cellBits, 0, 0x1000 + i); }
    uint64_t fresh(int i) { return keyInCell(cellBits, 0, 0x2000 + i); }
    // Entry k holds other(k) with the given generation and node count.
    void prepare(int k, uint64_t gen, int64_t nodes) {
        Cache g = c;
        g.gen = gen;
        cell(other(0))[k] = packEntry(g, other(k), 4, 0, 0, 0, nodes);
    }
    int slotOf(uint64_t key) {
        for (int k = 0; k < 4; ++k)
            if (entryHoldsKey(c, cell(key)[k], key)) return k;
        return -1;
    }
};

TEST_F(TransTabReplace, OwnEntryOverwrittenInPlace) {
    prepare(0, 0, 1);
    prepare(1, 0, 1);
    prepare(2, 1, 9000);  // the key's own entry, current generation, most nodes
    prepare(3, 0, 1);
    writeCache(c, other(2), 1, 2, -7, 5, 10);
    EXPECT_EQ(slotOf(other(2)), 2);
    EXPECT_EQ(readCache(c, other(2)), (TTResult{1, 2, -7, 5, 10}));
    for (int k : {0, 1, 3}) EXPECT_EQ(slotOf(other(k)), k);
}

TEST_F(TransTabReplace, FiveStoresOfOneGenerationFillInOrder) {
    for (int k = 0; k < 4; ++k) cell(other(0))[k] = PCacheEn{0, other(k) & c.mimask};  // other keys, pceInfo 0
    for (int i = 0; i < 4; ++i) {
        writeCache(c, fresh(i), 3, 0, 0, 0, 100);
        EXPECT_EQ(slotOf(fresh(i)), i);
    }
    writeCache(c, fresh(4), 3, 0, 0, 0, 100);
    EXPECT_EQ(slotOf(fresh(4)), 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(slotOf(fresh(i)), i);
}

TEST_F(TransTabReplace, VictimChoice) {
    // Entry k holds another key with generation gens[k] and node count
    // nodes[k]; the node count leads the compared word.
    struct Case {
        uint64_t gens[4];
        int64_t nodes[4];
        int victim;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {50, 40, 30, 60}, 2, "older entries: the smallest word"},
        {{0, 0, 0, 0}, {50, 30, 30, 30}, 1, "ties keep the lowest entry"},
        {{0, 0, 0, 0}, {10, 20, 30, 40}, 0, "entry 0 the smallest"},
        {{0, 0, 0, 0}, {50, -1, 5, 60}, 2, "-1 is the largest word unsigned"},
        {{0, 0, 0, 0}, {-2, -1, -3, 60}, 3, "negative counts compare unsigned"},
        {{1, 0, 0, 0}, {5, 50, 60, 70}, 0, "entry 0 of the current generation competes"},
        {{0, 1, 0, 1}, {500, 5, 400, 6}, 2, "current entries 1-3 are protected"},
        {{0, 1, 1, 1}, {1000, 1, 1, 1}, 0, "entries 1-3 all current: entry 0 goes"},
    };
    for (const Case& k : cases) {
        for (int i = 0; i < 4; ++i) prepare(i, k.gens[i], k.nodes[i]);
        writeCache(c, fresh(0), 1, 0, 0, 0, 1);
        EXPECT_EQ(slotOf(fresh(0)), k.victim) << k.why;
        for (int i = 0; i < 4; ++i) {
            if (i != k.victim) {
                EXPECT_EQ(slotOf(other(i)), i) << k.why;
            }
        }
    }
}
