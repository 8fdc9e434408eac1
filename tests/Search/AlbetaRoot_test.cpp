// The root search and the search entry over the scripted node layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Search/Albeta.h"
#include "support/AlbetaInside.h"
#include "support/ScriptedNode.h"

namespace zandrel {
namespace {

using testing::ScriptedNode;
using testing::ScriptPos;

constexpr Move T = tacticalFlag;

// A root (position 0) whose moves lead to positions without moves, each
// with its static value from the child's side; move words 1, 2, ...
struct Root {
    explicit Root(std::vector<int32_t> childValues) {
        Move m = 1;
        for (int32_t v : childValues) n.link(0, m++, n.add(ScriptPos{v}));
    }
    SearchResult run(int32_t d, int32_t a = fullWindowLow, int32_t b = fullWindowHigh, std::vector<Move> lastpv = {},
                     std::vector<Move> rootmvs = {}, bool aspiration = false, int64_t stoptime = 0) {
        s.resetState(d, true, stoptime);
        return s.pvRootSearch(a, b, d, lastpv, rootmvs, aspiration);
    }
    // The root moves made, in order (words below 100).
    std::vector<Move> rootMoves() const {
        std::vector<Move> out;
        for (const std::string& c : n.calls("doMove ")) {
            const Move m = static_cast<Move>(std::stoul(c.substr(7)));
            if (m < 100) out.push_back(m);
        }
        return out;
    }
    std::vector<BestMv> bestMoves() const {
        std::vector<BestMv> out;
        for (const SearchMes& m : n.messages)
            if (const auto* b = std::get_if<BestMv>(&m)) out.push_back(*b);
        return out;
    }
    std::vector<std::string> logTexts() const {
        std::vector<std::string> out;
        for (const SearchMes& m : n.messages)
            if (const auto* l = std::get_if<LogMes>(&m)) out.push_back(l->lmText);
        return out;
    }
    ScriptedNode n;
    OriginTree tree;
    Albeta<ScriptedNode> s{n, tree};
};

TEST(RootSearch, RootListOrder) {
    {
        Root r({0, 0, 0});
        r.run(2);
        EXPECT_EQ(r.n.calls("genMoves")[0], "genMoves 2 0 T");
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{1, 2, 3}));
    }
    {
        // rootmvs [1, 2, 3] and lastpv [2, 155]: [2, 1, 3]; the first child
        // tries 155 first.
        Root r({0, 0, 0});
        r.n.pos(2).first = {155};
        r.run(2, fullWindowLow, fullWindowHigh, {2, 155}, {1, 2, 3});
        EXPECT_EQ(r.n.count("genMoves 2 0"), 0);
        EXPECT_EQ(r.n.log[0], "doMove 2");
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{2, 1, 3}));
        EXPECT_EQ(r.n.calls("doMove")[1], "doMove 155");
    }
    {
        Root r({0, 0});
        r.run(2, fullWindowLow, fullWindowHigh, {7}, {1, 2});
        EXPECT_EQ(r.n.calls("doMove")[0], "doMove 7");  // Illegal here, skipped
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{7, 1, 2}));
    }
}

TEST(RootSearch, DepthOneRecordsEveryMoveAndKeepsTheBest) {
    Root r({30, -50, 10});
    const SearchResult res = r.run(1);
    EXPECT_EQ(res.score, 50);
    EXPECT_EQ(res.pv, (std::vector<Move>{2}));
    EXPECT_EQ(res.rootmvs, (std::vector<Move>{2, 3, 1}));
    // Every move gets the full window: three table stores, exact.
    EXPECT_EQ(r.n.calls("ttStore"),
              (std::vector<std::string>{"ttStore 1 2 -30 1 1", "ttStore 1 2 50 2 1", "ttStore 1 2 -10 3 1"}));
    ASSERT_EQ(r.n.chooseCalls.size(), 1u);
    EXPECT_EQ(r.n.chooseCalls[0].size(), 3u);
    EXPECT_EQ(r.bestMoves().size(), 1u);
    EXPECT_EQ(r.n.count("isTimeout"), 0);
}

