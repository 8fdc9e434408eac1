// The engine state on which the node layer and the search work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Hash/TransTab.h"
#include "Search/HistoryTable.h"
#include "Struct/Struct.h"

namespace zandrel {

// Node counters; nodes is 64-bit so that a long analysis cannot overflow it.
struct Stats {
    int64_t nodes = 0;
    int32_t maxmvs = 0;
    friend bool operator==(const Stats&, const Stats&) = default;
};

// The evaluation parameters in force, as reals and as the integer weights.
struct EvalState {
    std::vector<double> esDParams;
    std::vector<int32_t> esIParams;
    friend bool operator==(const EvalState&, const EvalState&) = default;
};

// The state of a game line. The history table and the table memory behind
// `hash` are shared by every copy of a state; `stack` holds the positions of
// the line with the current position at the back.
struct MyState {
    std::vector<MyPos> stack;
    Cache hash;
    std::shared_ptr<History> hist;
    Stats mstats;
    std::shared_ptr<const EvalState> evalst;

    const MyPos& current() const { return stack.back(); }
};

void renderPrec(std::string& out, const Stats& s, int prec);
void renderPrec(std::string& out, const EvalState& e, int prec);

}  // namespace zandrel
