// The second list of a search node's moves: castling, then the quiet moves
// in history order (appendQuietMoves, appendByHistory), the list less the
// moves that the search puts in front of it (appendDropping), and the list
// put off until it is needed (DeferredQuiet), with the chain of them that a
// node layer keeps (QuietDeferrals). The move picker (Search/MovePicker.h)
// lists it behind the first list; the node layer generates it.
// It includes the history table across folders: the layout keeps the table in Search/ and the node layer in Moves/.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "Moves/Board.h"
#include "Search/AlbetaTypes.h"
#include "Search/HistoryTable.h"
#include "Struct/Status.h"

namespace zandrel {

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
// list is generated when the search reaches it (complete), and it is always
// the list appendQuietMoves gives at the time of the request: a history
// update that changes a counter of the node's slot first keeps that
// counter's value for it (the first change of each counter), and the list
// is ordered by the kept values. When there is no room left to keep one, the
// list is generated before the update instead.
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

    // How many changed counters a list keeps the values of: one more
    // generates it before the change.
    static constexpr int keptRoom = 4;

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
    // The counters of the node's slot that have changed since the request,
    // by square pair (histPair), with their values then.
    int32_t nKept_;
    std::array<int32_t, keptRoom> keptPair_;
    std::array<int32_t, keptRoom> keptValue_;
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
        later.nKept_ = 0;
        later.older_ = newest_;
        later.chain_ = this;
        later.pending_ = true;
        newest_ = &later;
    }
    // Before a history update at `slot` (0..19) of the counters of square
    // pair `pair` (histPair): keeps the counter's value for each pending
    // list ordered by a counter the update changes, or generates the list
    // where there is no room to keep it.
    void beforeUpdate(int32_t slot, int32_t pair) {
        if (newest_) keepOrGenerate(slot, pair);
    }

private:
    friend class DeferredQuiet;
    void keepOrGenerate(int32_t slot, int32_t pair);
    DeferredQuiet* newest_ = nullptr;
    const MyState* state_;
};

inline DeferredQuiet::~DeferredQuiet() {
    // Registrations end newest first, as the search's frames do.
    if (chain_) chain_->newest_ = older_;
}

}  // namespace zandrel