TEST(RootSearch, FailLowTextOnlyWithoutAspiration) {
    for (bool aspiration : {false, true}) {
        Root r({30, -50});
        const SearchResult res = r.run(2, 0, 100, {}, {}, aspiration);
        EXPECT_EQ(res.score, 0);
        EXPECT_TRUE(res.pv.empty());
        EXPECT_EQ(res.rootmvs, (std::vector<Move>{1, 2}));
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{1}));  // the first move fails low: the loop stops
        const auto texts = r.n.infoStrings();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Failed low at root!"), aspiration ? 0 : 1);
        const auto logs = r.logTexts();
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0], "Search statistics after draft 2:");
        EXPECT_EQ(logs[1], "Nodes: 1, in QS: 0, retrieve: 1, succes: 0");
        const auto cursc = std::find_if(texts.begin(), texts.end(),
                                        [](const std::string& t) { return t.rfind("pvRootSearch", 0) == 0; });
        ASSERT_NE(cursc, texts.end());
        EXPECT_EQ(*cursc,
                  "pvRootSearch: cursc = Path {pathScore = -30, pathDepth = 1, pathMoves = Seq {unseq = "
                  "[a1b1]}, pathOrig = \"static: 30\"}, a = 0");
    }
}

TEST(RootSearch, NewBestAndCut) {
    // Move 1 scores 10, move 2 raises it to 20 (zero window, then PV), move
    // 3 reaches beta.
    Root r({-10, -20, -300, -5});
    const SearchResult res = r.run(2, 0, 100);
    EXPECT_EQ(res.score, 100);
    EXPECT_EQ(res.pv, (std::vector<Move>{3}));
    EXPECT_EQ(res.rootmvs.front(), 3u);
    EXPECT_EQ(r.rootMoves(), (std::vector<Move>{1, 2, 3}));
    const auto best = r.bestMoves();
    ASSERT_EQ(best.size(), 3u);  // two new bests, then the result below depth 7
    EXPECT_EQ(best[0], (BestMv{10, 2, best[0].bmNodes, {1}}));
    EXPECT_EQ(best[1].bmScore, 20);
    EXPECT_EQ(best[2].bmScore, 100);
    EXPECT_EQ(r.n.calls("histUpdate"), (std::vector<std::string>{"histUpdate T 2 0 3"}));
    EXPECT_EQ(r.n.calls("ttStore").back(), "ttStore 2 1 300 3 1");
}

TEST(RootSearch, ReductionGatingAndTheZeroWindowChain) {
    struct Case {
        const char* what;
        Move word;
        bool check;
        DoResult result;
        std::vector<int> depths;  // searches of the children, in order
    };
    // Depth 4: the first move's child at 3 (full window); the second move,
    // worse, searched with a zero window at the reduced depth or at 3.
    const Case cases[] = {
        {"quiet: reduced", 2, false, Exten(0), {3, 2}},
        {"tactical: not reduced", 2 | T, false, Exten(0), {3, 3}},
        {"giving check: not reduced", 2, true, Exten(0), {3, 3}},
        {"extended: one deeper (its null move's reply at 1)", 2, false, Exten(1), {3, 1, 4}},
    };
    for (const Case& c : cases) {
        ScriptedNode n;
        OriginTree tree;
        Albeta<ScriptedNode> s(n, tree);
        const int a = n.add(ScriptPos{-10}), b = n.add(ScriptPos{50, c.check});
        n.link(0, 1, a);
        n.link(0, c.word, b, c.result);
        n.link(a, 100, n.add(ScriptPos{0}));
        n.link(b, 100, n.add(ScriptPos{0}));
        s.resetState(4, true, 0);
        s.pvRootSearch(fullWindowLow, fullWindowHigh, 4, {}, {}, false);
        std::vector<int> depths;
        for (const std::string& g : n.calls("genMoves ")) {
            int d = 0, p = 0;
            char f = 0;
            if (std::sscanf(g.c_str(), "genMoves %d %d %c", &d, &p, &f) == 3 && p == 1) depths.push_back(d);
        }
        EXPECT_EQ(depths, c.depths) << c.what;
    }
}

