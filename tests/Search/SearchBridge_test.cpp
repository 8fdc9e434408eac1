// The search over the real node layer, through the entry the programs call,
// and the engine's per-depth search.
#include "Search/SearchBridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Config/Config.h"
#include "engine/InfoLines.h"
#include "support/Deepen.h"
#include "support/NodeFixture.h"

namespace zandrel {
namespace {

using testing::NodeFixture;

struct Deepened {
    std::vector<SearchResult> perDepth;
    std::vector<int64_t> nodes;
};

Deepened deepen(NodeFixture& f, int depth, Origins origins = Origins::On) {
    Deepened out;
    testing::deepenSearch(f.node, f.state, depth, origins, [&out](int, const SearchResult& r, int64_t nodes) {
        out.perDepth.push_back(r);
        out.nodes.push_back(nodes);
    });
    return out;
}

std::string firstMove(const SearchResult& r) { return r.pv.empty() ? "" : showMove(r.pv.front()); }

TEST(SearchReal, MatesAreFoundWithTheirDistance) {
    struct Case {
        const char* fen;
        int depth;
        const char* move;
        int32_t score;  // the mate score less the plies to the mate
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", 19999},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 4, "d5f6", 19997},
        {"7k/4Q3/6K1/8/8/8/8/8 w - - 0 1", 3, "", 19999},  // mates, never the stalemate e7f7
    };
    for (const Case& c : cases) {
        NodeFixture f(c.fen);
        const SearchResult r = deepen(f, c.depth).perDepth.back();
        if (*c.move) {
            EXPECT_EQ(firstMove(r), c.move) << c.fen;
        }
        EXPECT_NE(firstMove(r), "e7f7") << c.fen;
        EXPECT_EQ(r.score, c.score) << c.fen;
        EXPECT_EQ(f.state.stack.size(), 1u);
    }
}

TEST(SearchReal, StalemateAndRepetitionScoreZero) {
    NodeFixture stale("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    const SearchResult s = deepen(stale, 3).perDepth.back();
    EXPECT_EQ(s.score, 0);
    EXPECT_TRUE(s.pv.empty());

    // A queen down, White can only repeat: Kg1-h1 reaches a position seen before.
    NodeFixture rep("3qk3/8/8/8/8/8/8/6K1 w - - 0 1");
    rep.play({"g1h1", "d8d7", "h1g1", "d7d8"});
    const SearchResult r = deepen(rep, 4).perDepth.back();
    EXPECT_EQ(r.score, 0);
    EXPECT_EQ(firstMove(r), "g1h1");
}

TEST(SearchReal, DeterministicAndOriginsChangeNothing) {
    const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
    NodeFixture a(fen), b(fen), c(fen);
    const Deepened ra = deepen(a, 6), rb = deepen(b, 6), rc = deepen(c, 6, Origins::Off);
    EXPECT_EQ(ra.perDepth, rb.perDepth);
    EXPECT_EQ(ra.nodes, rb.nodes);
    EXPECT_EQ(ra.perDepth, rc.perDepth);
    EXPECT_EQ(ra.nodes, rc.nodes);
    for (const SearchResult& r : ra.perDepth) EXPECT_FALSE(r.pv.empty());
}

TEST(SearchReal, DeepSearchesRunClean) {
    // Middle game, an ending with passed pawns, and one with promotions near.
    const std::pair<const char*, int> cases[] = {
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8", 8},
        {"8/2k5/8/2p5/2P5/8/5K2/8 w - - 0 1", 10},
        {"8/1P4k1/8/8/8/8/5pK1/8 w - - 0 1", 8},
    };
    for (const auto& [fen, depth] : cases) {
        NodeFixture f(fen);
        const Deepened r = deepen(f, depth);
        EXPECT_FALSE(r.perDepth.back().pv.empty()) << fen;
        EXPECT_EQ(f.state.stack.size(), 1u) << fen;
        // The root moves for the next depth begin with the line's first move.
        EXPECT_EQ(r.perDepth.back().rootmvs.front(), r.perDepth.back().pv.front()) << fen;
    }
}

// A cancel reaches every depth. A first depth that is over within 4096
// nodes (nearly all are) is searched to its end; a longer one is cut at its
// first check and yields the best of the root moves it finished, or none.
TEST(SearchReal, CancelAbortsAtAnyDepth) {
    std::atomic<bool> cancel{true};
    NodeFixture f;
    ABC abc;
    abc.maxdepth = 1;
    abc.best = true;
    const SearchResult one = alphaBetaSearch(f.node, abc, &cancel);
    EXPECT_FALSE(one.pv.empty());
    {
        // Much pawn tension: the whole depth-1 search takes over 8 million nodes.
        NodeFixture slow("1n1qkbnr/r2b4/2pp4/ppPPpppp/PP2PPPP/8/4NKB1/RNBQ3R b - - 2 13");
        alphaBetaSearch(slow.node, abc, &cancel);
        EXPECT_LT(slow.state.mstats.nodes, 20000);
    }
    abc.maxdepth = 6;
    abc.lastpv = one.pv;
    abc.lastscore = one.score;
    abc.rootmvs = one.rootmvs;
    const SearchResult six = alphaBetaSearch(f.node, abc, &cancel);
    EXPECT_EQ(six.pv, one.pv);  // aborted before its first move: the last line stands
    EXPECT_EQ(six.score, one.score);
}

// A node limit ends the search once the node layer's count has reached it:
// the count passes the limit by at most a hundredth of it and 64 nodes,
// also at a limit below the 4096 nodes between clock checks and at a first
// depth. A limit the search does not reach changes nothing.
TEST(SearchReal, TheNodeLimitEndsTheSearchAtTheCount) {
    using testing::startFen;
    const struct {
        std::string_view fen;
        int32_t depth;
        int64_t limit;
        bool cut;
    } cases[] = {
        {startFen, 7, 20000, true},
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8", 6, 10000, true},
        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8", 6, 1000, true},
        {"8/2k5/3p4/p2P1p2/P2P1P2/8/8/4K3 w - - 0 1", 12, 2000, true},
        {"1n1qkbnr/r2b4/2pp4/ppPPpppp/PP2PPPP/8/4NKB1/RNBQ3R b - - 2 13", 1, 0, true},
        {"1n1qkbnr/r2b4/2pp4/ppPPpppp/PP2PPPP/8/4NKB1/RNBQ3R b - - 2 13", 1, 1000, true},
        {startFen, 3, 1000000, false},
    };
    for (const auto& c : cases) {
        NodeFixture limited(c.fen), free(c.fen);
        ABC abc;
        abc.maxdepth = c.depth;
        abc.best = true;
        const SearchResult unlimited = alphaBetaSearch(free.node, abc);
        abc.maxnodes = c.limit;
        const SearchResult r = alphaBetaSearch(limited.node, abc);
        EXPECT_EQ(r.cut, c.cut) << c.fen;
        if (c.cut) {
            EXPECT_GE(limited.state.mstats.nodes, c.limit) << c.fen;
            EXPECT_LE(limited.state.mstats.nodes, c.limit + c.limit / 100 + 64) << c.fen;
            EXPECT_LT(limited.state.mstats.nodes, free.state.mstats.nodes) << c.fen;
        } else {
            EXPECT_EQ(limited.state.mstats.nodes, free.state.mstats.nodes) << c.fen;
            EXPECT_EQ(r.pv, unlimited.pv) << c.fen;
        }
    }
}

// ---------------------------------------------------------------------------
// The engine's per-depth search

template <typename T>
std::vector<T> drain(Queue<T>& q) {
    std::vector<T> items;
    while (auto item = q.tryPop()) items.push_back(std::move(*item));
    return items;
}

TEST(SearchOneDepth, ReportsAndHandsBackTheState) {
    for (bool withLog : {true, false}) {
        TransTab table(uint64_t{1} << 18);
        Ctx ctx(withLog ? std::make_unique<LogQueue>() : nullptr, WallTime{1700000000, 0}, 0, "",
                Chg{defaultGConfig(), false, nullptr, MyState{}, std::nullopt, 0, White});
        MyState state = testing::stateFromFen(table, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
        state.mstats.nodes = 1000;  // the counter of the state, not of this depth, is reported
        DepthResult r = searchOneDepth(ctx, 2, 0, std::move(state), std::nullopt, {}, {});
        EXPECT_EQ(r.pv, (std::vector<Move>{makeNormalMove(0, 56)}));
        EXPECT_EQ(r.score, 19999);
        EXPECT_EQ(r.rootmvs.front(), r.pv.front());
        EXPECT_EQ(r.state.stack.size(), 1u);
        EXPECT_GT(r.state.mstats.nodes, 1000);

        const std::vector<InfoToGui> infos = drain(ctx.infoQueue);
        ASSERT_GE(infos.size(), 2u);
        EXPECT_EQ(infos.front(), InfoToGui{InfoD{2}});
        const Info& last = std::get<Info>(infos.back());
        EXPECT_EQ(last.infoDepth, 2);
        EXPECT_EQ(last.infoScore, 19999);
        EXPECT_EQ(last.infoNodes, r.state.mstats.nodes);
        EXPECT_EQ(last.infoPv, r.pv);
        if (withLog) {
            const std::vector<std::string> lines = drain(*ctx.logQueue);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines.front().find(" [Info]: start search for depth 2"), std::string::npos) << lines.front();
            EXPECT_NE(lines.back().find(" [Info]: score 19999 path [a1a8]"), std::string::npos) << lines.back();
            bool statistics = false;
            for (const std::string& l : lines)
                statistics |= l.find("[Info]: Search statistics after draft 2:") != std::string::npos;
            EXPECT_TRUE(statistics);
        }
    }
}

// A depth that finds no line of its own sends no best line (the GUI would
// read a "pv" without a move) and says so.
TEST(SearchOneDepth, NoLineOfItsOwnIsNotSent) {
    for (const char* fen : {"1R6/2NB4/8/k7/1Pp5/P7/8/7K b - - 0 1",  // the search sees no move of Black's
                            "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {     // mate
        TransTab table(uint64_t{1} << 18);
        Ctx ctx(nullptr, WallTime{1700000000, 0}, 0, "",
                Chg{defaultGConfig(), false, nullptr, MyState{}, std::nullopt, 0, White});
        DepthResult r = searchOneDepth(ctx, 2, 0, testing::stateFromFen(table, fen), std::nullopt, {}, {});
        EXPECT_FALSE(r.ownLine) << fen;
        EXPECT_FALSE(r.cut) << fen;
        EXPECT_TRUE(r.pv.empty()) << fen;
        EXPECT_EQ(r.report.infoDepth, 2) << fen;
        for (const InfoToGui& m : drain(ctx.infoQueue)) EXPECT_FALSE(std::holds_alternative<Info>(m)) << fen;
    }
}

TEST(SearchOneDepth, NegativeScoreLogLine) {
    TransTab table(uint64_t{1} << 18);
    Ctx ctx(std::make_unique<LogQueue>(), WallTime{1700000000, 0}, 0, "",
            Chg{defaultGConfig(), false, nullptr, MyState{}, std::nullopt, 0, White});
    DepthResult r = searchOneDepth(ctx, 1, 0, testing::stateFromFen(table, "3qk3/8/8/8/8/8/8/6K1 w - - 0 1"),
                                   std::nullopt, {}, {});
    ASSERT_LT(r.score, 0);
    const std::vector<std::string> lines = drain(*ctx.logQueue);
    EXPECT_NE(lines.back().find("[Info]: score " + std::to_string(r.score) + " path [" + showMove(r.pv.front()) + "]"),
              std::string::npos)
        << lines.back();
}


// A depth cut short after it found a mate answers with that line's mate
// distance, the one the line had when it was sent as the new best: a GUI
// shows the raw flat score as "mate 0", mated already. The cut comes at a
// chosen clock check, so the machine's speed does not matter.
TEST(SearchReal, ACutDepthKeepsTheMateDistanceOfItsLine) {
    NodeFixture f("8/R7/1k5P/8/3R3P/5N2/8/4KB2 b - - 4 34");
    const SearchResult eight = deepen(f, 8).perDepth.back();
    ASSERT_LT(eight.score, 0);
    ASSERT_GT(eight.score, -mateThreshold);  // the mate is found at depth 9 only
    ABC abc;
    abc.maxdepth = 9;
    abc.lastpv = eight.pv;
    abc.lastscore = eight.score;
    abc.rootmvs = eight.rootmvs;
    abc.window = 24;
    abc.best = true;
    abc.stoptime = 2540;  // cut at check 2541, some 650000 nodes in: past the mate, before the depth's end
    f.ctx.tick = 1;
    f.ctx.messages.clear();
    const SearchResult r = alphaBetaSearch(f.node, abc);
    ASSERT_TRUE(r.cut);
    std::optional<BestMv> sent;
    for (const SearchMes& m : f.ctx.messages)
        if (const auto* b = std::get_if<BestMv>(&m)) sent = *b;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bmPv, r.pv);
    EXPECT_EQ(scoreText(sent->bmScore), " score mate -5");
    EXPECT_EQ(scoreText(r.score), scoreText(sent->bmScore));
}

}  // namespace
}  // namespace zandrel
