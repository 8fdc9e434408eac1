// The search signature: a fixed list of middle-game and endgame positions,
// each searched to its own depth by the core's deepening loop over the search
// entry the tools ship (deepenToDepth over searchEntry: window 24 as the
// engine searches, random root choice off, origin labels off) from a fresh
// table and history. The total node count changes whenever the search's
// behaviour does, so a change meant only to make the search faster must leave
// it as it is.
#pragma once

#include <cstdint>
#include <string>

#include "Search/FixedDepth.h"
#include "support/NodeFixture.h"

namespace zandrel::testing {

struct SignaturePos {
    const char* name;
    const char* fen;
    int depth;
};

inline constexpr SignaturePos signaturePositions[] = {
    {"queens-gambit", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8", 8},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
    {"queens-indian", "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10", 8},
    {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7},
    {"italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5", 7},
    {"black-attack", "2r2rk1/1b2qppp/p3pn2/1p6/3P4/P1NB1Q2/1P3PPP/2R2RK1 b - - 0 18", 8},
    {"pinned-bishops", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
    {"rook-ending", "8/5pk1/6p1/R7/5P2/r5P1/6K1/8 w - - 0 1", 12},
    {"bishop-ending", "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 w - - 0 45", 10},
    {"queen-ending", "6k1/5p1p/6p1/8/3Q4/6P1/q4P1P/6K1 w - - 0 40", 8},
    {"pawn-ending", "8/2k5/8/2p5/2P5/8/5K2/8 w - - 0 1", 14},
    {"pawn-race", "8/8/1p1k4/p2p4/P2P1K2/1P6/8/8 w - - 0 50", 13},
    // Endgames of four and five men, whose lines often come from the table.
    {"lone-king", "4k3/7K/8/6p1/8/8/5q2/8 w - - 0 40", 6},
    {"rook-and-pawn", "2K5/3R4/8/8/8/8/2kp2P1/8 w - - 0 40", 7},
    {"knight-pawns", "8/8/P1nkP3/8/5p2/8/8/7K w - - 0 40", 7},
    {"bishop-pawn", "8/7p/4K3/8/3P4/6k1/8/2b5 b - - 0 40", 6},
};

struct SignatureResult {
    int64_t nodes = 0;  // every depth's nodes together
    int32_t score = 0;  // the last depth's score
    std::string move;   // the last depth's first move, "(none)" without one
};

// A context that drops the search's messages, as the tools' does; the
// searches have no time limit, so its clock is never asked.
class SilentCtx : public CtxMon {
public:
    void informCtx(const SearchMes&) const override {}
    int64_t timeCtx() const override { return 0; }
};

inline SignatureResult signatureSearch(const SignaturePos& sp) {
    const SilentCtx ctx;
    const TransTab table(uint64_t{1} << 18);
    MyState state = stateFromFen(table, sp.fen);
    const SearchResult r = deepenToDepth(searchEntry(ctx), state, sp.depth, 24, true);
    SignatureResult out;
    out.nodes = state.mstats.nodes;
    out.score = r.score;
    out.move = r.pv.empty() ? "(none)" : showMove(r.pv.front());
    return out;
}

}  // namespace zandrel::testing