TEST(RootSearch, BetterLaterMoveIsSearchedAgainAtFullDepthThenWithTheFullWindow) {
    ScriptedNode n;
    OriginTree tree;
    Albeta<ScriptedNode> s(n, tree);
    const int a = n.add(ScriptPos{0}), b = n.add(ScriptPos{0});
    n.link(0, 1, a);
    n.link(0, 2, b);
    n.link(a, 100, n.add(ScriptPos{10}));  // move 1 scores 10
    n.link(b, 100, n.add(ScriptPos{50}));  // move 2 scores 50
    s.resetState(4, true, 0);
    const SearchResult r = s.pvRootSearch(fullWindowLow, fullWindowHigh, 4, {}, {}, false);
    std::vector<int> depths;
    for (const std::string& g : n.calls("genMoves ")) {
        int d = 0, p = 0;
        char f = 0;
        if (std::sscanf(g.c_str(), "genMoves %d %d %c", &d, &p, &f) == 3 && p == 1) depths.push_back(d);
    }
    // Full window for the first move; reduced zero window, full-depth zero
    // window and full window for the second.
    EXPECT_EQ(depths, (std::vector<int>{3, 2, 3, 3}));
    EXPECT_EQ(r.pv.front(), 2u);
}

TEST(RootSearch, CurrentMovesFromDepthSeven) {
    for (int32_t d : {6, 7}) {
        Root r({-10, -20});
        r.n.pos(0).first.insert(r.n.pos(0).first.begin(), 9);  // Illegal
        r.run(d);
        std::vector<CurrMv> cms;
        for (const SearchMes& m : r.n.messages)
            if (const auto* c = std::get_if<CurrMv>(&m)) cms.push_back(*c);
        if (d == 6) {
            EXPECT_TRUE(cms.empty());
            EXPECT_EQ(r.bestMoves().size(), 3u);  // two new bests and the result
        } else {
            EXPECT_EQ(cms, (std::vector<CurrMv>{{9, 1}, {1, 1}, {2, 2}}));
            EXPECT_EQ(r.bestMoves().size(), 2u);  // the new bests only
        }
    }
}

