#include "Moves/Base.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "Eval/Eval.h"
#include "Hash/TransTab.h"
#include "Moves/BoardLetters.h"
#include "Moves/MoveGen.h"
#include "Moves/SEE.h"
#include "Struct/RandomSource.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Root choice randomness

uint32_t ChoiceRng::below(uint32_t n) {
    // The atomic add hands every draw a state of its own.
    const uint64_t z = splitMix64(state_.fetch_add(splitMixGamma, std::memory_order_relaxed));
    return static_cast<uint32_t>(((z >> 32) * n) >> 32);
}

ChoiceRng& processChoiceRng() {
    static ChoiceRng rng(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return rng;
}

// ---------------------------------------------------------------------------
// Texts

std::string showPos(const MyPos& p) {
    const BPos& b = p.basicPos;
    return showBoard(b.bpblack, b.bpslide, b.bpkkrq, b.bpdiag, 8) +
           "================ " + (colorToMove(p) == White ? "w" : "b") + "\n";
}

std::string showPosStack(const PosStack& stack, size_t count) {
    std::string s;
    for (auto it = stack.rbegin(); it != stack.rend() && count > 0; ++it, --count) s += showPos(*it);
    return s;
}

std::string showRootResults(std::span<const RootResult> results) {
    std::string s = "[";
    for (const RootResult& r : results) {
        if (s.size() > 1) s += ',';
        s += '(' + std::to_string(r.first) + ',' + showMoveList(r.second) + ')';
    }
    return s + ']';
}

// ---------------------------------------------------------------------------
// State

MyState newGenState(const MyState& s) {
    MyState next = s;
    next.hash = newGen(s.hash);
    next.mstats.nodes = 0;  // each search reports its own nodes
    return next;
}

NodeDict makeNodeDict(const CtxMon& ctx) { return NodeDict{&ctx}; }

Node::Node(const NodeDict& dict, MyState& state, ChoiceRng& rng)
    : ctx_(dict.ctx), state_(state), rng_(&rng), deferred_(state) {
    state_.stack.reserve(state_.stack.size() + stackRoom);
}

// ---------------------------------------------------------------------------
// Simple queries

int32_t Node::materVal() const {
    const MyPos& p = top();
    return colorToMove(p) == White ? p.mater : -p.mater;
}


// ---------------------------------------------------------------------------
// Tables

void Node::histUpdate(bool flag, int32_t /*depth: the rule does not use it*/, int32_t slot, Move m) {
    const MyPos& p = top();
    if (!targetEmpty(p, m)) return;  // captures are not recorded
    deferred_.beforeUpdate(histSlot(slot), histPair(moveSource(m), moveTarget(m)));
    toHist(*state_.hist, flag, moveSource(m), moveTarget(m), slot);
}

// ---------------------------------------------------------------------------
// Move tests

bool Node::legalMove(Move m) const { return moveIsLegal(top(), m); }

bool Node::killCandidate(Move a, Move b) const {
    if (moveTarget(a) == moveTarget(b)) return false;
    return targetEmpty(top(), b);
}

bool Node::moveQuery(Move a, Move b) const { return movePieceColors(top(), a, b); }

// ---------------------------------------------------------------------------
// Move lists

namespace {

// A capture by a pawn onto the last rank: the promotion list already holds
// it as a queen promotion.
inline bool promotionPair(const MyPos& p, SquarePair sp) { return onLastRank(sp.dst) && ((p.pawns >> sp.src) & 1); }

// The exchange lists' pairs as tactical words, promotion captures left out.
inline void appendExchange(const MyPos& p, const PairList& pairs, MoveList& out) {
    for (SquarePair sp : pairs)
        if (!promotionPair(p, sp)) out.push(makeNormalMove(sp.src, sp.dst) | tacticalFlag);
}

// The head of a move list: in check the evasions (all tactical) and true,
// the list being complete; otherwise the queen promotions and false.
inline bool evasionsOrPromotions(const MyPos& p, Color side, MoveList& out) {
    PairList pairs;
    if (sideInCheck(p, side)) {
        genMoveFCheck(p, side, pairs);
        appendPairs(p, pairs, tacticalFlag, out);
        return true;
    }
    genMovePromo(p, side, pairs);
    appendPairs(p, pairs, 0, out);
    return false;
}

}  // namespace

MoveList Node::genTactMoves() const {
    const MyPos& p = top();
    const Color side = colorToMove(p);
    MoveList out;
    if (evasionsOrPromotions(p, side, out)) return out;
    PairList nonLosing;
    seeNonLosing(p, side, nonLosing);
    appendExchange(p, nonLosing, out);
    return out;
}

bool Node::genFirstMoves(int32_t depth, bool flag, MoveList& out) const {
    const MyPos& p = top();
    const Color side = colorToMove(p);
    if (evasionsOrPromotions(p, side, out)) return false;
    if (flag || depth >= 5) {
        SeeLists see;
        seeEntry(p, side, see);
        appendExchange(p, see.nonLosing, out);
        appendExchange(p, see.losing, out);
    } else {
        PairList pairs;
        genMoveCapt(p, side, pairs);
        appendPairs(p, pairs, tacticalFlag, out);
    }
    return true;
}

MoveLists Node::genMoves(int32_t depth, int32_t ply, bool flag) const {
    MoveLists lists;
    if (genFirstMoves(depth, flag, lists.first)) appendQuietMoves(top(), *state_.hist, depth, ply, lists.second);
    return lists;
}

void Node::deferQuiet(DeferredQuiet& later, MoveList& out, int32_t depth, int32_t ply, std::span<const Move> drop) {
    top();  // the position must exist
    deferred_.add(later, out, depth, ply, drop);
}

// ---------------------------------------------------------------------------
// Making moves

// A game move from the user interface, given as source and target: castling
// and en passant as the board's bits show them, then what the bits cannot
// show. A pawn reaching the last rank without a piece letter becomes a queen
// promotion. No position carries en-passant bits, so the geometry tells en
// passant: a pawn on its fifth rank steps one file diagonally forward onto an
// empty square, past an opposing pawn that stands beside it on the target's
// file.
Move recogniseGameMove(Move m, const MyPos& p) {
    m = specialMoveOr(specialMoveOr2(m, p), p);
    if (m & moveKindMask) return m;
    const Square src = moveSource(m), dst = moveTarget(m);
    if (!((p.pawns >> src) & 1)) return m;
    if (onLastRank(dst)) return m | 0xE000;
    const bool moverWhite = (p.white >> src) & 1;
    const int fileStep = (dst & 7) - (src & 7);
    const int fifthRank = moverWhite ? 4 : 3;
    const int forward = moverWhite ? 8 : -8;
    if ((fileStep != 1 && fileStep != -1) || src / 8 != fifthRank || dst - src != forward + fileStep) return m;
    if ((p.occup >> dst) & 1) return m;
    const Square captured = src + fileStep;
    const Bitboard opposing = moverWhite ? p.basicPos.bpblack : p.white;
    if ((p.pawns & opposing) >> captured & 1) return makeEnPasMove(src, dst, captured);
    return m;
}

namespace {

// Whether a special move word fits the position: castling as the generator
// would give it (right, rook, free and unattacked path), a promotion by a
// pawn of the side to move from its seventh rank to the last, en passant by
// such a pawn past an opposing pawn onto an empty square. Table and PV moves
// reach doMove untested, and a key does not tell the castling rights apart.
bool specialMoveFits(const MyPos& p, Move m) {
    if (moveIsNormal(m)) return true;
    const Color side = colorToMove(p);
    const Square src = moveSource(m), dst = moveTarget(m);
    if (moveIsCastle(m)) {
        CastleList castles;
        genMoveCast(p, side, castles);
        for (Move c : castles)
            if (c == (m & ~tacticalFlag)) return true;
        return false;
    }
    const bool ownPawn = (p.pawns & ownPieces(p, side)) >> src & 1;
    if (!ownPawn) return false;
    if (moveIsPromo(m)) {
        const Square rank = src >> 3, lastRank = dst >> 3;
        return side == White ? rank == 6 && lastRank == 7 : rank == 1 && lastRank == 0;
    }
    // En passant.
    const Bitboard theirPawns = p.pawns & ownPieces(p, otherColor(side));
    return ((theirPawns >> enPasPawnSquare(m)) & 1) && !((p.occup >> dst) & 1);
}

// Whether the king of the side that just moved stands attacked in np.
inline bool moverKingAttacked(const MyPos& np) {
    const Color next = colorToMove(np);
    const Bitboard moverKing = np.kings & (next == Black ? np.white : np.basicPos.bpblack);
    return (moverKing & (next == Black ? np.blAttacs : np.whAttacs)) != 0;
}

// Whether the side to move, in check in p, has a legal reply. The evasions
// are listed without regard to pins, so each one is played out.
bool hasLegalEvasion(const MyPos& p) {
    PairList evasions;
    genMoveFCheck(p, colorToMove(p), evasions);
    for (SquarePair sp : evasions)
        if (!moverKingAttacked(doFromToMove(pairMove(p, sp, 0), p))) return true;
    return false;
}

// Whether a new top position of st, whose half-move counter is not zero,
// repeats: the run of positions since the counter was last reset, the new
// one included, holding its key twice. The side to move changes with every
// stack entry (a null move's entry too) and is part of the key, so only
// every second position of the run can hold the new key; the run still ends
// at the first position without counter bits.
bool keyRepeats(const PosStack& st, uint64_t key) {
    for (size_t i = st.size() - 1; i >= 2 && hasRank2Bits(st[i - 1]) && hasRank2Bits(st[i - 2]); i -= 2)
        if (st[i - 2].zobkey == key) return true;
    return false;
}

// Whether a search move whose new top position of st has `epcas` and `key`
// ends the line in a draw: by the fifty-move rule, unless mates() says the
// move mates (a mate on that move stands), or by repetition. Neither can be
// while the half-move counter is 0; mates is asked only at the limit.
template <typename Mates>
[[gnu::always_inline]] inline bool drawnAfter(const PosStack& st, Bitboard epcas, uint64_t key, Mates&& mates) {
    if (!hasRank2Bits(epcas)) return false;
    if (halfMoveAtLimit(epcas) && !mates()) return true;
    return keyRepeats(st, key);
}

}  // namespace

void Node::reportIllegal(Move m, bool il, bool kc, const MyPos* after) const {
    logMes("Illegal move or position: move = " + showMove(m) + ", il = " + (il ? "True" : "False") +
           ", kc = " + (kc ? "True" : "False") + "\n");
    if (after && !oneKingEach(*after)) logMes("Illegal position (after the move):\n" + showPos(*after));
    logMes("Stack:\n" + showPosStack(state_.stack, 3));
}

void Node::makeUnmadeTop() {
    PosStack& st = state_.stack;
    topUnmade_ = false;
    MyPos& np = st.back();
    doFromToMoveFetching(unmadeMove_, st[st.size() - 2], np, state_.hash);
    np.realMove = false;
    np.deferStatic(deferredPosEval(*state_.evalst));
}

DoResult Node::doFutileMove(Move m) {
    PosStack& st = state_.stack;
    if (st.empty() || topUnmade_) [[unlikely]]
        return doMoveWorker(false, m, false);
    // A futile node probes all its quiet moves from one context.
    const MyPos& p = st.back();
    if (!(quietContextOf_ == p.basicPos)) [[unlikely]] {
        quietContext(p, quietContext_);
        quietContextOf_ = p.basicPos;
    }
    QuietProbe q;
    // A move that the probe does not take, or that asks for an extension
    // and so is searched, is made at once.
    if (!probeQuietMove(m, p, quietContext_, q) || q.extends) [[unlikely]]
        return doMoveWorker(false, m, false);
    ++state_.mstats.nodes;
    if (!q.legal) return Illegal;
    // The new position's room on the stack, filled only if it is read.
    st.emplace_back();
    unmadeMove_ = m;
    topUnmade_ = true;
    // A move that asks for no extension gives no check: no mate to stand.
    return drawnAfter(st, q.epcas, q.key, [] { return false; }) ? Final(0) : Exten(0);
}

DoResult Node::doMoveWorker(bool realMove, Move m, bool quiescence) {
    PosStack& st = state_.stack;
    if (st.empty()) [[unlikely]]
        fatal("doMove: the position stack is empty");
    if (topUnmade_) [[unlikely]]
        makeUnmadeTop();
    ++state_.mstats.nodes;  // every call counts, an illegal move too

    if (realMove) {
        m = recogniseGameMove(m, st.back());
    } else {
        const MyPos& pc = st.back();
        const bool il = !((pc.occup >> moveSource(m)) & 1);
        const bool kc = ((pc.occup & pc.kings) >> moveTarget(m)) & 1;
        if (il || kc) [[unlikely]] {
            if (il) {
                reportIllegal(m, il, kc, nullptr);  // no position after a move from an empty square
            } else {
                const MyPos after = doFromToMove(m, pc);
                reportIllegal(m, il, kc, &after);
            }
            return Illegal;
        }
        if (!specialMoveFits(pc, m)) return Illegal;
    }

    const size_t n = st.size();
    st.emplace_back();
    MyPos& np = st[n];
    // The table cell of the new key is loaded while the attack sets are
    // completed, before the search probes it.
    doFromToMoveFetching(m, st[n - 1], np, state_.hash);
    np.realMove = realMove;

    if (!realMove && !oneKingEach(np)) [[unlikely]] {
        const MyPos after = np;
        st.pop_back();
        reportIllegal(m, false, false, &after);
        return Illegal;
    }

    // The mover's king may not stand attacked.
    if (moverKingAttacked(np)) {
        st.pop_back();
        return Illegal;
    }

    // A game move keeps score 0 without features; a search move's position
    // is evaluated when the search first reads its score.
    if (!realMove) np.deferStatic(deferredPosEval(*state_.evalst));

    const int32_t ext = (np.check != 0 || pawnPush7th(np, m)) ? 1 : 0;
    if (quiescence) return Exten(ext);
    const auto mates = [&np] { return np.check != 0 && !hasLegalEvasion(np); };
    return drawnAfter(st, np.basicPos.bpepcas, np.zobkey, mates) ? Final(0) : Exten(ext);
}

void Node::doNullMove() {
    PosStack& st = state_.stack;
    if (st.empty()) [[unlikely]]
        fatal("doNullMove");
    if (topUnmade_) [[unlikely]]
        makeUnmadeTop();
    st.push_back(st.back());
    MyPos& np = st.back();
    np.basicPos.bpepcas ^= blackToMoveBit;
    const CA ca = changeSide(CA{np.zobkey, np.mater});
    np.zobkey = ca.key;
    prefetchCell(state_.hash, np.zobkey);
    np.deferStatic(deferredPosEval(*state_.evalst));
}

void Node::stopWrongPosition() const { fatal("Wrong position, pos stack:\n" + showPosStack(state_.stack)); }

// ---------------------------------------------------------------------------
// Root choice

RootResult Node::choose(bool flag, const std::vector<RootResult>& results) const {
    if (flag) {
        if (results.empty()) fatal("Empty choose!");
        return results.front();
    }
    if (results.empty()) return {0, {}};
    if (results.size() == 1) return results.front();
    const int32_t floor = results.front().first - 4;
    auto end = results.begin() + 1;
    while (end != results.end() && end->first >= floor) ++end;
    const auto n = static_cast<uint32_t>(end - results.begin());
    logMes("Choose from: " + showRootResults(results));
    logMes("Choose length: " + std::to_string(n));
    logMes("Choose equals: " + showRootResults({results.data(), n}));
    if (n == 1) return results.front();
    return results[rng_->below(n)];
}

}  // namespace zandrel
