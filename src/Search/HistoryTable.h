// The history table: one counter per (source, target, depth slot), which the
// search lowers for quiet moves that cut off and the move lists read to put
// quiet moves in order, lowest counter first.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace zandrel {

inline constexpr int histSlots = 20;
inline constexpr int histSize = 64 * 64 * histSlots;  // 81,920 counters

// Counter (from, to, slot) is element histPairIndex(histPair(from, to)) +
// slot: the 20 slots of one square pair lie together.
using History = std::array<int32_t, histSize>;

// A new table, every counter 0.
std::shared_ptr<History> newHist();

// Slot for a distance from the root: 0..19 as it is; deeper (or, taken as
// unsigned, negative) counts as 19, so that no slot reaches another move's
// counters. The search's history ply is this of its plies from the root.
constexpr int histSlot(int32_t slot) {
    return static_cast<int>(std::min(static_cast<uint32_t>(slot), uint32_t{histSlots - 1}));
}

// The number of the square pair (from, to), squares 0..63: a normal move's
// word.
constexpr int histPair(int from, int to) { return from * 64 + to; }

// The element of slot 0 of square pair `pair`; its other slots follow it.
constexpr uint32_t histPairIndex(uint32_t pair) { return pair * histSlots; }

constexpr uint32_t histIndex(int from, int to, int slot) { return histPairIndex(histPair(from, to)) + histSlot(slot); }

// The counter of (from, to, slot); from and to are squares 0..63.
inline int32_t valHist(const History& h, int from, int to, int slot) { return h[histIndex(from, to, slot)]; }

// Whether an update at slot `slot` changes the counter of slot `other` of
// the same pair (both 0..19): `other` has its parity and lies within 8 of it.
constexpr bool histReaches(int slot, int other) {
    const int gap = other - slot;
    return (gap & 1) == 0 && gap >= -8 && gap <= 8;
}

// Updates the counter of (from, to, slot) and the other slots of the pair
// that histReaches names. flag true lowers them, false raises them, by 8 at
// the slot itself, 16 at slot+2, +4, +6, +8, and 8, 4, 2, 1 at slot-2, -4,
// -6, -8. Counters wrap modulo 2^32.
inline void toHist(History& h, bool flag, int from, int to, int slot) {
    slot = histSlot(slot);
    int32_t* const pair = h.data() + histPairIndex(histPair(from, to));
    const int32_t sign = flag ? -1 : 1;
    auto add = [pair, sign](int s, int32_t amount) {
        pair[s] = static_cast<int32_t>(static_cast<uint32_t>(pair[s]) + static_cast<uint32_t>(sign * amount));
    };
    add(slot, 8);
    for (int d = 2; slot + d < histSlots && histReaches(slot, slot + d); d += 2) add(slot + d, 16);
    for (int d = 2, amount = 8; d <= slot && histReaches(slot, slot - d); d += 2, amount /= 2) add(slot - d, amount);
}

}  // namespace zandrel
