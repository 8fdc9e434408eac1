// Iterative deepening to a fixed depth without a clock, as the tools search:
// one root search per depth from 1, each fed the result of the one before.
#pragma once

#include <cstdint>
#include <functional>

#include "Moves/BaseTypes.h"
#include "Search/AlbetaTypes.h"
#include "Search/SearchRecords.h"
#include "Struct/Status.h"

namespace zandrel {

// One root search on the state, in place: the search entry, or a test's
// stand-in.
using DepthSearch = std::function<SearchResult(MyState&, const ABC&)>;

// The search entry over the node layer, reporting to ctx, without origin
// texts (the tools drop every search message, the only place they show).
DepthSearch searchEntry(const CtxMon& ctx);

// Searches depths 1, 2, ... up to lastDepth (only depth 1 when lastDepth is 1
// or less) with search(state, abc). Depth 1 gets no last score, PV or root
// moves; each later depth gets those of the depth before. Every search has
// stoptime 0. The state carries the table, the history and the node count
// from depth to depth. Returns the result of the last depth.
SearchResult deepenToDepth(const DepthSearch& search, MyState& state, int32_t lastDepth, int32_t window, bool best);

}  // namespace zandrel