TEST(RootSearch, ClockChecks) {
    // Depth 1 is not checked before its first 4096 nodes: with the time
    // already past, a short one is searched to its end.
    {
        Root r({-10, -20});
        r.s.resetState(1, true, 10);
        r.n.clock = 11;
        const SearchResult res = r.s.pvRootSearch(fullWindowLow, fullWindowHigh, 1, {}, {}, false);
        EXPECT_EQ(r.n.count("isTimeout"), 0);
        EXPECT_EQ(res.pv, (std::vector<Move>{2}));
        EXPECT_FALSE(AlbetaInside::state(r.s).abort);
    }
    // From depth 2 on, before the first move: the loop stops, the search fails low.
    {
        Root r({0, 0});
        r.s.resetState(2, true, 10);
        r.n.clock = 11;
        const SearchResult res = r.s.pvRootSearch(fullWindowLow, fullWindowHigh, 2, {}, {}, false);
        EXPECT_TRUE(res.pv.empty());
        EXPECT_EQ(r.n.count("doMove"), 0);
        EXPECT_EQ(r.n.infoStrings().front(), "Albeta: search abort!");
        EXPECT_TRUE(AlbetaInside::state(r.s).abort);
    }
    // At depth 1, where every root move gets an exact score: a move
    // searched to its end counts though the check is due right after it;
    // the cut comes before the next move, which is never made. The root
    // moves keep the unsearched one after those searched.
    {
        Root r({-10, -20, -30});
        r.s.resetState(1, true, 10);
        r.n.clock = 11;
        r.n.nodes = 4096 - 2;  // the first move and the second bring it to 4096
        const SearchResult res = r.s.pvRootSearch(fullWindowLow, fullWindowHigh, 1, {}, {}, false);
        EXPECT_TRUE(AlbetaInside::state(r.s).abort);
        EXPECT_EQ(res.pv, (std::vector<Move>{2}));
        EXPECT_EQ(res.score, 20);
        EXPECT_EQ(res.rootmvs, (std::vector<Move>{2, 1, 3}));
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{1, 2}));  // the third is never made
    }
    // The same from depth 2 on: the second move, better and searched to its
    // end, is the line.
    {
        Root r({-10, -20, -30});
        r.s.resetState(2, true, 10);
        r.n.clock = 10;       // in time at the first step,
        r.n.clockStep = 1;    // past the limit at the next check,
        r.n.nodes = 256 - 2;  // which the second move brings due
        const SearchResult res = r.s.pvRootSearch(fullWindowLow, fullWindowHigh, 2, {}, {}, false);
        EXPECT_TRUE(AlbetaInside::state(r.s).abort);
        EXPECT_EQ(res.pv, (std::vector<Move>{2}));
        EXPECT_EQ(res.rootmvs, (std::vector<Move>{2, 1, 3}));
        EXPECT_EQ(r.rootMoves(), (std::vector<Move>{1, 2}));
    }
    // During the second move's search: that move is dropped (no record, no
    // store), the first move's line stands.
    {
        Root r({-10, -20});
        const int c = 2;
        r.n.link(c, 100, r.n.add(ScriptPos{0}));
        r.n.link(c, 101, r.n.add(ScriptPos{0}));
        r.s.resetState(3, true, 10);
        r.n.clock = 10;
        r.n.clockStep = 1;
        r.n.nodes = 256 - 2;  // the first move and the second bring it to 256
        const SearchResult res = r.s.pvRootSearch(fullWindowLow, fullWindowHigh, 3, {}, {}, false);
        EXPECT_TRUE(AlbetaInside::state(r.s).abort);
        EXPECT_EQ(res.pv, (std::vector<Move>{1}));
        EXPECT_EQ(res.score, 10);
        EXPECT_EQ(res.rootmvs, (std::vector<Move>{1, 2}));
        for (const std::string& st : r.n.calls("ttStore")) {  // none for move 2
            int d = 0, t = 0, sc = 0, m = 0, nn = 0;
            ASSERT_EQ(std::sscanf(st.c_str(), "ttStore %d %d %d %d %d", &d, &t, &sc, &m, &nn), 5);
            EXPECT_NE(m, 2) << st;
        }
    }
}

// ---------------------------------------------------------------------------
// The search entry

struct EntryCase {
    const char* what;
    std::optional<int32_t> lastscore;
    int32_t window;
    std::vector<Move> lastpv;
    std::vector<int32_t> values;  // children's static values
    int searches;
    std::vector<std::string> windows;  // the "a = " of each root search
    SearchResult want;
};

