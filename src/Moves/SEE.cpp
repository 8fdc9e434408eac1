#include "Moves/SEE.h"

namespace zandrel {

namespace {

// Value of the piece on an occupied square; an empty one is an impossible
// state here, since targets are opposing pieces and capturers own pieces.
[[noreturn, gnu::cold, gnu::noinline]] void emptySquare(const char* message) { fatal(message); }

inline int32_t valueOn(const MyPos& p, Square s, const char* emptyMessage) {
    if (!((p.occup >> s) & 1)) [[unlikely]]
        emptySquare(emptyMessage);
    return pieceValues[pieceAt(p.basicPos, s)];
}

// One key per entry of a pair list, kept alongside it.
using KeyColumn = std::array<int32_t, PairList::capacity>;

void pushKeyed(PairList& list, KeyColumn& keys, int32_t key, Square s, Square t) {
    list.push({s, t});
    keys[list.size() - 1] = key;
}

// Stable insertion sort of the list by ascending key: the lists are short,
// and equal keys must keep the order of the walk.
void sortByKey(PairList& list, KeyColumn& keys) {
    for (int i = 1; i < list.size(); ++i) {
        const int32_t key = keys[i];
        const SquarePair pair = list[i];
        int j = i;
        for (; j > 0 && keys[j - 1] > key; --j) {
            keys[j] = keys[j - 1];
            list[j] = list[j - 1];
        }
        keys[j] = key;
        list[j] = pair;
    }
}

// The exchange on t from the point where `capturer` stands on t after the
// last gain g: side `next` may take it from the attackers `attackers`, then
// side `after`, and so on, until a side has no capturer left.
int32_t exchangeStep(const MyPos& p, Square t, int32_t g, Bitboard attackers, Attacker capturer, Bitboard removed,
                     Bitboard next, Bitboard after, GainList& gains) {
    for (;;) {
        attackers ^= capturer.bit;
        const Attacker taker = leastValuableAttacker(p, attackers & next);
        if (!taker.bit) return backUpGains(gains.view());
        g = capturer.value - g;
        gains.push(g);
        removed |= capturer.bit;
        // Only a line piece's departure can uncover another attacker; every
        // piece that has captured so far is off the board for the new set.
        if (capturer.bit & xrayOpeners(p)) attackers = squareAttackers(p, t, removed);
        capturer = taker;
        std::swap(next, after);
    }
}

}  // namespace

namespace {

// recaptureValue with `attackers` the attackers of t once the capturer has
// left s.
[[gnu::always_inline]] inline int32_t recaptureFrom(const MyPos& p, Bitboard attackers, Bitboard own, Bitboard opposing,
                                                    Square t, Square s, int32_t w) {
    const Bitboard from = squareBit(s);
    const Attacker first = leastValuableAttacker(p, attackers & opposing);
    const Bitboard rest = attackers ^ first.bit;
    const Attacker second = leastValuableAttacker(p, rest & own);
    GainList gains;
    gains.push(w);
    if (!second.bit) return backUpGains(gains.view());
    gains.push(first.value - w);
    const Bitboard removed = from | first.bit;
    const Bitboard next = (first.bit & xrayOpeners(p)) ? squareAttackers(p, t, removed) : rest;
    return exchangeStep(p, t, first.value - w, next, second, removed, opposing, own, gains);
}

}  // namespace

int32_t recaptureValue(const MyPos& p, Bitboard own, Bitboard opposing, Square t, Square s, int32_t w) {
    // The capturer now stands on t, uncovering whatever stood behind it.
    return recaptureFrom(p, squareAttackers(p, t, squareBit(s)), own, opposing, t, s, w);
}

namespace {

// The walk over the targets and their capturers, each entry keyed and put in
// its list. Without the losing list its entries are only classified: their
// exchange decides the list, and they are dropped.
template <bool WithLosing>
void walkCaptures(const MyPos& p, Color c, PairList& nonLosing, PairList* losing) {
    nonLosing.clear();
    if constexpr (WithLosing) losing->clear();
    KeyColumn nonLosingKeys, losingKeys;

    const Bitboard own = ownPieces(p, c);
    const Bitboard opposing = ownPieces(p, otherColor(c));
    const Bitboard defended = attacksOf(p, otherColor(c));
    Bitboard targets = attacksOf(p, c) & opposing;
    while (targets) {
        const Bitboard targetBit = lowestBit(targets);
        const Square t = lsbIndex(targetBit);
        targets &= ~targetBit;
        const int32_t v = valueOn(p, t, "Moves\\SEE:161:11-36|Busy _ pcto");
        const Bitboard around = squareAttackers(p, t, 0);
        Bitboard capturers = around & own;
        while (capturers) {
            const Square s = popLsb(capturers);
            // Defended means set in the opposing attack map: a defender that
            // only the capturer's own departure would uncover is not seen.
            if (!(defended & targetBit)) {
                pushKeyed(nonLosing, nonLosingKeys, -v, s, t);
                continue;
            }
            const int32_t w = valueOn(p, s, "Moves\\SEE:179:11-38|Busy _ pcfa");
            if (v >= w) {
                pushKeyed(nonLosing, nonLosingKeys, w - v, s, t);
                continue;
            }
            // A knight that attacks t stands on no line through t: its
            // departure uncovers nothing.
            const Bitboard from = squareBit(s);
            const Bitboard after = (from & p.knights) ? around & ~from : squareAttackers(p, t, from);
            const int32_t k = recaptureFrom(p, after, own, opposing, t, s, w);
            if (k <= v)
                pushKeyed(nonLosing, nonLosingKeys, k - v, s, t);
            else if constexpr (WithLosing)
                pushKeyed(*losing, losingKeys, k - v, s, t);
        }
    }
    sortByKey(nonLosing, nonLosingKeys);
    if constexpr (WithLosing) sortByKey(*losing, losingKeys);
}

}  // namespace

void seeEntry(const MyPos& p, Color c, SeeLists& out) { walkCaptures<true>(p, c, out.nonLosing, &out.losing); }

void seeNonLosing(const MyPos& p, Color c, PairList& out) { walkCaptures<false>(p, c, out, nullptr); }

SeeLists seeEntry(const MyPos& p, Color c) {
    SeeLists out;
    seeEntry(p, c, out);
    return out;
}

}  // namespace zandrel
