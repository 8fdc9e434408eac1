// The node layer: the node operations over the engine state, the 18 and
// the four optional ones, the interface through which the search plays the
// game (see NodeOps in Search/AlbetaTypes.h for the contracts the search
// relies on). The small operations (staticVal, inCheck, undoMove, ttRead,
// ttStore, curNodes, isTimeout, prefetchChild) are defined here and inline
// into the search; the others are calls into Base.cpp.
//
// A Node works in place on a MyState that it borrows: the position stack
// (current position at the back) grows by one MyPos per made move, written
// straight into the stack's reserved room, and shrinks by one per undoMove.
// Nothing on the per-node path allocates: the stack is reserved when the
// Node is built, move lists are fixed arrays.
#pragma once

#include <atomic>
#include <cassert>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Moves/BaseTypes.h"
#include "Moves/Board.h"
#include "Moves/MoveGen.h"
#include "Search/AlbetaTypes.h"
#include "Moves/QuietOrder.h"
#include "Struct/Status.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Root choice randomness

// A pseudo-random source that several threads may draw from: each draw
// advances the state in one atomic step, so no two draws see the same state.
class ChoiceRng {
public:
    explicit ChoiceRng(uint64_t seed) : state_(seed) {}

    // Uniform in 0 .. n-1, n >= 1.
    uint32_t below(uint32_t n);

private:
    std::atomic<uint64_t> state_;
};

// The process-wide generator, seeded from the clock at its first use.
ChoiceRng& processChoiceRng();

// ---------------------------------------------------------------------------
// Texts

// The board of p, then "================ " and w or b for the side to move.
std::string showPos(const MyPos& p);
// showPos of each position, current first (the stack's back first).
std::string showPosStack(const PosStack& stack, size_t count = SIZE_MAX);
// "[(12,[e2e4,e7e5]),(8,[d2d4])]"
std::string showRootResults(std::span<const RootResult> results);

// ---------------------------------------------------------------------------
// State

// The state prepared for a new "go": the same state, table generation
// advanced by one (63 wraps to 0) and the node count at 0, so that each
// search reports its own nodes.
MyState newGenState(const MyState& s);

// The node operations table of a program: the context the operations report
// to and read the clock from. Built once per program and shared by every
// search; holds nothing else.
struct NodeDict {
    const CtxMon* ctx = nullptr;
};
NodeDict makeNodeDict(const CtxMon& ctx);

// ---------------------------------------------------------------------------
// Node

class Node {
public:
    // What the search keeps in a node's frame for a deferred second list.
    using Deferral = DeferredQuiet;

    // Room reserved on the position stack beyond the positions already there:
    // more than any search line can reach.
    static constexpr size_t stackRoom = 1024;

    // The state must have at least one position, a table handle, a history
    // table and an evaluation state. `rng` serves the root choice.
    Node(const NodeDict& dict, MyState& state, ChoiceRng& rng = processChoiceRng());

    // 1..18, in the order of NodeOps; the optional 19..22 follow.
    int32_t staticVal() const {
        const MyPos& p = top();
        const Color side = colorToMove(p);
        const Bitboard otherKing = p.kings & (side == White ? p.basicPos.bpblack : p.white);
        const bool sane = oneKingEach(p) && !(otherKing & (side == White ? p.whAttacs : p.blAttacs));
        if (!sane) [[unlikely]]
            stopWrongPosition();
        if (!genMoveAll(p, side)) return gameEndScore(p.check != 0);
        return p.staticScore();
    }
    int32_t materVal() const;
    MoveLists genMoves(int32_t depth, int32_t ply, bool flag) const;
    MoveList genTactMoves() const;
    bool legalMove(Move m) const;
    bool killCandidate(Move a, Move b) const;
    bool moveQuery(Move a, Move b) const;
    [[gnu::always_inline]] bool inCheck() const { return top().check != 0; }
    DoResult doMove(Move m, bool quiescence) { return doMoveWorker(false, m, quiescence); }
    [[gnu::always_inline]] void undoMove() {
        if (state_.stack.empty()) [[unlikely]]
            fatal("undoMove: the position stack is empty");
        topUnmade_ = false;
        state_.stack.pop_back();
    }
    void histUpdate(bool flag, int32_t depth, int32_t slot, Move m);
    void doNullMove();
    [[gnu::always_inline]] TTRead ttRead() const { return readCache(state_.hash, top().zobkey).value_or(ttNoEntry); }
    [[gnu::always_inline]] void ttStore(int32_t depth, int32_t nodeType, int32_t score, Move m, int64_t nodes) {
        writeCache(state_.hash, top().zobkey, depth, nodeType, score, m, nodes);
    }
    int64_t curNodes() const { return state_.mstats.nodes; }
    void inform(const SearchMes& message) const { ctx_->informCtx(message); }
    RootResult choose(bool flag, const std::vector<RootResult>& results) const;
    bool isTimeout(int64_t limit) const { return limit < ctx_->timeCtx(); }

