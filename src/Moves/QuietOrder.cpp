#include "Moves/QuietOrder.h"

#include "Moves/Base.h"
#include "Moves/MoveGen.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// The second list

namespace {

// appendByHistory with the counter of each move (a normal move's word, its
// pair's number) read as counterOf(move).
template <typename CounterOf>
void appendByCounters(const PairList& quiet, MoveList& out, CounterOf&& counterOf) {
    if (quiet.size() > MoveList::capacity - out.size) [[unlikely]]
        fatal("MoveList: too many moves");
    std::array<int32_t, PairList::capacity> vals;
    std::array<Move, PairList::capacity> unscored;
    // The moves with a counter are sorted straight into the list's room,
    // those without follow them.
    Move* const sorted = out.items.data() + out.size;
    int counted = 0, rest = 0;
    for (SquarePair sp : quiet) {
        const Move m = makeNormalMove(sp.src, sp.dst);
        const int32_t v = counterOf(m);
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

// The counters of one slot, read by move: a normal move's word is its
// pair's number (histPair), so they lie one pair's slots apart from the
// base.
struct SlotCounters {
    const int32_t* base;
    int32_t operator()(Move m) const { return base[histPairIndex(m)]; }
};
SlotCounters slotCounters(const History& hist, int32_t ply) { return {hist.data() + histIndex(0, 0, ply)}; }

// appendQuietMoves with the counters read as counterOf(move).
template <typename CounterOf>
void appendQuiet(const MyPos& p, int32_t depth, MoveList& out, CounterOf&& counterOf) {
    const Color side = colorToMove(p);
    CastleList castles;
    genMoveCast(p, side, castles);
    for (Move m : castles) out.push(m);
    PairList pairs;
    genMoveNCapt(p, side, pairs);
    if (depth <= 0)
        appendPairs(p, pairs, 0, out);
    else
        appendByCounters(pairs, out, counterOf);
}

}  // namespace

void appendByHistory(const History& hist, int32_t ply, const PairList& quiet, MoveList& out) {
    appendByCounters(quiet, out, slotCounters(hist, ply));
}

void appendQuietMoves(const MyPos& p, const History& hist, int32_t depth, int32_t ply, MoveList& out) {
    appendQuiet(p, depth, out, slotCounters(hist, ply));
}

// ---------------------------------------------------------------------------
// The deferred second list

void DeferredQuiet::generate() {
    pending_ = false;
    const MyState& state = *chain_->state_;
    const MyPos& p = state.stack[stackIndex_];
    const History& hist = *state.hist;
    MoveList second;
    MoveList& to = nDrop_ == 0 ? *out_ : second;
    if (nKept_ == 0) {
        appendQuietMoves(p, hist, depth_, slot_, to);
    } else {
        // The counters as they were at the request.
        const SlotCounters now = slotCounters(hist, slot_);
        appendQuiet(p, depth_, to, [this, now](Move m) {
            for (int i = 0; i < nKept_; ++i)
                if (keptPair_[i] == static_cast<int32_t>(m)) return keptValue_[i];
            return now(m);
        });
    }
    if (nDrop_ != 0) appendDropping(second, {drop_.data(), static_cast<size_t>(nDrop_)}, *out_);
}

void QuietDeferrals::keepOrGenerate(int32_t slot, int32_t pair) {
    const int32_t* const counters = state_->hist->data() + histPairIndex(pair);
    // A list at depth 0 or less is in generation order: no counter orders it.
    for (DeferredQuiet* d = newest_; d; d = d->older_) {
        if (!d->pending_ || !histReaches(slot, d->slot_) || d->depth_ <= 0) continue;
        const auto kept = d->keptPair_.begin() + d->nKept_;
        if (std::find(d->keptPair_.begin(), kept, pair) != kept) continue;  // its value then is kept already
        if (d->nKept_ == DeferredQuiet::keptRoom) {
            d->generate();
            continue;
        }
        d->keptPair_[d->nKept_] = pair;
        d->keptValue_[d->nKept_] = counters[d->slot_];
        ++d->nKept_;
    }
}

}  // namespace zandrel
