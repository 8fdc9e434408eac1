// The search as the programs call it: the search entry over the real node
// layer, the engine's context implementation, and the engine's per-depth
// search.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "Moves/Base.h"
#include "Moves/BaseTypes.h"
#include "Search/AlbetaTypes.h"
#include "Search/SearchRecords.h"
#include "Struct/Context.h"

namespace zandrel {

// Whether the search builds the origin texts of its paths. They are only
// ever shown in search messages, so a program that drops those messages
// can leave them off; results and node counts are the same either way.
enum class Origins : bool { Off, On };

// Searches the node's current position to abc.maxdepth and yields (score,
// principal variation, root moves for the next depth). With a lastscore the
// search starts from an aspiration window of half-width abc.window around
// it and searches again with the full window when that result is not kept.
// When no principal variation comes out, the result is (lastscore or 0,
// lastpv, no root moves). `cancel`, when given and set, aborts the search at
// its next clock check exactly as a passed stoptime does, at any depth; left
// unset it changes nothing. A search cut short says so (cut) and yields the
// best of the root moves it searched to the end, its root moves those
// searched followed by the others. Errors of the node layer (FatalError)
// pass through.
SearchResult alphaBetaSearch(Node& node, const ABC& abc, const std::atomic<bool>* cancel = nullptr,
                             Origins origins = Origins::On);

// The engine's context: search messages become log lines ("Info") and
// progress messages for the GUI; the clock is the engine clock.
class EngineCtxMon : public CtxMon {
public:
    explicit EngineCtxMon(Ctx& ctx) : ctx_(&ctx) {}
    void informCtx(const SearchMes& message) const override;
    int64_t timeCtx() const override;

private:
    Ctx* ctx_;
};

// What one depth of the engine's iterative deepening yields.
struct DepthResult {
    std::vector<Move> pv;
    int32_t score = 0;
    std::vector<Move> rootmvs;  // hand to the next depth
    MyState state;              // the state after the search (tables and node counter advanced)
    Info report;                // the depth's best-line message: sent when ownLine
    bool ownLine = false;       // the depth found a line of its own (else pv and score are the last depth's)
    bool cut = false;           // the clock or a cancel cut the depth short
};

// One depth of the engine's search: sends InfoD, logs "start search for depth
// N", searches `state` through alphaBetaSearch (window 24, best false),
// makes the result an Info message (nodes: the state's node counter), which
// it yields and, when the depth found a line of its own, sends, and logs
// "score S path [..]". No line without a move is sent. A node limit, when
// given, ends the search once the state's node counter has reached it.
// Catches nothing.
DepthResult searchOneDepth(Ctx& ctx, int32_t depth, int64_t stoptime, MyState state, std::optional<int32_t> lastscore,
                           std::vector<Move> lastpv, std::vector<Move> rootmvs,
                           const std::atomic<bool>* cancel = nullptr, std::optional<int64_t> maxnodes = std::nullopt);

}  // namespace zandrel
