/*
 * Searches one position repeatably: the position and the default evaluation are built once and
 * shared by all runs, while table, history and state are built anew in each.
 */
#include "tools/depthbench/DepthBench.h"

#include <memory>

#include "Config/Config.h"
#include "Eval/Eval.h"
#include "Hash/TransTab.h"
#include "Moves/Board.h"
#include "Search/HistoryTable.h"

namespace zandrel::depthbench {

int64_t BenchCtxMon::timeCtx() const { fatal("depthbench: a search without a time limit asked for the time"); }

const MyPos& benchPosition() {
    static const MyPos pos = updatePos(posFromFen(benchFen));
    return pos;
}

// The table is declared before the state that takes its cache, so it is destroyed after it.
void benchRun(const DepthSearch& search) {
    static const auto eval = std::make_shared<const EvalState>(defaultEvalState(engineParamTable));
    const TransTab table = newCache(defaultGConfig());
    MyState state;
    state.stack.push_back(benchPosition());
    state.hash = table.cache();
    state.hist = newHist();
    state.evalst = eval;
    deepenToDepth(search, state, benchLastDepth, 16, true);
}

}  // namespace zandrel::depthbench
