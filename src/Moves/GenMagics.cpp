/*
 * Builds the flat attack tables of the sliding pieces. rayGroups splits one ray by its first
 * blocker, squareGroups combines four rays into sets of occupancies that share an attack set, and
 * descriptorOf hashes those occupancies to indices. buildMagicTables then lays the lists of the 64
 * squares end to end and stops if one index would need two attack sets. The mask lookups and the
 * pattern shifter stand apart from that path.
 */
#include "Moves/GenMagics.h"

#include <algorithm>
#include <string>

#include "Moves/MagicNumbers.h"

namespace zandrel {

std::vector<Square> squareList(Bitboard b) {
    std::vector<Square> out;
    while (b) out.push_back(popLsb(b));
    return out;
}

namespace {

Bitboard maskAt(const std::array<Bitboard, 8>& masks, int32_t i) {
    // The check must come first, because operator[] of std::array does not test its index.
    if (i < 0 || i > 7) fatal("Ix{Int}.index: Index (" + std::to_string(i) + ") out of range ((0,7))");
    return masks[i];
}

}  // namespace

Bitboard fileMask(int32_t file) { return maskAt(fileMasks, file); }
Bitboard rankMask(int32_t rank) { return maskAt(rankMasks, rank); }

// ---------------------------------------------------------------------------
// Pattern shifter

namespace {

// One step of a pattern; an east or west step clears the edge file it would
// push across, north and south steps lose what leaves the word.
SquarePattern stepNorth(const SquarePattern& x) { return {x.first + 8, x.second << 8}; }
SquarePattern stepSouth(const SquarePattern& x) { return {x.first - 8, x.second >> 8}; }
SquarePattern stepWest(const SquarePattern& x) { return {x.first - 1, (x.second & notFileA) >> 1}; }
SquarePattern stepEast(const SquarePattern& x) { return {x.first + 1, (x.second & notFileH) << 1}; }

// Rank of a square with floor division, so that square -1 lies on rank -1.
int32_t floorRank(Square s) { return s >= 0 ? s / 8 : -((-s + 7) / 8); }

void append(std::vector<SquarePattern>& out, const std::vector<SquarePattern>& xs) {
    out.insert(out.end(), xs.begin(), xs.end());
}

}  // namespace

// Walks the centre's file first, then sideways from each square of it. Each walk starts again from
// an unshifted or only vertically shifted pattern, since bits dropped at one edge would not come
// back on the way to the other.
std::vector<SquarePattern> shiftPattern(Bitboard base, Square centre) {
    const SquarePattern start{centre, base};
    std::vector<SquarePattern> vertical{start};
    append(vertical, stepsWhile<SquarePattern>(
                         stepNorth, [](const SquarePattern& x) { return x.first <= 63; }, start));
    append(vertical, stepsWhile<SquarePattern>(
                         stepSouth, [](const SquarePattern& x) { return x.first >= 0; }, start));

    std::vector<SquarePattern> out;
    out.reserve(64);
    for (const SquarePattern& v : vertical) {
        const int32_t rank = floorRank(v.first);
        // Square numbers run on across ranks, so a sideways walk ends where the rank changes: east
        // of square 7 is 8 on rank 1, and west of 0 is -1 on rank -1. Plain division would put -1
        // on rank 0.
        const auto sameRank = [rank](const SquarePattern& x) { return floorRank(x.first) == rank; };
        out.push_back(v);
        append(out, stepsWhile<SquarePattern>(stepWest, sameRank, v));
        append(out, stepsWhile<SquarePattern>(stepEast, sameRank, v));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Groups and descriptors

std::vector<RayEntry> rayGroups(RayFn ray, Square origin, int32_t n, int32_t fullLength) {
    // No blocker: the whole ray up to the edge, and only the empty occupancy.
    std::vector<RayEntry> out{{0, ray(fullLength, origin, 0xFF), {0}}};
    // First blocker at distance n - j: the squares beyond it are free.
    for (int32_t j = n - 1; j >= 0; --j) {
        const uint32_t b = 1u << j;
        // When n > 0 the full ray is one square longer than the relevant one, so the blocker's bit
        // j becomes bit j + 1 here. Bits from there up select the nearest square through the
        // blocker, which is itself attacked. East from square 0 with n = 6 and j = 4, the blocker
        // is at distance 2 and the reach is distances 1 and 2.
        const auto reach = static_cast<uint8_t>(0xFFu << (j + 1));
        RayEntry e{ray(n, origin, static_cast<uint8_t>(b)), ray(fullLength, origin, reach), {}};
        e.occupancies.reserve(b);
        // The bits of x lie below j and stand for squares behind the blocker, so they vary freely
        // without changing the attack set.
        for (uint32_t x = 0; x < b; ++x) e.occupancies.push_back(ray(n, origin, static_cast<uint8_t>(x | b)));
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Group> squareGroups(bool fileRank, Square s) {
    const auto& rays = fileRank ? fileRankRays : diagonalRays;
    // Blockers are placed on the relevant lengths only, since a piece on the last square hides
    // nothing behind it. The attack sets use the full lengths, because that last square can still
    // be attacked.
    const RayLengths rel = relevantRayLengths(s);
    const RayLengths full = fullRayLengths(s);
    const auto& n = fileRank ? rel.fileRank : rel.diagonal;
    const auto& len = fileRank ? full.fileRank : full.diagonal;
    std::array<std::vector<RayEntry>, 4> e;
    for (int i = 0; i < 4; ++i) e[i] = rayGroups(rays[i], s, n[i], len[i]);

    std::vector<Group> out;
    // A ray of relevant length n has n + 1 entries. A rook on square 0 has lengths 6, 6, 0 and 0,
    // which gives 7 * 7 = 49 groups.
    out.reserve(e[0].size() * e[1].size() * e[2].size() * e[3].size());
    for (const RayEntry& e0 : e[0])
        for (const RayEntry& e1 : e[1])
            for (const RayEntry& e2 : e[2])
                for (const RayEntry& e3 : e[3]) {
                    Group g{e0.blockers | e1.blockers | e2.blockers | e3.blockers,
                            e0.attacks | e1.attacks | e2.attacks | e3.attacks,
                            {}};
                    g.grOccupancies.reserve(e0.occupancies.size() * e1.occupancies.size() * e2.occupancies.size() *
                                            e3.occupancies.size());
                    // The four rays share no square, so each combination is a different occupancy.
                    // For the rook on square 0 the groups together hold 64 * 64 = 4096 of them.
                    for (Bitboard x0 : e0.occupancies)
                        for (Bitboard x1 : e1.occupancies)
                            for (Bitboard x2 : e2.occupancies)
                                for (Bitboard x3 : e3.occupancies) g.grOccupancies.push_back(x0 | x1 | x2 | x3);
                    out.push_back(std::move(g));
                }
    return out;
}

std::vector<std::pair<Bitboard, Bitboard>> groupPairs(const std::vector<Group>& groups) {
    std::vector<std::pair<Bitboard, Bitboard>> out;
    for (const Group& g : groups)
        for (Bitboard o : g.grOccupancies) out.emplace_back(o, g.grAttacks);
    return out;
}

namespace {

DescriptorList descriptorOf(bool fileRank, Square s, const std::array<uint64_t, 64>& magics,
                            const std::array<int32_t, 64>& shifts) {
    DescriptorList out;
    for (const auto& [occ, attacks] : groupPairs(squareGroups(fileRank, s)))
        out.emplace_back(magicIndex(s, occ, magics, shifts), attacks);
    // Sorting brings equal pairs together, as std::unique drops only neighbours. Pairs with one
    // index but different attack sets both stay, for buildMagicTables to report.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

DescriptorList bishopDescriptor(Square s) { return descriptorOf(false, s, bishopMagics, bishopShifts); }
DescriptorList rookDescriptor(Square s) { return descriptorOf(true, s, rookMagics, rookShifts); }

// ---------------------------------------------------------------------------
// Builder

int32_t magicIndex(Square s, Bitboard occ, const std::array<uint64_t, 64>& magics,
                   const std::array<int32_t, 64>& shifts) {
    if (s < 0 || s > 63) fatal("magicIndex: Index (" + std::to_string(s) + ") out of range ((0,63))");
    const int32_t shift = shifts[s];
    if (shift < 0) fatal("magicIndex: negative shift (" + std::to_string(shift) + ") for square " + std::to_string(s));
    // Shifting a 64-bit word by 64 or more is undefined in C++, so this case is answered before
    // the shift.
    if (shift >= 64) return 0;
    // The product wraps modulo 2^64 and its top 64 - shift bits form the index: a shift of 52
    // leaves 12 bits, 0 to 4095.
    return static_cast<int32_t>((occ * magics[s]) >> shift);
}

// Works in two passes, because the table can be allocated only when the largest index of each
// square is known. The first pass keeps the lists, so the descriptor runs once per square.
MagicTables buildMagicTables(const TableDescriptor& descriptor) {
    std::array<DescriptorList, 64> lists;
    MagicTables t{{}, {}};
    int64_t total = 0;
    for (Square s = 0; s < 64; ++s) {
        lists[s] = descriptor(s);
        if (lists[s].empty()) fatal("buildMagicTables: empty descriptor list for square " + std::to_string(s));
        int32_t top = lists[s].front().first;
        for (const auto& p : lists[s]) top = std::max(top, p.first);
        t.offsets[s] = static_cast<int32_t>(total);
        // The sum is taken in 64 bits so that it can pass INT32_MAX and be caught by the test
        // below, before it is narrowed to an offset.
        total += int64_t{top} + 1;
        if (total > INT32_MAX)
            fatal("buildMagicTables: table longer than 2^31 - 1 entries at square " + std::to_string(s));
    }
    t.offsets[64] = static_cast<int32_t>(total);
    t.table.assign(static_cast<size_t>(total), 0);

    // An entry of 0 could be an unused slot or an empty attack set, so used slots are marked
    // separately.
    std::vector<bool> written(static_cast<size_t>(total), false);
    for (Square s = 0; s < 64; ++s) {
        const int32_t size = t.offsets[s + 1] - t.offsets[s];
        for (const auto& [i, attacks] : lists[s]) {
            if (i < 0 || i >= size) {
                fatal("buildMagicTables: square " + std::to_string(s) + " index (" + std::to_string(i) +
                      ") out of range ((0," + std::to_string(size - 1) + "))");
            }
            const size_t k = static_cast<size_t>(t.offsets[s] + i);
            // Two occupancies may share an index as long as their attack sets agree.
            if (written[k] && t.table[k] != attacks) {
                fatal("buildMagicTables: square " + std::to_string(s) + " index " + std::to_string(i) +
                      " has two attack sets");
            }
            t.table[k] = attacks;
            written[k] = true;
        }
    }
    return t;
}

}  // namespace zandrel
