// The seam between the search and the game: the search-call record, the
// search messages, the move result, the move lists, and the node
// operations (18, and four optional ones) as a concept that the search is
// templated on.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Hash/TransTab.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Search call

// The parameters of one search call (one depth of iterative deepening).
struct ABC {
    int32_t maxdepth = 0;              // depth in plies
    std::vector<Move> lastpv;          // previous depth's principal variation; empty at the first
    std::optional<int32_t> lastscore;  // previous depth's score; absent at the first (full window)
    std::vector<Move> rootmvs;         // root moves in the previous depth's order; empty at the first
    int32_t window = 0;                // half-width of the aspiration window (the engine passes 24)
    bool best = false;                 // root choice flag handed to choose (the engine passes false)
    int64_t stoptime = 0;              // engine-clock limit in ms; 0: no limit, isTimeout never called
    std::optional<int64_t> maxnodes;   // the node layer's count at which the search ends

    friend bool operator==(const ABC&, const ABC&) = default;
};

// ---------------------------------------------------------------------------
// Search messages: what the search tells its context. The context alone
// decides what they cause; it may drop them all.

struct LogMes {  // a log line
    std::string lmText;
    friend bool operator==(const LogMes&, const LogMes&) = default;
};
struct BestMv {  // a best-line report from the root
    int32_t bmScore = 0;
    int32_t bmDepth = 0;
    int64_t bmNodes = 0;
    std::vector<Move> bmPv;
    friend bool operator==(const BestMv&, const BestMv&) = default;
};
struct CurrMv {  // the root move being searched, numbered from 1
    Move cmMove = 0;
    int32_t cmNumber = 0;
    friend bool operator==(const CurrMv&, const CurrMv&) = default;
};
struct InfoStr {  // a trace text for the user interface
    std::string isText;
    friend bool operator==(const InfoStr&, const InfoStr&) = default;
};

using SearchMes = std::variant<LogMes, BestMv, CurrMv, InfoStr>;

// ---------------------------------------------------------------------------
// Move result of doMove

enum class DoKind : int32_t { Exten, Final, Illegal };

// Exten n: made, extend by n plies. Final s: made, and the line ends with
// score s (from the side to move after the move). Illegal: not made.
struct DoResult {
    DoKind kind = DoKind::Illegal;
    int32_t value = 0;  // the extension or the final score; 0 for Illegal

    friend bool operator==(const DoResult&, const DoResult&) = default;
};

constexpr DoResult Exten(int32_t plies) { return {DoKind::Exten, plies}; }
constexpr DoResult Final(int32_t score) { return {DoKind::Final, score}; }
inline constexpr DoResult Illegal{DoKind::Illegal, 0};

// ---------------------------------------------------------------------------
// Move lists

// A fixed-capacity list of move words, built on the stack at every node.
// Its capacity is that of the generators' pair lists, so that any list of
// generated pairs fits.
struct MoveList {
    static constexpr int capacity = 384;
    int32_t size = 0;
    std::array<Move, capacity> items;

    const Move* begin() const { return items.data(); }
    const Move* end() const { return items.data() + size; }
    Move* begin() { return items.data(); }
    Move* end() { return items.data() + size; }
    bool empty() const { return size == 0; }
    Move operator[](int i) const { return items[i]; }
    void push(Move m) {
        if (size >= capacity) fatal("MoveList: too many moves");
        items[size++] = m;
    }
    // Appends the moves of [from, to).
    void append(const Move* from, const Move* to) {
        const auto n = static_cast<int32_t>(to - from);
        if (n > capacity - size) fatal("MoveList: too many moves");
        std::copy(from, to, items.data() + size);
        size += n;
    }
    void clear() { size = 0; }
    friend bool operator==(const MoveList& a, const MoveList& b) {
        return a.size == b.size && std::equal(a.begin(), a.end(), b.begin());
    }
};

// genMoves' two lists; the search tries the first before the second.
struct MoveLists {
    MoveList first;
    MoveList second;
};

// ---------------------------------------------------------------------------
// Table result and root results

// What ttRead yields: the entry's five values, or ttNoEntry. No stored entry
// equals ttNoEntry, since stored depths are 0..31.
using TTRead = TTResult;
inline constexpr TTRead ttNoEntry{-1, 0, 0, 0, 0};

