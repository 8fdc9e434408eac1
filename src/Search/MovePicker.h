// The moves of one search node in the order the search tries them: the
// preset move, the first list less it, the legal killers, then the second
// list (castling, then the quiet moves in history order) less the killers
// and the preset move. MovePicker builds that list and walks it; where the
// node layer can put the second list off (N::Deferral, with genFirstMoves
// and deferQuiet), it is generated only when the walk reaches it, or before
// a history update would change it, so that most nodes that cut off with an
// earlier move never generate it. rootMoves gives the root's list at once.
//
// The node layer's side: the second list of a position and its history
// order (appendQuietMoves, appendByHistory), and the deferred second list
// (DeferredQuiet) with the chain of them that a node layer keeps
// (QuietDeferrals).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "Moves/Board.h"
#include "Search/AlbetaTypes.h"
#include "Search/HistoryTable.h"
#include "Search/SearchRecords.h"
#include "Struct/Status.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// The second list

// Appends `second` to `out` less the first occurrence of each move of
// `drop` (at most three): the second list of a node after the moves that
// the search puts in front of it (the preset move and the killers).
inline void appendDropping(const MoveList& second, std::span<const Move> drop, MoveList& out) {
    std::array<bool, 3> gone{};
    auto toDrop = static_cast<int>(drop.size());
    const Move* it = second.begin();
    for (; toDrop > 0 && it != second.end(); ++it) {
        bool skip = false;
        for (size_t i = 0; i < drop.size() && !skip; ++i)
            if (!gone[i] && *it == drop[i]) gone[i] = skip = true;
        if (skip)
            --toDrop;
        else
            out.push(*it);
    }
    // Once every move to drop is gone, the rest follows as it is.
    out.append(it, second.end());
}

// Appends the quiet moves of `quiet` to `out`: those with a non-zero history
// counter at `ply` first, lowest counter first (stable), then the rest in
// generation order. Stops with "MoveList: too many moves" when they do not fit.
void appendByHistory(const History& hist, int32_t ply, const PairList& quiet, MoveList& out);

// The second list of p, a position whose side to move is not in check:
// castling, then the quiet moves, in history order at `ply` when depth > 0.
void appendQuietMoves(const MyPos& p, const History& hist, int32_t depth, int32_t ply, MoveList& out);

class QuietDeferrals;

// The second list of a search node's moves put off until it is needed. The
// list is generated when the search reaches it (complete) or, if sooner,
// just before a history update that changes a counter of the node's slot,
// so it is always the list appendQuietMoves gives at the time of the
// request.
//
// One lives in a search node's frame, at most one per node, and stays
// registered with its node layer's chain from QuietDeferrals::add to its
// end, newest first. Only what is read before the registration is set when
// it is made: add sets the rest.
class DeferredQuiet {
public:
    DeferredQuiet() {}
    DeferredQuiet(const DeferredQuiet&) = delete;
    DeferredQuiet& operator=(const DeferredQuiet&) = delete;
    ~DeferredQuiet();

    // Whether the list is still to be generated.
    bool pending() const { return pending_; }
    // Generates it now unless done already.
    void complete() {
        if (pending_) generate();
    }

private:
    friend class QuietDeferrals;
    void generate();

    QuietDeferrals* chain_ = nullptr;  // where it is registered; none before
    DeferredQuiet* older_;             // the next registration down the chain
    MoveList* out_;                    // where the moves go
    uint32_t stackIndex_;              // the node's position on the chain's stack
    int32_t depth_;
    int32_t slot_;  // the history slot, 0..19
    int32_t nDrop_;
    std::array<Move, 3> drop_;  // moves already listed in front
    bool pending_ = false;
};

// The deferred second lists registered with one node layer, newest first,
// over the position stack and history table of its state, read when a list
// is generated.
class QuietDeferrals {
public:
    explicit QuietDeferrals(const MyState& state) : state_(&state) {}
    QuietDeferrals(const QuietDeferrals&) = delete;
    QuietDeferrals& operator=(const QuietDeferrals&) = delete;

