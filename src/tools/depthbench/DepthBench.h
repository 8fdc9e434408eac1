// The fixed-position benchmark: one run searches a rook ending from depth 1
// to depth 6 on a new table, history and state.
#pragma once

#include <cstdint>
#include <string_view>

#include "Moves/BaseTypes.h"
#include "Search/FixedDepth.h"

namespace zandrel::depthbench {

inline constexpr std::string_view benchFen = "1R6/8/8/8/8/2K5/8/k7 w - - 0 1";
inline constexpr int32_t benchLastDepth = 6;

// The context of the benchmark's searches: every message is dropped, and
// since no search has a time limit its clock is never read; reading it is a
// fault and stops the run.
class BenchCtxMon : public CtxMon {
public:
    void informCtx(const SearchMes&) const override {}
    int64_t timeCtx() const override;
};

// The benchmark position, completed, made on first use.
const MyPos& benchPosition();

// One run: a table of the built-in size, a zeroed history and a state holding
// the benchmark position alone with 0 nodes, then depths 1 to 6 through
// search (window 16, best true, no time limit). The table is freed when the
// run ends; nothing of a run reaches the next.
void benchRun(const DepthSearch& search);

}  // namespace zandrel::depthbench
