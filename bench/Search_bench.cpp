// The search's speed: path operations per node with and without origin
// labels, the zero-window search on a synthetic tree and on real positions,
// fixed-depth searches of real positions through the search entry (the
// engine's iterative deepening), as nodes per second and time to depth, and
// the search's time per node beside the time of one made and evaluated move.
// g++ 12 takes a search message built in place for uninitialised where the
// search is inlined into this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include "../tests/support/AlbetaInside.h"
#include "../tests/support/Deepen.h"
#include "../tests/support/NodeFixture.h"
#include "../tests/support/Signature.h"
#include "Search/Albeta.h"
#include "Search/SearchBridge.h"

// Allocation counter for the "allocs" figures: every operator new of the
// benchmark program counts.
namespace {
std::atomic<uint64_t> allocations{0};
}
// The replacements pair malloc with free; g++ cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zandrel {
namespace {

// ---------------------------------------------------------------------------
// Path operations of one simulated node: the child's bound, the child's
// result taken back with the move in front, a kept best path and a dropped one.

template <bool WithOrigins>
void pathOps(benchmark::State& state) {
    OriginTree tree;
    OriginTree* t = WithOrigins ? &tree : nullptr;
    const Path bound = scorePath(40, origBeta);
    Path child = scorePath(-12, origTT);
    for (int i = 0; i < 8; ++i) child.pathMoves.push(static_cast<Move>(100 + i));
    const uint64_t before = allocations.load();
    int64_t nodes = 0;
    for (auto _ : state) {
        const uint32_t mark = t ? t->mark() : 0;
        const Path alpha = lowerPath(bound, 4, t);
        const Path childBound = negatePath(alpha, t);
        benchmark::DoNotOptimize(childBound);
        Path p = negateResult(child);
        p = scorePath(p.pathScore, t ? t->make(OrigKind::Cut, 0, p.pathOrig, childBound.pathOrig) : origEmpty);
        p.pathMoves = PathMoves::cons(7, child.pathMoves);
        if (t) p.pathOrig = t->keep(mark, p.pathOrig);
        benchmark::DoNotOptimize(p);
        if (t) t->release(mark);
        ++nodes;
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["allocs"] = static_cast<double>(allocations.load() - before);
}
void BM_PathOpsOriginsOff(benchmark::State& s) { pathOps<false>(s); }
void BM_PathOpsOriginsOn(benchmark::State& s) { pathOps<true>(s); }
BENCHMARK(BM_PathOpsOriginsOff);
BENCHMARK(BM_PathOpsOriginsOn);

// ---------------------------------------------------------------------------
// A synthetic game tree: positions are hashes, every position has `width`
// moves, values and moves follow from the hash. Nothing allocates.

class SyntheticNode {
public:
    explicit SyntheticNode(int width) : width_(width) { table_ = std::make_unique<TTRead[]>(tableSize); }

    static uint64_t mix(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        return x ^ (x >> 33);
    }
    uint64_t key() const { return stack_[top_]; }

    int32_t staticVal() { return static_cast<int32_t>(key() % 201) * 4 - 400; }
    int32_t materVal() { return 0; }
    MoveLists genMoves(int32_t, int32_t, bool) {
        MoveLists l;
        for (int i = 0; i < width_; ++i)
            (i < 2 ? l.first : l.second).push(static_cast<Move>(i + 1) | (i < 2 ? tacticalFlag : 0));
        return l;
    }
    MoveList genTactMoves() {
        MoveList l;
        if (key() & 1) l.push(1 | tacticalFlag);
        return l;
    }
    bool legalMove(Move m) { return (m & 0xFFFF) <= static_cast<Move>(width_); }
    bool killCandidate(Move a, Move b) { return a != b; }
    bool moveQuery(Move, Move) { return true; }
    bool inCheck() { return false; }
    DoResult doMove(Move m, bool) {
        stack_[top_ + 1] = mix(key() ^ (m * 0x9E3779B97F4A7C15ULL));
        ++top_;
        return Exten(0);
    }
    void undoMove() { --top_; }
    void histUpdate(bool, int32_t, int32_t, Move) {}
    void doNullMove() {
        stack_[top_ + 1] = ~key();
        ++top_;
    }
    TTRead ttRead() {
        const TTRead& e = table_[key() & (tableSize - 1)];
        return e.ttNodes == static_cast<int32_t>(key() >> 40) ? e : ttNoEntry;
    }
    void ttStore(int32_t d, int32_t t, int32_t s, Move m, int64_t) {
        table_[key() & (tableSize - 1)] = TTRead{d, t, s, m, static_cast<int32_t>(key() >> 40)};
    }
    int64_t curNodes() { return 0; }
    void inform(const SearchMes&) {}
    RootResult choose(bool, const std::vector<RootResult>& r) { return r.front(); }
    bool isTimeout(int64_t) { return false; }

    void clearTable() { std::fill(table_.get(), table_.get() + tableSize, ttNoEntry); }

private:
    static constexpr uint64_t tableSize = 1 << 16;
    int width_;
    uint64_t stack_[256] = {0x1234};
    int top_ = 0;
    std::unique_ptr<TTRead[]> table_;
};
static_assert(NodeOps<SyntheticNode>);

template <bool WithOrigins>
void zeroWindowSynthetic(benchmark::State& state) {
    SyntheticNode node(8);
    OriginTree tree;
    Albeta<SyntheticNode, WithOrigins> s(node, tree);
    NSt parent;
    parent.crtnt = NodeType::AllNode;
    parent.nxtnt = NodeType::CutNode;
    uint64_t nodes = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        node.clearTable();
        s.resetState(6, false, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.nullWindowSearch(parent, scorePath(0, origBeta), 6, PathMoves{}, 2));
        nodes += AlbetaInside::state(s).stats.sNodes;
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["allocs"] = static_cast<double>(allocations.load() - before) /
                               static_cast<double>(state.iterations());
}
void BM_ZeroWindowSyntheticOriginsOff(benchmark::State& s) { zeroWindowSynthetic<false>(s); }
void BM_ZeroWindowSyntheticOriginsOn(benchmark::State& s) { zeroWindowSynthetic<true>(s); }
BENCHMARK(BM_ZeroWindowSyntheticOriginsOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZeroWindowSyntheticOriginsOn)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Real positions

struct BenchPos {
    const char* name;
    const char* fen;
    int depth;
};
constexpr BenchPos positions[] = {
    {"middlegame", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8", 10},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 8},
    {"open", "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10", 9},
    {"rookending", "8/5pk1/6p1/R7/5P2/r5P1/6K1/8 w - - 0 1", 14},
    {"pawnending", "8/2k5/8/2p5/2P5/8/5K2/8 w - - 0 1", 18},
};

template <bool WithOrigins>
void zeroWindowReal(benchmark::State& state) {
    ensureMagicTables();
    const BenchPos& bp = positions[state.range(0)];
    uint64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<testing::NodeFixture>(bp.fen);
        OriginTree tree;
        Albeta<Node, WithOrigins> s(f->node, tree);
        s.resetState(6, false, 0);
        NSt parent;
        parent.crtnt = NodeType::AllNode;
        parent.nxtnt = NodeType::CutNode;
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.nullWindowSearch(parent, scorePath(0, origBeta), 6, PathMoves{}, 2));
        nodes += AlbetaInside::state(s).stats.sNodes;
    }
    state.SetLabel(bp.name);
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
void BM_ZeroWindowRealOriginsOff(benchmark::State& s) { zeroWindowReal<false>(s); }
void BM_ZeroWindowRealOriginsOn(benchmark::State& s) { zeroWindowReal<true>(s); }
BENCHMARK(BM_ZeroWindowRealOriginsOff)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZeroWindowRealOriginsOn)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Iterative deepening to the position's depth through the search entry, as
// the engine runs it (window 24, random choice off), from a fresh table.
void searchReal(benchmark::State& state, Origins origins) {
    ensureMagicTables();
    const BenchPos& bp = positions[state.range(0)];
    int64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<testing::NodeFixture>(bp.fen);
        state.ResumeTiming();
        testing::deepenSearch(f->node, f->state, bp.depth, origins, [](int, const SearchResult&, int64_t) {});
        nodes += f->state.mstats.nodes;
    }
    state.SetLabel(std::string(bp.name) + " depth " + std::to_string(bp.depth));
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    state.counters["nodes"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
}
void BM_Search(benchmark::State& s) { searchReal(s, Origins::On); }
void BM_SearchOriginsOff(benchmark::State& s) { searchReal(s, Origins::Off); }
BENCHMARK(BM_Search)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOriginsOff)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The search beside its floor, both measured in each iteration: the
// signature's sixteen searches (as build/tests/signature runs them) give the
// time per node; doMove, the deferred evaluation read and undoMove of every
// legal move of the same sixteen positions give the time of one made and
// evaluated move. "node/move" is the first over the second: how many made and
// evaluated moves one node of the search costs.
void BM_SearchFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    ensureMagicTables();
    std::vector<std::unique_ptr<testing::NodeFixture>> fixtures;
    std::vector<std::vector<Move>> legal;
    for (const testing::SignaturePos& sp : testing::signaturePositions) {
        auto f = std::make_unique<testing::NodeFixture>(sp.fen);
        std::vector<Move> moves;
        const MoveLists lists = f->node.genMoves(0, 0, false);
        for (const MoveList* l : {&lists.first, &lists.second})
            for (Move m : *l)
                if (f->node.doMove(m, false) != Illegal) {
                    moves.push_back(m);
                    f->node.undoMove();
                }
        fixtures.push_back(std::move(f));
        legal.push_back(std::move(moves));
    }
    // Rounds of the move loop per iteration: about as long as the searches.
    constexpr int rounds = 4000;
    double searchSecs = 0;
    double moveSecs = 0;
    int64_t nodes = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (const testing::SignaturePos& sp : testing::signaturePositions) nodes += testing::signatureSearch(sp).nodes;
        const Clock::time_point t1 = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < fixtures.size(); ++i) {
                Node& node = fixtures[i]->node;
                for (Move m : legal[i]) {
                    node.doMove(m, false);
                    benchmark::DoNotOptimize(fixtures[i]->pos().staticScore());
                    node.undoMove();
                }
                moves += static_cast<int64_t>(legal[i].size());
            }
        const Clock::time_point t2 = Clock::now();
        searchSecs += std::chrono::duration<double>(t1 - t0).count();
        moveSecs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double nsPerNode = searchSecs * 1e9 / static_cast<double>(nodes);
    const double nsPerMove = moveSecs * 1e9 / static_cast<double>(moves);
    state.counters["nodes/s"] = static_cast<double>(nodes) / searchSecs;
    state.counters["ns/node"] = nsPerNode;
    state.counters["ns/move"] = nsPerMove;
    state.counters["node/move"] = nsPerNode / nsPerMove;
}
BENCHMARK(BM_SearchFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zandrel