    // Registers `later` to append the second list of the stack's top
    // position (depth, ply as appendQuietMoves takes them), less the first
    // occurrence of each of `drop`, to `out` once it is needed. `out` and
    // `later` outlive the registration.
    void add(DeferredQuiet& later, MoveList& out, int32_t depth, int32_t ply, std::span<const Move> drop) {
        if (later.chain_ || drop.size() > later.drop_.size()) [[unlikely]]
            fatal("deferQuiet: a second request or too many moves to drop");
        later.out_ = &out;
        later.stackIndex_ = static_cast<uint32_t>(state_->stack.size() - 1);
        later.depth_ = depth;
        later.slot_ = histSlot(ply);
        later.nDrop_ = static_cast<int32_t>(drop.size());
        std::copy(drop.begin(), drop.end(), later.drop_.begin());
        later.older_ = newest_;
        later.chain_ = this;
        later.pending_ = true;
        newest_ = &later;
    }
    // Generates the pending lists that a history update at `slot` (0..19)
    // would change.
    void completeAt(int32_t slot) {
        if (newest_) completeNear(slot);
    }

private:
    friend class DeferredQuiet;
    void completeNear(int32_t slot);
    DeferredQuiet* newest_ = nullptr;
    const MyState* state_;
};

inline DeferredQuiet::~DeferredQuiet() {
    // Registrations end newest first, as the search's frames do.
    if (chain_) chain_->newest_ = older_;
}

// ---------------------------------------------------------------------------
// The search's side

// What a node keeps in its frame for the second list that its node layer
// generates on demand (N::Deferral), or nothing where the node layer has
// none.
struct NoDeferral {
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

// The moves of one search node, in search order, and the walk over them.
// Built in the node's frame: neither copied nor moved, since a deferred
// second list is written into it later.
template <NodeOps N>
class MovePicker {
    static constexpr bool defers = requires { typename N::Deferral; };

public:
    // The list of a node at depth d whose history slot is `ply`,
    // with the moves of `preset` (only its first plays a part) and
    // `killer`; f asks for the full capture order (the parent is not an
    // all-node).
    MovePicker(N& node, const PathMoves& preset, const Killer& killer, int32_t d, int32_t ply, bool f) {
        if constexpr (!defers) {
            listEagerly(node, preset, killer, d, ply, f, moves_);
        } else {
            Move dropped[3];
            const std::optional<std::span<const Move>> drop = listFront(
                node, preset, killer, f, moves_, dropped,
                [&](bool flag, MoveList& first) { return node.genFirstMoves(d, flag, first); });
            if (!drop) return;
            node.deferQuiet(second_, moves_, d, ply, *drop);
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
    // The move that next() gives after the last one, into m, where it is
    // listed already; false where it is not (or none follows).
    bool peek(Move& m) const {
        if (at_ >= moves_.size) return false;
        m = moves_[at_];
        return true;
    }

    // The whole list at once, as the picker lists it: through genMoves.
    static void listEagerly(N& node, const PathMoves& preset, const Killer& killer, int32_t d, int32_t ply, bool f,
                            MoveList& out) {
        MoveLists lists;
        Move dropped[3];
        const std::span<const Move> drop =
            listFront(node, preset, killer, f, out, dropped, [&](bool flag, MoveList& first) {
                lists = node.genMoves(d, ply, flag);
                first.append(lists.first.begin(), lists.first.end());
                return true;
            }).value();
        appendDropping(lists.second, drop, out);
    }

private:
    // The part of the list in front of the second list, into `out`: the
    // preset move, the first list less it (appended by appendFirst(flag,
    // list), which says whether a second list follows), the legal killers.
    // Gives the moves the second list then drops (the killers, then the
    // preset move, kept in `dropped`), or none when no second list follows.
    template <typename AppendFirst>
    static std::optional<std::span<const Move>> listFront(N& node, const PathMoves& preset, const Killer& killer,
                                                          bool f, MoveList& out, Move (&dropped)[3],
                                                          AppendFirst&& appendFirst) {
        Move killers[2];
        int nKillers = 0;
        if (killer.count >= 1 && node.legalMove(killer.move1)) killers[nKillers++] = killer.move1;
        if (killer.count >= 2 && node.legalMove(killer.move2)) killers[nKillers++] = killer.move2;
        const bool hasPreset = !preset.empty();
        const Move presetMove = hasPreset ? preset[0] : 0;
        if (hasPreset) out.push(presetMove);
        const bool secondFollows = appendFirst(f || hasPreset, out);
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
        if (!secondFollows) return std::nullopt;
        int n = 0;
        for (int i = 0; i < nKillers; ++i) dropped[n++] = killers[i];
        if (hasPreset) dropped[n++] = presetMove;
        return std::span<const Move>{dropped, static_cast<size_t>(n)};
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
    MovePicker<N>::listEagerly(node, preset, noKiller, d, ply, true, out);
    return out;
}

}  // namespace zandrel
