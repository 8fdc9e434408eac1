// Iterative deepening through the core's own loop (deepenToDepth): depth 1
// to `depth`, window 24 as the engine searches, random root choice off, each
// depth handed the previous one's line, score and root moves, and each depth
// searched over the caller's node so that a test can look at every depth.
#pragma once

#include <cstdint>

#include "Search/FixedDepth.h"
#include "Search/SearchBridge.h"

namespace zandrel::testing {

// Calls each(depth, result, nodes of that depth) after every depth; yields
// the last depth's result. `state` is the state the node works on.
template <typename F>
SearchResult deepenSearch(Node& node, MyState& state, int depth, Origins origins, F&& each) {
    const DepthSearch search = [&](MyState& s, const ABC& abc) {
        const int64_t before = s.mstats.nodes;
        SearchResult r = alphaBetaSearch(node, abc, nullptr, origins);
        each(static_cast<int>(abc.maxdepth), r, s.mstats.nodes - before);
        return r;
    };
    return deepenToDepth(search, state, depth, 24, true);
}

}  // namespace zandrel::testing
