#include "Moves/QuietOrder.h"

#include "Moves/Base.h"
#include "Moves/MoveGen.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// The second list

void appendByHistory(const History& hist, int32_t ply, const PairList& quiet, MoveList& out) {
    if (quiet.size() > MoveList::capacity - out.size) [[unlikely]]
        fatal("MoveList: too many moves");
    std::array<int32_t, PairList::capacity> vals;
    std::array<Move, PairList::capacity> unscored;
    // The moves with a counter are sorted straight into the list's room,
    // those without follow them.
    Move* const sorted = out.items.data() + out.size;
    int counted = 0, rest = 0;
    // A normal move's word is its pair's number, source * 64 + target: the
    // counters of the ply's slot lie one pair's slots apart from that base.
    const int32_t* const slotBase = hist.data() + histIndex(0, 0, ply);
    for (SquarePair sp : quiet) {
        const Move m = makeNormalMove(sp.src, sp.dst);
        const int32_t v = slotBase[m * histSlots];
        if (v == 0) {
            unscored[rest++] = m;
            continue;
        }
        // Insertion into the sorted run: equal counters keep their order.
        int i = counted++;
        for (; i > 0 && vals[i - 1] > v; --i) {
            vals[i] = vals[i - 1];
            sorted[i] = sorted[i - 1];
        }
        vals[i] = v;
        sorted[i] = m;
    }
    std::copy_n(unscored.data(), rest, sorted + counted);
    out.size += counted + rest;
}

void appendQuietMoves(const MyPos& p, const History& hist, int32_t depth, int32_t ply, MoveList& out) {
    const Color side = colorToMove(p);
    CastleList castles;
    genMoveCast(p, side, castles);
    for (Move m : castles) out.push(m);
    PairList pairs;
    genMoveNCapt(p, side, pairs);
    if (depth <= 0)
        appendPairs(p, pairs, 0, out);
    else
        appendByHistory(hist, ply, pairs, out);
}

// ---------------------------------------------------------------------------
// The deferred second list

void DeferredQuiet::generate() {
    pending_ = false;
    const MyState& state = *chain_->state_;
    const MyPos& p = state.stack[stackIndex_];
    const History& hist = *state.hist;
    if (nDrop_ == 0) {
        appendQuietMoves(p, hist, depth_, slot_, *out_);
        return;
    }
    MoveList second;
    appendQuietMoves(p, hist, depth_, slot_, second);
    appendDropping(second, {drop_.data(), static_cast<size_t>(nDrop_)}, *out_);
}

void QuietDeferrals::completeNear(int32_t slot) {
    // toHist at `slot` changes the counters of the slots of its parity
    // within 8 of it.
    for (DeferredQuiet* d = newest_; d; d = d->older_) {
        const int32_t gap = d->slot_ - slot;
        if (d->pending_ && (gap & 1) == 0 && gap >= -8 && gap <= 8) d->generate();
    }
}

}  // namespace zandrel
