/*
 * Checks the text form of the statistics and evaluation records, and that copying a search state
 * gives it a position stack of its own while the tables behind it stay shared.
 */
#include "Struct/Status.h"

#include <gtest/gtest.h>

using namespace zandrel;

TEST(StatusRender, Stats) {
    EXPECT_EQ(render(Stats{12345, 0}), "Stats {nodes = 12345, maxmvs = 0}");
    EXPECT_EQ(render(Stats{-3, 0}), "Stats {nodes = -3, maxmvs = 0}");
    std::string out;
    renderPrec(out, Stats{12345, 0}, 11);
    EXPECT_EQ(out, "(Stats {nodes = 12345, maxmvs = 0})");
    // Beyond 32 bits, as a long analysis reaches.
    EXPECT_EQ(render(Stats{5000000000LL, 1}), "Stats {nodes = 5000000000, maxmvs = 1}");
}

TEST(StatusRender, EvalState) {
    EXPECT_EQ(render(EvalState{}), "EvalState {esDParams = [], esIParams = []}");
    EXPECT_EQ(render(EvalState{{1.0, -0.5, 0.05, 2.0e7}, {1, -1}}),
              "EvalState {esDParams = [1.0,-0.5,5.0e-2,2.0e7], esIParams = [1,-1]}");
}

TEST(State, SharesTablesBetweenCopies) {
    auto hist = std::make_shared<History>();
    hist->fill(0);
    PCacheEn block[4] = {};
    Cache handle{block, 3, 0, ~uint64_t{3}, 7};
    MyState a{{emptyPos}, handle, hist, Stats{}, std::make_shared<const EvalState>()};
    // The copy duplicates the pointer to the history and the cache handle, not the memory behind
    // them, so b's write of 42 shows through a, while b's pushed position leaves a.stack at one.
    MyState b = a;
    b.stack.push_back(emptyPos);
    (*b.hist)[5] = 42;
    EXPECT_EQ((*a.hist)[5], 42);
    EXPECT_EQ(a.hash, handle);
    EXPECT_EQ(b.hash.memory, a.hash.memory);
    EXPECT_EQ(a.mstats, (Stats{0, 0}));
    EXPECT_EQ(a.stack.size(), 1u);
}
