/*
 * Runs a search depth by depth without a clock: one function binds the node layer to a context,
 * the other calls it in a loop and feeds each result into the parameters of the next call.
 */
#include "Search/FixedDepth.h"

#include <utility>

#include "Moves/Base.h"
#include "Search/SearchBridge.h"

namespace zandrel {

DepthSearch searchEntry(const CtxMon& ctx) {
    return [dict = makeNodeDict(ctx)](MyState& state, const ABC& abc) {
        Node node(dict, state);
        return alphaBetaSearch(node, abc, nullptr, Origins::Off);
    };
}

SearchResult deepenToDepth(const DepthSearch& search, MyState& state, int32_t lastDepth, int32_t window, bool best) {
    ABC abc;
    abc.window = window;
    abc.best = best;
    abc.stoptime = 0;
    for (int32_t depth = 1;; ++depth) {
        abc.maxdepth = depth;
        SearchResult result = search(state, abc);
        // Tested only after a search, so depth 1 is run even for a lastDepth of 0, and the result
        // leaves before its vectors are moved out below.
        if (depth >= lastDepth) return result;
        abc.lastscore = result.score;
        abc.lastpv = std::move(result.pv);
        abc.rootmvs = std::move(result.rootmvs);
    }
}

}  // namespace zandrel