TEST(SearchEntry, DecisionTable) {
    // clang-format off
    const std::vector<EntryCase> cases = {
        {"no last score: one full-window search", std::nullopt, 24, {}, {-10, -20}, 1, {"-2147481648"},
         {20, {2}, {2, 1}}},
        {"inside the window", 10, 24, {}, {-10, -20}, 1, {"-14"}, {20, {2}, {2, 1}}},
        {"score at the window's edge: full search", 44, 24, {}, {-10, -20}, 2, {"20", "-2147481648"},
         {20, {2}, {2, 1}}},
        {"window 0: always again", 20, 0, {}, {-10, -20}, 2, {"20", "-2147481648"}, {20, {2}, {2, 1}}},
        {"fail low: full search with the last line", 500, 24, {1}, {-10, -20}, 2, {"476", "-2147481648"},
         {20, {2}, {2, 1}}},
        {"no line at all: the last ones", 5, 24, {7}, {}, 2, {"-19", "-2147481648"}, {5, {7}, {}}},
        {"no line, no last score", std::nullopt, 24, {}, {}, 1, {"-2147481648"}, {0, {}, {}}},
    };
    // clang-format on
    for (const EntryCase& c : cases) {
        Root r(c.values);
        r.n.logging = true;
        ABC abc;
        abc.maxdepth = 2;
        abc.lastpv = c.lastpv;
        abc.lastscore = c.lastscore;
        abc.window = c.window;
        abc.best = true;
        const SearchResult res = r.s.search(abc);
        EXPECT_EQ(res, c.want) << c.what;
        std::vector<std::string> windows;
        for (const std::string& t : r.n.infoStrings())
            if (t.rfind("pvRootSearch", 0) == 0) windows.push_back(t.substr(t.rfind(", a = ") + 6));
        EXPECT_EQ(windows, c.windows) << c.what;
        EXPECT_EQ(static_cast<int>(windows.size()), c.searches) << c.what;
        // Each root search counts from zero: the statistics lines add up to
        // the moves made.
        uint64_t total = 0;
        for (const std::string& l : r.logTexts())
            if (l.rfind("Nodes: ", 0) == 0) total += std::stoull(l.substr(7));
        EXPECT_EQ(total, static_cast<uint64_t>(r.n.made)) << c.what;
        EXPECT_EQ(r.n.stack.size(), 1u);
    }
}

TEST(SearchEntry, AbortedAspirationSearchIsNotRepeated) {
    Root r({-10, -20});
    ABC abc;
    abc.maxdepth = 2;
    abc.lastscore = 500;
    abc.lastpv = {1};
    abc.window = 24;
    abc.stoptime = 10;
    r.n.clock = 11;
    const SearchResult res = r.s.search(abc);
    EXPECT_EQ(res, (SearchResult{500, {1}, {}, true}));
    EXPECT_EQ(r.n.count("isTimeout"), 1);
    EXPECT_EQ(r.n.count("doMove"), 0);
}

// A node limit is checked at every move, between the clock's checks: the
// search ends with the node layer's count at the limit, past it only by the
// illegal moves tried after the last move made (at most a node's width),
// also where a null move follows a move. Only a search that reaches the
// limit with its last moves, if at all, is not cut.
TEST(SearchEntry, TheNodeLimitHoldsAtEveryMove) {
    constexpr int width = 5;
    int withNullMoves = 0;
    for (int t = 0; t < 20; ++t) {
        auto tree = [t](ScriptedNode& n) {
            std::mt19937 rng(100 + t);
            testing::randomTree(n, 0, 6, width, rng);
        };
        ABC abc;
        abc.maxdepth = 5;
        abc.best = true;
        Root free({});
        tree(free.n);
        free.s.search(abc);
        const int64_t all = free.n.nodes;
        withNullMoves += free.n.count("doNullMove") > 0;
        for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{7}, all / 3, all / 2, all - 1, all}) {
            Root r({});
            tree(r.n);
            abc.maxnodes = limit;
            const SearchResult res = r.s.search(abc);
            const std::string what = "tree " + std::to_string(t) + " limit " + std::to_string(limit);
            if (res.cut) {
                EXPECT_GE(r.n.nodes, limit) << what;
                EXPECT_LE(r.n.nodes, limit + width) << what;
            } else {
                EXPECT_EQ(r.n.nodes, all) << what;
                EXPECT_GE(limit + width, all) << what;  // reached, if at all, by the last illegal moves
            }
            EXPECT_EQ(r.n.count("isTimeout"), 0) << what;
            EXPECT_EQ(r.n.stack.size(), 1u) << what;
        }
    }
    EXPECT_GE(withNullMoves, 5);
}

}  // namespace
}  // namespace zandrel
