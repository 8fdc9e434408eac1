// The moves of one search node in the order the search tries them: the
// preset move, the first list less it, the legal killers, then the second
// list (castling, then the quiet moves in history order) less the killers
// and the preset move. MovePicker builds that list and walks it; where the
// node layer can put the second list off (N::Deferral, with genFirstMoves
// and deferQuiet), it is generated only when the walk reaches it, in the
// order of the history counters as they were at the request, so that most
// nodes that cut off with an earlier move never generate it. rootMoves
// gives the root's list at once.
//
// The killers are listed without a comparison with the preset move or the
// first list: a killer that is the preset move or stands in the first list
// is listed twice, so that the search may make it twice. That is
// deliberate: the search's tree, and so the node-count signature, depends
// on it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "Moves/QuietOrder.h"
#include "Search/AlbetaTypes.h"
#include "Search/SearchRecords.h"

namespace zandrel {

// What a node keeps in its frame for the second list that its node layer
// generates on demand (N::Deferral), or nothing where the node layer has
// none.
struct NoDeferral {
    bool pending() const { return false; }
    void complete() {}
};
template <typename N>
struct DeferralOf {
    using type = NoDeferral;
};
template <typename N>
requires requires { typename N::Deferral; }
struct DeferralOf<N> {
    using type = typename N::Deferral;
};

// The capture order a node's parent asks for: the exchange order at any
// depth (Exchange), or the one the node layer gives for the depth alone
// (ByDepth: the exchange order from depth 5, generation order below). A
// preset move asks for the exchange order too.
enum class CaptureOrder : bool { ByDepth = false, Exchange = true };

// What MovePicker::peek finds after the move that next() gave last.
enum class Peeked {
    Listed,    // the move that next() gives next, written out
    Done,      // nothing: the list is done
    Deferred,  // the deferred second list, not generated yet; peek leaves it so
};

template <NodeOps N>
MoveList rootMoves(N& node, const PathMoves& preset, int32_t d, int32_t ply);

// The moves of one search node, in search order, and the walk over them.
// Built in the node's frame: neither copied nor moved, since a deferred
// second list is written into it later.
template <NodeOps N>
class MovePicker {
    static constexpr bool defers = requires { typename N::Deferral; };

public:
    // The list of a node at depth d whose history slot is `ply`, with the
    // moves of `preset` (only its first plays a part) and `killer`, its
    // captures in the order `captures`.
    MovePicker(N& node, const PathMoves& preset, const Killer& killer, int32_t d, int32_t ply, CaptureOrder captures) {
        if constexpr (!defers) {
            listEagerly(node, preset, killer, d, ply, captures, moves_);
        } else {
            const Front front = listFront(node, preset, killer, captures, moves_, [&](bool flag, MoveList& first) {
                return node.genFirstMoves(d, flag, first);
            });
            if (!front.secondFollows) return;
            node.deferQuiet(second_, moves_, d, ply, front.dropped());
            if (moves_.empty()) second_.complete();
        }
    }
    MovePicker(const MovePicker&) = delete;
    MovePicker& operator=(const MovePicker&) = delete;

    // Whether the node has no move at all.
    bool empty() const { return moves_.empty(); }
    // The first move of the list.
    Move front() const { return moves_[0]; }
    // The next move into m; false when the list is done. The deferred
    // second list is generated when the walk first reaches its end.
    bool next(Move& m) {
        if (at_ >= moves_.size) {
            second_.complete();
            if (at_ >= moves_.size) return false;
        }
        m = moves_[at_++];
        return true;
    }
    // The move that next() gives next, into m, where it is listed already.
    // Generates nothing: the search's prefetch reads no move of a deferred
    // second list that the walk has not reached.
    Peeked peek(Move& m) const {
        if (at_ >= moves_.size) return second_.pending() ? Peeked::Deferred : Peeked::Done;
        m = moves_[at_];
        return Peeked::Listed;
    }

private:
    friend MoveList rootMoves<N>(N& node, const PathMoves& preset, int32_t d, int32_t ply);

    // What listFront leaves for the second list: whether one follows, and
    // the moves that it then drops (the killers, then the preset move; none
    // where no second list follows).
    struct Front {
        bool secondFollows = false;
        int32_t nDrop = 0;
        std::array<Move, 3> drop;
        std::span<const Move> dropped() const { return {drop.data(), static_cast<size_t>(nDrop)}; }
    };

    // The whole list at once, into `out`, through genMoves.
    static void listEagerly(N& node, const PathMoves& preset, const Killer& killer, int32_t d, int32_t ply,
                            CaptureOrder captures, MoveList& out) {
        MoveLists lists;
        const Front front = listFront(node, preset, killer, captures, out, [&](bool flag, MoveList& first) {
            lists = node.genMoves(d, ply, flag);
            first.append(lists.first.begin(), lists.first.end());
            return true;
        });
        appendDropping(lists.second, front.dropped(), out);
    }

    // The part of the list in front of the second list, into `out`: the
    // preset move, the first list less it (appended by appendFirst(flag,
    // list), which says whether a second list follows), the legal killers.
    template <typename AppendFirst>
    static Front listFront(N& node, const PathMoves& preset, const Killer& killer, CaptureOrder captures, MoveList& out,
                           AppendFirst&& appendFirst) {
        Move killers[2];
        int nKillers = 0;
        if (killer.count >= 1 && node.legalMove(killer.move1)) killers[nKillers++] = killer.move1;
        if (killer.count >= 2 && node.legalMove(killer.move2)) killers[nKillers++] = killer.move2;
        const bool hasPreset = !preset.empty();
        const Move presetMove = hasPreset ? preset[0] : 0;
        if (hasPreset) out.push(presetMove);
        const bool secondFollows = appendFirst(captures == CaptureOrder::Exchange || hasPreset, out);
        if (hasPreset) {
            // The first list less its first occurrence of the preset move.
            Move* const end = out.end();
            Move* const at = std::find(out.begin() + 1, end, presetMove);
            if (at != end) {
                std::copy(at + 1, end, at);
                --out.size;
            }
        }
        for (int i = 0; i < nKillers; ++i) out.push(killers[i]);
        Front front;
        if (!secondFollows) return front;
        int n = 0;
        for (int i = 0; i < nKillers; ++i) front.drop[n++] = killers[i];
        if (hasPreset) front.drop[n++] = presetMove;
        front.secondFollows = true;
        front.nDrop = n;
        return front;
    }

    MoveList moves_;
    typename DeferralOf<N>::type second_;  // the second list, where the node layer defers it
    int32_t at_ = 0;                       // the index of the move next() gives
};

// The root's list, all at once: the preset move (the previous depth's first
// move), the first list less it, then the second list less it.
template <NodeOps N>
MoveList rootMoves(N& node, const PathMoves& preset, int32_t d, int32_t ply) {
    MoveList out;
    MovePicker<N>::listEagerly(node, preset, noKiller, d, ply, CaptureOrder::Exchange, out);
    return out;
}

}  // namespace zandrel