// The bound that a table entry's score is, as the search stores it (the
// table's node type 0..2), seen from the side to move at the entry's position.
enum class Bound : int32_t { Upper = 0, Lower = 1, Exact = 2 };

// The bound of a child's entry (its stored node type) seen from the parent:
// the child's upper bound is the parent's lower bound and the other way
// round; exact stays exact.
constexpr Bound parentBound(int32_t childType) {
    return childType == 2 ? Bound::Exact : static_cast<Bound>(1 - childType);
}

// Whether a child's entry answers for its move without a search: stored
// at least `depth` deep and, seen from the parent, exact, a lower bound
// at or above `lowerFrom` or an upper bound at or below `upperTo`.
constexpr bool entryAnswers(const TTRead& e, int32_t depth, int32_t lowerFrom, int32_t upperTo) {
    if (e.ttDepth < depth) return false;
    const int32_t v = -e.ttScore;
    switch (parentBound(e.ttType)) {
        case Bound::Exact: return true;
        case Bound::Lower: return v >= lowerFrom;
        case Bound::Upper: return v <= upperTo;
    }
    return false;
}
// Whether the child's entry move goes first in the child's search: the
// entry has depth and bounds the parent's score from below, or exactly.
constexpr bool entryMoveFirst(const TTRead& e) {
    const Bound b = parentBound(e.ttType);
    return e.ttDepth > 0 && (b == Bound::Lower || b == Bound::Exact);
}

// A root line: its score and its principal variation.
using RootResult = std::pair<int32_t, std::vector<Move>>;

// ---------------------------------------------------------------------------
// The node operations

