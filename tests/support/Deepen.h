// Iterative deepening through the search entry as the engine runs it: depth
// 1 to `depth`, window 24, random root choice off, each depth handed the
// previous one's line, score and root moves.
#pragma once

#include <cstdint>

#include "Search/SearchBridge.h"

namespace zandrel::testing {

// Calls each(depth, result, nodes of that depth) after every depth; yields
// the last depth's result. `state` is the state the node works on.
template <typename F>
SearchResult deepenSearch(Node& node, const MyState& state, int depth, Origins origins, F&& each) {
    ABC abc;
    abc.window = 24;
    abc.best = true;
    SearchResult r;
    for (int d = 1; d <= depth; ++d) {
        abc.maxdepth = d;
        const int64_t before = state.mstats.nodes;
        r = alphaBetaSearch(node, abc, nullptr, origins);
        each(d, r, state.mstats.nodes - before);
        abc.lastpv = r.pv;
        abc.lastscore = r.score;
        abc.rootmvs = r.rootmvs;
    }
    return r;
}

}  // namespace zandrel::testing