    // The first list of genMoves(depth, ply, flag) appended to `out`; true
    // when a second list follows (the side to move is not in check).
    bool genFirstMoves(int32_t depth, bool flag, MoveList& out) const;
    // Registers `later` to append the second list of genMoves(depth, ply,
    // flag) to `out`, less the first occurrence of each of `drop`, once it
    // is needed; the list is generated from the position and history
    // counters as they are now. `out` and `later` outlive the registration.
    void deferQuiet(DeferredQuiet& later, MoveList& out, int32_t depth, int32_t ply, std::span<const Move> drop);

    // doMove(m, false) for a quiet move of a futile node, which the search
    // takes back at once unless it asks for an extension: the same result
    // and count. A move onto an empty square that asks for none is judged
    // from the position before it (probeQuietMove) and its position is left
    // unmade: after Exten 0 or Final 0 only undoMove may follow. A doMove,
    // doFutileMove or doNullMove from it would make it first; staticVal,
    // materVal, genMoves, genFirstMoves, genTactMoves, legalMove,
    // killCandidate, moveQuery, inCheck, histUpdate, ttRead, ttStore,
    // deferQuiet and prefetchChild would read a sibling's position, which a
    // Debug build stops at. Any other move is made as doMove makes it.
    DoResult doFutileMove(Move m);

    // Starts loading the table cell of the position after m, a move listed
    // here, so that its child finds it there when it is made later (a
    // normal move's key is computed as making it gives; other moves are
    // left to the fetch of doMove).
    [[gnu::always_inline]] void prefetchChild(Move m) const {
        if (m & moveKindMask) return;
        prefetchCell(state_.hash, keyAfterNormalMove(top(), m));
    }

    // doMove with the real-move flag: true for the game's own moves (the
    // moves of a "position" command), which are completed from plain
    // source-target words, not screened, and get the static score 0.
    DoResult doMoveWorker(bool realMove, Move m, bool quiescence);

    void logMes(std::string text) const { ctx_->informCtx(LogMes{std::move(text)}); }

private:
    // Inline: every node operation starts with it. A top that doFutileMove
    // left unmade holds another position's bytes: reading it is a fault of
    // the caller, which a Debug build stops at.
    [[gnu::always_inline]] const MyPos& top() const {
        if (state_.stack.empty()) [[unlikely]]
            fatal("Node: the position stack is empty");
        assert(!topUnmade_ && "Node: the top position is left unmade by doFutileMove; only undoMove may follow");
        return state_.stack.back();
    }
    // Makes the position that doFutileMove left unmade on top of the stack.
    void makeUnmadeTop();
    // staticVal's stop on a position without one king a side or with the
    // side not to move in check.
    [[noreturn, gnu::cold]] void stopWrongPosition() const;
    // The report of a search move that cannot be made: the move and its two
    // screens, the position after it when that has wrong kings, the stack's top.
    void reportIllegal(Move m, bool il, bool kc, const MyPos* after) const;

    const CtxMon* ctx_;
    MyState& state_;
    ChoiceRng* rng_;
    QuietDeferrals deferred_;  // the registered second lists still in their frames
    // The top entry of the stack is still to be made from the one below by
    // the move kept here, until its undoMove.
    bool topUnmade_ = false;
    Move unmadeMove_ = 0;
    // The probe context of the position whose planes are kept with it (the
    // planes fix the whole position).
    BPos quietContextOf_{};
    QuietContext quietContext_{};
};

static_assert(NodeOps<Node>);

// ---------------------------------------------------------------------------
// Game moves

// The full move word of a game move given as source and target (and a
// promotion kind when the GUI named the piece): castling as the king's two
// files, a pawn to the last rank as a queen promotion unless a piece was
// named, and en passant as a pawn's one-file diagonal step forward from its
// fifth rank onto an empty square past an opposing pawn beside it. Legality
// is not tested.
Move recogniseGameMove(Move m, const MyPos& p);

// ---------------------------------------------------------------------------
// Move words from square pairs

// A pair made a word: a pawn reaching the last rank becomes a queen
// promotion, keeping `flags` (the tactical bit or nothing); any other pair
// is source * 64 + target with `flags`.
inline Move pairMove(const MyPos& p, SquarePair sp, Move flags) {
    const Move word = makeNormalMove(sp.src, sp.dst) | flags;
    if (onLastRank(sp.dst) && ((p.pawns >> sp.src) & 1)) return word | 0xE000;
    return word;
}

// The pairs made words (pairMove) and appended to out, in their order.
inline void appendPairs(const MyPos& p, const PairList& pairs, Move flags, MoveList& out) {
    for (SquarePair sp : pairs) out.push(pairMove(p, sp, flags));
}

}  // namespace zandrel