// The search works on the game only through these operations of a node
// class N: the 18 that every N has, then four that an N may have (19 to 22),
// which the search uses where N has them and does without where it has not.
// An N holds the one mutable state of a search: the position stack (the
// current position on top), the table handle, the history table and the
// node counter, and, where it has the optional operations, the state that
// they name. Each operation works on that state in place and in the order
// the search calls it; only doMove, doFutileMove, undoMove and doNullMove
// change the stack and the counter, and only ttStore and histUpdate the
// tables (which outlive an undoMove); histUpdate also keeps, for each
// second list that deferQuiet (operation 20) registered and that is still
// pending at a slot it changes, the counter's value before the change, or
// generates a list that has no room left to keep it. Errors (an impossible
// position, an empty stack, "Empty choose!") are thrown as FatalError and
// end the search; the search catches nothing.
// N is a concrete class so that every call is direct: no virtual call per
// node.
//
//  1 staticVal()      the current position's static score from the side to
//                     move when it has a move; -20000 when it has none and is
//                     in check, 0 when it has none and is not. Throws "Wrong
//                     position, pos stack:\n..." when a side has not exactly
//                     one king or the side not to move is in check.
//  2 materVal()       material balance from the side to move (unused by the
//                     search).
//  3 genMoves(depth, ply, flag)
//                     the moves of a search node: in check (evasions, empty);
//                     else (queen promotions then captures, castling then
//                     quiet moves). ply is the history slot; the quiescence
//                     search passes 0, 0, false.
//  4 genTactMoves()   the quiescence moves: all evasions in check, else queen
//                     promotions then captures in exchange order.
//  5 legalMove(m)     whether a remembered move (PV, table, killer) can be
//                     played in the current position.
//  6 killCandidate(m, r)
//                     false when both moves have the same target, else whether
//                     r's target square is empty.
//  7 moveQuery(a, b)  true when either source square is empty, else whether
//                     the two pieces differ in colour (unused by the search).
//  8 inCheck()        whether the side to move is in check.
//  9 doMove(m, quiescence)
//                     counts one node on every call; on Exten and Final the
//                     new position is pushed, on Illegal nothing is. Yields
//                     exactly Exten 0, Exten 1, Final 0 or Illegal.
// 10 undoMove()       pops the last doMove, doFutileMove or doNullMove (node
//                     count kept).
// 11 histUpdate(flag, depth, slot, m)
//                     for a move to an empty square, toHist on the history
//                     table (true lowers the counters, false raises them),
//                     after keeping the counter's old value for the
//                     pending second lists of deferQuiet (operation 20)
//                     whose slots it changes (or generating one with no
//                     room left to keep it); a capture changes nothing.
//                     The search passes the node's depth, which the
//                     table's rule does not use.
// 12 doNullMove()     pushes the position with the other side to move; no
//                     node counted.
// 13 ttRead()         the table entry of the current key, or ttNoEntry.
// 14 ttStore(depth, type, score, m, nodes)
//                     stores one entry for the current key, always; the table
//                     keeps depth 0..31, the score's low 16 bits and the node
//                     count's low 32 bits.
// 15 curNodes()       the node counter, one per doMove call (an illegal move
//                     too), which the search reports with its best lines and
//                     by which it times its clock and node-limit checks.
// 16 inform(msg)      hands the message to the context's informCtx.
// 17 choose(flag, results)
//                     the root result to keep from results (best first): flag
//                     true the first ("Empty choose!" on none); flag false a
//                     random one of the leading run within 4 of the first,
//                     logging three lines when there are two or more results.
// 18 isTimeout(limit) whether the context's clock is strictly past limit.
//
// Optional operations: 19 and 20 come together with the frame type
// N::Deferral, which the search keeps in a node's frame.
// 19 genFirstMoves(depth, flag, out)
//                     appends the first list of genMoves(depth, ply, flag)
//                     to out; true when a second list follows (the side to
//                     move is not in check).
// 20 deferQuiet(later, out, depth, ply, drop)
//                     registers `later` to append the second list of
//                     genMoves(depth, ply, flag), less the first occurrence
//                     of each move of `drop` (at most three), to out once it
//                     is needed: when the search reaches it
//                     (later.complete()). The search then gets the same
//                     moves in the same order as genMoves would have given
//                     at the call, whatever histUpdate changed since. State:
//                     the chain of registered deferrals, newest first, each
//                     leaving it when its frame ends.
// 21 doFutileMove(m)  doMove(m, false) for a quiet move of a futile node,
//                     with the same result and count; it pushes as doMove
//                     does. The search calls it only where it then values
//                     the child without a search unless the result is
//                     Exten 1, so after any other result only undoMove
//                     follows, and N may leave that child's position unmade:
//                     its room is pushed, holding what it held last (the
//                     bytes of the sibling made before it), until a doMove,
//                     doFutileMove or doNullMove makes it first or undoMove
//                     pops it. Reading it (staticVal, inCheck, a table
//                     probe) is a fault, at which a Debug build of the node
//                     layer stops. State: the unmade top
//                     (whether there is one, and its move) and a probe cache
//                     (what the quiet moves of the last position probed
//                     share).
// 22 prefetchChild(m) a hint with no effect on any result or state that the
//                     search reads: the search names the move it will make
//                     after the current one, so that the child's table cell
//                     can start loading.
template <typename N>
concept NodeOps = requires(N& n, Move m, bool flag, int32_t i, int64_t t, const SearchMes& msg,
                           const std::vector<RootResult>& results) {
    { n.staticVal() } -> std::same_as<int32_t>;
    { n.materVal() } -> std::same_as<int32_t>;
    { n.genMoves(i, i, flag) } -> std::same_as<MoveLists>;
    { n.genTactMoves() } -> std::same_as<MoveList>;
    { n.legalMove(m) } -> std::same_as<bool>;
    { n.killCandidate(m, m) } -> std::same_as<bool>;
    { n.moveQuery(m, m) } -> std::same_as<bool>;
    { n.inCheck() } -> std::same_as<bool>;
    { n.doMove(m, flag) } -> std::same_as<DoResult>;
    { n.undoMove() } -> std::same_as<void>;
    { n.histUpdate(flag, i, i, m) } -> std::same_as<void>;
    { n.doNullMove() } -> std::same_as<void>;
    { n.ttRead() } -> std::same_as<TTRead>;
    { n.ttStore(i, i, i, m, t) } -> std::same_as<void>;
    { n.curNodes() } -> std::same_as<int64_t>;
    { n.inform(msg) } -> std::same_as<void>;
    { n.choose(flag, results) } -> std::same_as<RootResult>;
    { n.isTimeout(t) } -> std::same_as<bool>;
};

}  // namespace zandrel
