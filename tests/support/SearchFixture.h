// A search over the scripted node layer, and the node states and bounds that
// the search tests start it from.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Search/Albeta.h"
#include "support/ScriptedNode.h"

namespace zandrel::testing {

struct SearchFixture {
    explicit SearchFixture(int32_t draft = 2) { s.resetState(draft, false, 0); }
    ScriptedNode n;
    OriginTree tree;
    Albeta<ScriptedNode> s{n, tree};
};

inline NSt parentOf(NodeType crtnt, NodeType nxtnt, Killer k = noKiller) {
    NSt p;
    p.crtnt = crtnt;
    p.nxtnt = nxtnt;
    p.killer = k;
    return p;
}
inline const NSt cutParent = parentOf(NodeType::AllNode, NodeType::CutNode);
inline const NSt pvParent = parentOf(NodeType::PVNode, NodeType::PVNode);

// The line of the moves given, in order.
inline PathMoves line(std::initializer_list<Move> ms) {
    PathMoves p;
    for (Move m : ms) p.push(m);
    return p;
}

inline Path alphaOf(int32_t a) { return scorePath(a, origAlpha); }
inline Path betaOf(int32_t b) { return scorePath(b, origBeta); }

}  // namespace zandrel::testing
