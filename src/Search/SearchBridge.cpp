/*
 * Connects the search to the engine. For each depth the engine's context is wrapped as a monitor,
 * a node is built over the state, and the result of the search becomes a report for the GUI and
 * the input of the next depth. Messages sent during the search come back through the monitor,
 * which sorts them by type.
 */
#include "Search/SearchBridge.h"

#include "Search/Albeta.h"

#include <string>
#include <variant>

namespace zandrel {

SearchResult alphaBetaSearch(Node& node, const ABC& abc, const std::atomic<bool>* cancel, Origins origins) {
    OriginTree tree;
    // Labels are switched by a template argument, so the runtime choice picks one of two
    // instantiations. The tree can end with this call because the result holds scores and moves
    // but no label.
    if (origins == Origins::On) return Albeta<Node, true>(node, tree, cancel).search(abc);
    return Albeta<Node, false>(node, tree, cancel).search(abc);
}

void EngineCtxMon::informCtx(const SearchMes& message) const {
    Ctx& ctx = *ctx_;
    std::visit(
        [&ctx](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            // The final else takes every remaining alternative, so a message type added to the
            // variant must have isText or get its own branch.
            if constexpr (std::is_same_v<T, LogMes>)
                logInCtx("Info", m.lmText, ctx);
            else if constexpr (std::is_same_v<T, BestMv>)
                informBest(m.bmScore, m.bmDepth, m.bmNodes, m.bmPv, ctx);
            else if constexpr (std::is_same_v<T, CurrMv>)
                informCurMove(m.cmMove, m.cmNumber, ctx);
            else
                informString(m.isText, ctx);
        },
        message);
}

int64_t EngineCtxMon::timeCtx() const { return engineClockMs(); }

DepthResult searchOneDepth(Ctx& ctx, int32_t depth, int64_t stoptime, MyState state, std::optional<int32_t> lastscore,
                           std::vector<Move> lastpv, std::vector<Move> rootmvs, const std::atomic<bool>* cancel,
                           std::optional<int64_t> maxnodes) {
    informDepth(depth, ctx);
    logInCtx("Info", "start search for depth " + std::to_string(depth), ctx);
    const EngineCtxMon mon(ctx);
    ABC abc;
    abc.maxdepth = depth;
    abc.lastpv = std::move(lastpv);
    abc.lastscore = lastscore;
    abc.rootmvs = std::move(rootmvs);
    abc.window = 24;
    abc.best = false;
    abc.stoptime = stoptime;
    abc.maxnodes = maxnodes;
    SearchResult r;
    {
        // The scope ends the node's life before state is read for the report and moved into the
        // result.
        Node node(makeNodeDict(mon), state);
        r = alphaBetaSearch(node, abc, cancel);
    }
    Info report = bestLineInfo(r.score, depth, state.mstats.nodes, r.pv, ctx);
    // Only a search that found a line lists root moves for the next depth.
    const bool ownLine = !r.rootmvs.empty();
    if (ownLine) ctx.infoQueue.push(report);
    logInCtx("Info", "score " + std::to_string(r.score) + " path " + showMoveList(r.pv), ctx);
    return DepthResult{std::move(r.pv), r.score, std::move(r.rootmvs), std::move(state), std::move(report),
                       ownLine,         r.cut};
}

}  // namespace zandrel
