// The engine state on which the node layer and the search work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

// Storage for positions that are written in full right after they are added:
// adding one without a value leaves its bytes as they are (a MyPos is a plain
// aggregate), so making a move does not clear a record it then overwrites.
template <typename T>
struct UninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The positions of a line, the current one at the back.
using PosStack = std::vector<MyPos, UninitAllocator<MyPos>>;

// The state of a game line. The history table and the table memory behind
// `hash` are shared by every copy of a state; `stack` holds the positions of
// the line with the current position at the back.
struct MyState {
    PosStack stack;
    Cache hash;
    std::shared_ptr<History> hist;
    Stats mstats;
    std::shared_ptr<const EvalState> evalst;

    const MyPos& current() const { return stack.back(); }
};

void renderPrec(std::string& out, const Stats& s, int prec);
void renderPrec(std::string& out, const EvalState& e, int prec);

}  // namespace zandrel
