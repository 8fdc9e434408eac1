#include "tools/depthbench/DepthBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Moves/Board.h"
#include "support/ChildProcess.h"

namespace zandrel::depthbench {
namespace {

bool tableEmpty(const Cache& c) {
    return std::all_of(c.memory, c.memory + c.mask + 1, [](const PCacheEn& e) { return e == PCacheEn{}; });
}

// Wraps a search: records what each call is handed and how the state looks
// when it starts, then passes the call on.
struct Recorder {
    struct Call {
        ABC abc;
        bool freshState;  // the position alone, 0 nodes, empty table and history
        SearchResult result;
        int64_t nodesAfter;
    };
    DepthSearch inner;
    std::vector<Call> calls;

    DepthSearch function() {
        return [this](MyState& s, const ABC& abc) {
            const bool fresh = s.stack.size() == 1 && s.stack.back() == benchPosition() && s.mstats.nodes == 0 &&
                               s.hash.gen == 0 && tableEmpty(s.hash) &&
                               std::all_of(s.hist->begin(), s.hist->end(), [](int32_t v) { return v == 0; });
            SearchResult r = inner(s, abc);
            calls.push_back({abc, fresh, r, s.mstats.nodes});
            return r;
        };
    }
};

// A stand-in that leaves traces a later run must not see: a table entry, a
// history count and nodes.
SearchResult standIn(MyState& s, const ABC& abc) {
    writeCache(s.hash, s.stack.back().zobkey, abc.maxdepth, 1, 7, 0, 1);
    (*s.hist)[abc.maxdepth] += 1;
    s.mstats.nodes += 1000 * abc.maxdepth;
    return {abc.maxdepth, {makeNormalMove(abc.maxdepth, 2)}, {makeNormalMove(3, abc.maxdepth)}};
}

void expectSixSearchesFedInOrder(const std::vector<Recorder::Call>& calls) {
    ASSERT_EQ(calls.size(), 6u);
    for (size_t i = 0; i < calls.size(); ++i) {
        const ABC& abc = calls[i].abc;
        EXPECT_EQ(abc.maxdepth, static_cast<int32_t>(i + 1));
        EXPECT_EQ(abc.window, 16);
        EXPECT_TRUE(abc.best);
        EXPECT_EQ(abc.stoptime, 0);
        EXPECT_EQ(calls[i].freshState, i == 0) << "depth " << i + 1;
        if (i == 0) {
            EXPECT_EQ(abc.lastscore, std::nullopt);
            EXPECT_TRUE(abc.lastpv.empty());
            EXPECT_TRUE(abc.rootmvs.empty());
        } else {
            EXPECT_EQ(abc.lastscore, calls[i - 1].result.score);
            EXPECT_EQ(abc.lastpv, calls[i - 1].result.pv);
            EXPECT_EQ(abc.rootmvs, calls[i - 1].result.rootmvs);
        }
    }
}

TEST(DepthBench, RunFeedsSixDepthsFromAFreshState) {
    Recorder rec{standIn, {}};
    benchRun(rec.function());
    expectSixSearchesFedInOrder(rec.calls);
    EXPECT_EQ(rec.calls.back().nodesAfter, 21000);  // the node count carries over the depths
    // The next run starts afresh again.
    rec.calls.clear();
    benchRun(rec.function());
    expectSixSearchesFedInOrder(rec.calls);
}

// The real search entry: two runs see the same fresh state at their first
// depth and end with the same results and node counts; nothing is printed.
TEST(DepthBench, RunsOfTheRealSearchRepeat) {
    const BenchCtxMon ctx;
    Recorder first{searchEntry(ctx), {}}, second{searchEntry(ctx), {}};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    benchRun(first.function());
    benchRun(second.function());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    expectSixSearchesFedInOrder(first.calls);
    ASSERT_EQ(second.calls.size(), first.calls.size());
    for (size_t i = 0; i < first.calls.size(); ++i) {
        EXPECT_EQ(second.calls[i].result, first.calls[i].result) << "depth " << i + 1;
        EXPECT_EQ(second.calls[i].nodesAfter, first.calls[i].nodesAfter) << "depth " << i + 1;
        if (i > 0) {
            EXPECT_GT(first.calls[i].nodesAfter, first.calls[i - 1].nodesAfter);
        }
    }
    // The rook ending is a mate in 2 (c3c2, per Debian's stockfish), which
    // depth 6 finds.
    ASSERT_FALSE(first.calls.back().result.pv.empty());
    EXPECT_EQ(showMove(first.calls.back().result.pv.front()), "c3c2");
}

TEST(DepthBench, ContextDropsMessagesAndHasNoClock) {
    const BenchCtxMon ctx;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ctx.informCtx(LogMes{"log"});
    ctx.informCtx(BestMv{5, 2, 100, {makeNormalMove(1, 2)}});
    ctx.informCtx(InfoStr{"text"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_THROW(ctx.timeCtx(), FatalError);
}

TEST(DepthBench, ProgramListsItsOneBenchmark) {
    if (std::string_view(ZANDREL_DEPTHBENCH_PROGRAM).empty()) {
        GTEST_SKIP() << "depthbench is not built: Google Benchmark was not found";
    }
    EXPECT_EQ(testing::runProgram(ZANDREL_DEPTHBENCH_PROGRAM " --benchmark_list_tests"),
              (testing::ProgramRun{0, "depth 5\n"}));
}

}  // namespace
}  // namespace zandrel::depthbench
