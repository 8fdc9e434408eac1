// The tests' and benchmarks' way to the search's inside, which the search
// keeps private: its state, to set up and read a node's state, and its
// helpers, each forwarded by a function of the same name.
#pragma once

#include <cstdint>

#include "Search/Albeta.h"

namespace zandrel {

struct AlbetaInside {
    // The search state, by reference: the members to set up and read.
    struct State {
        int32_t& absdp;
        int32_t& usedext;
        bool& abort;
        bool& isShort;
        SStats& stats;
    };
    template <typename A>
    static State state(A& s) {
        return {s.absdp, s.usedext, s.abort, s.isShort, s.stats};
    }

    template <typename A>
    static bool isFutile(A& s, int32_t d, const Path& alpha) {
        return s.isFutile(d, alpha);
    }
    template <typename A>
    static PathMoves retrieveStats(A& s) {
        return s.retrieveStats();
    }
    template <typename A>
    static Killer updateKiller(A& s, int32_t d, Move m, const Path& child, const Killer& k) {
        return s.updateKiller(d, m, child, k);
    }
    template <typename A>
    static void shortPathCheck(A& s, NodeType childType, int32_t n, const char* label, const Path& p) {
        s.shortPathCheck(childType, n, label, p);
    }
    template <typename A>
    static Path searchChild(A& s, const NSt& nst, const TTRead& entry, int32_t dd, int32_t nd, const Path& negBeta) {
        return s.searchChild(nst, entry, dd, nd, negBeta);
    }
};

}  // namespace zandrel
