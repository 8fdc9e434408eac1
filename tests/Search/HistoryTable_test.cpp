#include "Search/HistoryTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>

using namespace zandrel;

namespace {

// The table a flag-false update of (from, to, slot) should leave on a zero
// table: the changes listed by slot of the pair, nothing anywhere else.
History expected(int from, int to, const std::map<int, int32_t>& changes) {
    History h{};
    for (const auto& [slot, amount] : changes) h[(from * 64 + to) * 20 + slot] = amount;
    return h;
}

}  // namespace

TEST(HistoryTable, NewTableIsZero) {
    const auto h = newHist();
    for (int32_t v : *h) ASSERT_EQ(v, 0);
    EXPECT_EQ(h->size(), 81920u);
}

TEST(HistoryTable, SpreadOverSlotsOfTheSameParity) {
    struct Case {
        int slot;
        std::map<int, int32_t> changes;
    };
    const Case cases[] = {
        {0, {{0, 8}, {2, 16}, {4, 16}, {6, 16}, {8, 16}}},
        {19, {{19, 8}, {17, 8}, {15, 4}, {13, 2}, {11, 1}}},
        {10, {{10, 8}, {12, 16}, {14, 16}, {16, 16}, {18, 16}, {8, 8}, {6, 4}, {4, 2}, {2, 1}}},
        {13, {{13, 8}, {15, 16}, {17, 16}, {19, 16}, {11, 8}, {9, 4}, {7, 2}, {5, 1}}},
        {1, {{1, 8}, {3, 16}, {5, 16}, {7, 16}, {9, 16}}},
        {3, {{3, 8}, {5, 16}, {7, 16}, {9, 16}, {11, 16}, {1, 8}}},
        // The edges of the reach: slot 0 lowest below, slot 19 or 18 highest above.
        {2, {{2, 8}, {4, 16}, {6, 16}, {8, 16}, {10, 16}, {0, 8}}},
        {8, {{8, 8}, {10, 16}, {12, 16}, {14, 16}, {16, 16}, {6, 8}, {4, 4}, {2, 2}, {0, 1}}},
        {12, {{12, 8}, {14, 16}, {16, 16}, {18, 16}, {10, 8}, {8, 4}, {6, 2}, {4, 1}}},
        {18, {{18, 8}, {16, 8}, {14, 4}, {12, 2}, {10, 1}}},
        // Deeper than the table: slot 19 for writes and reads alike.
        {20, {{19, 8}, {17, 8}, {15, 4}, {13, 2}, {11, 1}}},
        {57, {{19, 8}, {17, 8}, {15, 4}, {13, 2}, {11, 1}}},
    };
    // The pairs at both ends of the array and one in the middle (e2e4).
    const std::pair<int, int> pairs[] = {{0, 0}, {63, 63}, {12, 28}};
    for (const auto& [from, to] : pairs) {
        for (const Case& k : cases) {
            History h{};
            toHist(h, false, from, to, k.slot);
            EXPECT_EQ(h, expected(from, to, k.changes)) << "pair " << from << "-" << to << " slot " << k.slot;
            for (const auto& [slot, amount] : k.changes) EXPECT_EQ(valHist(h, from, to, slot), amount);

            // The flag true gives the same changes lowered, and cancels a raise.
            History low{};
            toHist(low, true, from, to, k.slot);
            for (int i = 0; i < histSize; ++i) ASSERT_EQ(low[i], -h[i]);
            toHist(h, true, from, to, k.slot);
            EXPECT_EQ(h, History{});
        }
    }
}

// The deferred move lists keep a counter's value before an update exactly
// where histReaches says the update changes it: it must name the slots that
// toHist changes, no more and no fewer.
TEST(HistoryTable, ReachNamesTheSlotsAnUpdateChanges) {
    for (int slot = 0; slot < histSlots; ++slot) {
        History h{};
        toHist(h, false, 12, 28, slot);
        for (int other = 0; other < histSlots; ++other)
            EXPECT_EQ(histReaches(slot, other), valHist(h, 12, 28, other) != 0) << slot << " " << other;
    }
    // Both ways at the edge of the reach, and the nearest slots of the other parity.
    const std::pair<int, int> reached[] = {{0, 8}, {8, 0}, {19, 11}, {11, 19}, {10, 10}};
    const std::pair<int, int> missed[] = {{0, 10}, {10, 0}, {9, 10}, {10, 11}, {19, 9}};
    for (const auto& [slot, other] : reached) EXPECT_TRUE(histReaches(slot, other)) << slot << " " << other;
    for (const auto& [slot, other] : missed) EXPECT_FALSE(histReaches(slot, other)) << slot << " " << other;
}

TEST(HistoryTable, ReadsOfDeepSlotsSeeSlot19) {
    History h{};
    toHist(h, true, 12, 28, 19);
    EXPECT_EQ(valHist(h, 12, 28, 19), -8);
    EXPECT_EQ(valHist(h, 12, 28, 20), -8);
    EXPECT_EQ(valHist(h, 12, 28, 1000), -8);
    EXPECT_EQ(valHist(h, 12, 29, 0), 0) << "the next pair's slot 0 lies right after slot 19";
}

// The slot of a distance from the root: the distance up to 19, 19 beyond,
// and 19 for a negative one, which no search reaches.
TEST(HistoryTable, SlotOfADistance) {
    const std::pair<int32_t, int> cases[] = {{0, 0},     {1, 1},          {18, 18}, {19, 19},       {20, 19},
                                             {1000, 19}, {INT32_MAX, 19}, {-1, 19}, {INT32_MIN, 19}};
    for (const auto& [distance, slot] : cases) EXPECT_EQ(histSlot(distance), slot) << distance;
}

TEST(HistoryTable, CountersWrapAround) {
    History h{};
    h[(5 * 64 + 6) * 20 + 4] = INT32_MIN + 3;
    h[(5 * 64 + 6) * 20 + 6] = INT32_MAX - 1;
    toHist(h, true, 5, 6, 4);
    EXPECT_EQ(valHist(h, 5, 6, 4), INT32_MAX - 4);
    toHist(h, false, 5, 6, 4);
    toHist(h, false, 5, 6, 4);  // slot 6 gains 16 twice
    EXPECT_EQ(valHist(h, 5, 6, 6), INT32_MIN + 14);
}
