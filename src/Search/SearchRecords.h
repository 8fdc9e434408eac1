// The records of the alpha-beta search: paths with their lines and origin
// labels, killer moves, node types, the search state, root move records,
// and the small pure operations on them (mate distance, paths of moves,
// reductions, the record order).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Scores

// The full window: each bound 2000 inside the 32-bit range, so that negating
// a bound, or lowering it by 4 and negating, never overflows.
inline constexpr int32_t fullWindowLow = -2147481648;
inline constexpr int32_t fullWindowHigh = 2147481647;

// Moves a mate score n plies toward zero; other scores stay.
constexpr int32_t adjustMateScore(int32_t s, int32_t n) {
    if (s >= mateThreshold) return s - n;
    if (s <= -mateThreshold) return s + n;
    return s;
}

// ---------------------------------------------------------------------------
// Origin labels

// Where a path was made, as a small tree of tags that becomes text only when
// a trace shows the path. A label is an index into an OriginTree; the labels
// below exist in every tree.
using OrigRef = uint32_t;
inline constexpr OrigRef origEmpty = 0;
inline constexpr OrigRef origTT = 1;
inline constexpr OrigRef origFinal = 2;
inline constexpr OrigRef origStaleMate = 3;
inline constexpr OrigRef origMated = 4;
inline constexpr OrigRef origAlpha = 5;
inline constexpr OrigRef origBeta = 6;
inline constexpr OrigRef origElided = 7;  // a label made after the tree was full: "..."

enum class OrigKind : uint8_t {
    Text,       // one of the fixed labels
    QSearchPv,  // "pvQSearch 1:" n
    QSearchZw,  // "pvQSearch 21:" n
    Static,     // "static: " n
    Negate,     // "negatePath (" a ")"
    Lower,      // a " <-:> " n
    OnlyScore,  // "onlyScore from " a
    Cut,        // "(" a ") <+> (" b ")"
};

struct OrigNode {
    OrigKind kind = OrigKind::Text;
    int32_t num = 0;
    OrigRef a = 0;
    OrigRef b = 0;
};

// The labels of one root search. Room is fixed when the tree is made; the
// search gives back the room of labels that no kept path holds (release), so
// a search uses little of it; a label made when it is full reads "...".
class OriginTree {
public:
    static constexpr uint32_t defaultCapacity = 1u << 16;

    explicit OriginTree(uint32_t capacity = defaultCapacity);

    OrigRef make(OrigKind kind, int32_t num, OrigRef a = 0, OrigRef b = 0) {
        if (size_ < nodes_.size()) [[likely]] {
            nodes_[size_] = OrigNode{kind, num, a, b};
            return size_++;
        }
        return grow(OrigNode{kind, num, a, b});
    }
    // Every label made after `mark()` is dropped by `release(mark)`.
    uint32_t mark() const { return size_; }
    void release(uint32_t mark) { size_ = mark; }
    // Drops the labels made after `mark` that label r does not reach, and
    // yields r's new place. A label's parts are always older than the label,
    // so one sweep upward moves every kept label down.
    OrigRef keep(uint32_t mark, OrigRef r);
    uint32_t size() const { return size_; }
    // Drops every label but the fixed ones.
    void clear() { size_ = fixedCount; }

    void render(std::string& out, OrigRef r) const;
    std::string text(OrigRef r) const {
        std::string s;
        render(s, r);
        return s;
    }

    static constexpr uint32_t fixedCount = 8;

private:
    // make past the labels used so far: a new one while there is room.
    [[gnu::noinline]] OrigRef grow(const OrigNode& n) {
        if (size_ >= capacity_) return origElided;
        nodes_.push_back(n);
        return size_++;
    }

    std::vector<OrigNode> nodes_;
    std::vector<uint32_t> moved_;  // scratch of keep
    uint32_t capacity_;
    uint32_t size_ = fixedCount;
};

// ---------------------------------------------------------------------------
// Paths

// The line of a path: a fixed array, copied only as far as it is filled. A
// line grows by one move per ply of the main search, so no line reaches its
// capacity; a move beyond it is dropped.
struct PathMoves {
    static constexpr int capacity = 127;

    PathMoves() = default;
    [[gnu::always_inline]] PathMoves(const PathMoves& o) : size(o.size) {
        copyMoves(items.data(), o.items.data(), size);
    }
    [[gnu::always_inline]] PathMoves& operator=(const PathMoves& o) {
        size = o.size;
        copyMoves(items.data(), o.items.data(), size);
        return *this;
    }

    const Move* begin() const { return items.data(); }
    const Move* end() const { return items.data() + size; }
    bool empty() const { return size == 0; }
    Move operator[](int i) const { return items[i]; }
    void push(Move m) {
        if (size < capacity) items[size++] = m;
    }
    // m followed by the moves of `rest`.
    static PathMoves cons(Move m, const PathMoves& rest) {
        PathMoves p;
        p.assignCons(m, rest);
        return p;
    }
    // Makes this line m followed by the moves of `rest`, another line.
    void assignCons(Move m, const PathMoves& rest) {
        items[0] = m;
        const int n = std::min(rest.size, capacity - 1);
        copyMoves(items.data() + 1, rest.items.data(), n);
        size = n + 1;
    }
    // Makes this line the moves of `l` after its first (none when l has none).
    void assignTail(const PathMoves& l) {
        size = l.size > 1 ? l.size - 1 : 0;
        copyMoves(items.data(), l.items.data() + 1, size);
    }
    std::vector<Move> toVector() const { return {begin(), end()}; }
    friend bool operator==(const PathMoves& a, const PathMoves& b) {
        return a.size == b.size && std::equal(a.begin(), a.end(), b.begin());
    }

    int32_t size = 0;
    std::array<Move, capacity> items;

private:
    // Copies the n moves at `from` to `to`. Lines are short, so they go in
    // blocks of four moves inlined here rather than through a library call;
    // a block may copy up to three moves past n (within the array; what lies
    // there is never read as a move), so only a line near the capacity takes
    // the library call.
    [[gnu::always_inline]] static void copyMoves(Move* to, const Move* from, int n) {
        if (n > capacity - 4) [[unlikely]] {
            std::memcpy(to, from, sizeof(Move) * n);
            return;
        }
        for (int i = 0; i < n; i += 4) std::memcpy(to + i, from + i, 4 * sizeof(Move));
    }
};

// A search result, and the type of a window bound: the score from the side
// to move at its node, the depth of the search behind it, the line from the
// node on, and its origin label.
struct Path {
    // Copied and moved at every node: inlined there, the line copied as far
    // as it is filled.
    Path() = default;
    [[gnu::always_inline]] Path(const Path& o)
        : pathScore(o.pathScore), pathDepth(o.pathDepth), pathOrig(o.pathOrig), pathMoves(o.pathMoves) {}
    [[gnu::always_inline]] Path& operator=(const Path& o) {
        pathScore = o.pathScore;
        pathDepth = o.pathDepth;
        pathOrig = o.pathOrig;
        pathMoves = o.pathMoves;
        return *this;
    }

    int32_t pathScore = 0;
    int32_t pathDepth = 0;
    OrigRef pathOrig = origEmpty;
    PathMoves pathMoves;
};

// A bound or score without a line: depth 0, no moves.
inline Path scorePath(int32_t score, OrigRef orig) {
    Path p;
    p.pathScore = score;
    p.pathOrig = orig;
    return p;
}

inline Path staleMatePath() { return scorePath(0, origStaleMate); }

// A label made in `tree`, or none when the search builds no labels (null).
inline OrigRef makeOrig(OriginTree* tree, OrigKind kind, int32_t num, OrigRef a = 0, OrigRef b = 0) {
    return tree ? tree->make(kind, num, a, b) : origEmpty;
}

// A bound seen from the other side: the score negated, depth 0, no line,
// labelled "negatePath (..)".
inline Path negatePath(const Path& p, OriginTree* tree) {
    return scorePath(-p.pathScore, makeOrig(tree, OrigKind::Negate, 0, p.pathOrig));
}

// A bound lowered by n, depth and line kept, labelled ".. <-:> n".
inline Path lowerPath(Path p, int32_t n, OriginTree* tree) {
    p.pathScore -= n;
    p.pathOrig = makeOrig(tree, OrigKind::Lower, n, p.pathOrig);
    return p;
}

// A child's result seen from its parent: only the score is negated.
inline Path negateResult(Path p) {
    p.pathScore = -p.pathScore;
    return p;
}
inline Path matedPath() { return scorePath(-mateScore, origMated); }

// The path of a move: m in front of the child's line, one ply deeper.
inline Path extendPath(Move m, const Path& q) {
    Path p;
    p.pathScore = q.pathScore;
    p.pathDepth = q.pathDepth + 1;
    p.pathOrig = q.pathOrig;
    p.pathMoves.assignCons(m, q.pathMoves);
    return p;
}
// A child's result seen from its parent, in place (negateResult without
// a copy of the line).
inline void negateScore(Path& p) { p.pathScore = -p.pathScore; }
// A list as a line less its first move, and as a whole line.
inline PathMoves tailOf(const std::vector<Move>& l) {
    PathMoves t;
    for (size_t i = 1; i < l.size(); ++i) t.push(l[i]);
    return t;
}
inline PathMoves toPathMoves(const std::vector<Move>& l) {
    PathMoves t;
    for (Move m : l) t.push(m);
    return t;
}
// out followed by `from` without the first occurrence of m.
inline void appendWithout(std::vector<Move>& out, const std::vector<Move>& from, Move m) {
    bool gone = false;
    for (Move x : from) {
        if (!gone && x == m) {
            gone = true;
            continue;
        }
        out.push_back(x);
    }
}

// The text of a path: "Path {pathScore = .., pathDepth = .., pathMoves = Seq
// {unseq = [..]}, pathOrig = \"..\"}", in parentheses at precedence 11 or
// more, then `rest`.
std::string showsPrecPath(int prec, const Path& p, const OriginTree& origins, const std::string& rest = "");

// Of two paths of equal score the deeper one, a on equal depth. Unequal
// scores stop with "bestPath on unequal scores: ".
const Path& bestPath(const Path& a, const Path& b, const OriginTree& origins);

// ---------------------------------------------------------------------------
// Node types and killers

enum class NodeType : uint8_t { PVNode, CutNode, AllNode };

// The type of a node's children: PV stays PV, cut and all nodes alternate.
constexpr NodeType childNodeType(NodeType t) {
    return t == NodeType::PVNode ? NodeType::PVNode : t == NodeType::CutNode ? NodeType::AllNode : NodeType::CutNode;
}

// No, one or two killer moves, the newer first, each with the negated score
// of the path that brought it in.
struct Killer {
    int32_t count = 0;
    Move move1 = 0;
    int32_t score1 = 0;
    Move move2 = 0;
    int32_t score2 = 0;

    friend bool operator==(const Killer&, const Killer&) = default;
};

inline constexpr Killer noKiller{};
constexpr Killer oneKiller(Move m, int32_t s) { return {1, m, s, 0, 0}; }
constexpr Killer twoKillers(Move m1, int32_t s1, Move m2, int32_t s2) { return {2, m1, s1, m2, s2}; }

// The killers after reply r came in with score s: a move already held keeps
// its place and score; otherwise r goes first and the older second is dropped.
constexpr Killer addKiller(const Killer& k, Move r, int32_t s) {
    switch (k.count) {
        case 0: return oneKiller(r, s);
        case 1: return r == k.move1 ? k : twoKillers(r, s, k.move1, k.score1);
        default: return r == k.move1 || r == k.move2 ? k : twoKillers(r, s, k.move1, k.score1);
    }
}

// ---------------------------------------------------------------------------
// Search state

// The parameters of one iteration, fixed while it runs.
struct PVReadOnly {
    int32_t draft = 0;    // nominal depth
    bool albest = false;  // handed to choose
    bool timeli = false;  // a time limit is in force: abmili != 0
    int64_t abmili = 0;   // engine-clock limit in ms
    // The node layer's count (the one the search reports) at which the
    // search ends; the largest count for none.
    int64_t nodeLimit = std::numeric_limits<int64_t>::max();
};

struct SStats {
    uint64_t sNodes = 0;    // moves made (doMove answering Exten or Final) and null moves
    uint64_t sNodesQS = 0;  // the part of sNodes made by the quiescence search
    uint64_t sRetr = 0;     // table reads
    uint64_t sRSuc = 0;     // table reads with a stored depth above 0, and node counts of table cuts

    friend bool operator==(const SStats&, const SStats&) = default;
};

// The loop state of one node; the part a child reads of its parent is
// crtnt, nxtnt and killer.
struct NSt {
    NodeType crtnt = NodeType::PVNode;
    NodeType nxtnt = NodeType::PVNode;
    bool forpv = true;
    Path cursc;
    int32_t movno = 1;
    Killer killer;
    PathMoves pvcont;
};

// ---------------------------------------------------------------------------
// Reductions

// Offset of position i within integer bounds (lo, hi), and the bounds' size;
// no bounds test.
constexpr int32_t ixOffset(int32_t lo, int32_t, int32_t i) { return i - lo; }
constexpr int32_t ixCount(int32_t lo, int32_t hi) { return hi - lo + 1; }
// The same for pairs, row by row: bounds ((lo1, lo2), (hi1, hi2)).
constexpr int32_t ixOffset2(int32_t lo1, int32_t lo2, int32_t hi1, int32_t hi2, int32_t i, int32_t j) {
    return ixOffset(lo1, hi1, i) * ixCount(lo2, hi2) + ixOffset(lo2, hi2, j);
}
constexpr int32_t ixCount2(int32_t lo1, int32_t lo2, int32_t hi1, int32_t hi2) {
    return ixOffset2(lo1, lo2, hi1, hi2, hi1, hi2) + 1;
}

// Depth after the late-move reduction of move number n at depth d: the gentle
// table (ceil(ln d ln n / 13)) or the steep one (divisor 8), never below 0.
int32_t reducedDepth(int32_t d, int32_t n, bool gentle);

// ---------------------------------------------------------------------------
// Root move records

struct Pvsl {
    Path pvPath;          // its first move is the root move
    int64_t pvNodes = 0;  // nodes spent on the move
    bool pvGood = false;  // the move raised the best score, cut off, or the depth is 1
};

// Inserts r into the list so that mate scores come first, then the most
// nodes, then the higher score; at draft 1 a record goes in front of the
// first record that does not score higher.
void insertPvsl(int32_t draft, Pvsl r, std::vector<Pvsl>& list);
void insertNewPvsl(int32_t draft, const Path& path, int64_t nodes, bool good, std::vector<Pvsl>& list);

// ---------------------------------------------------------------------------
// The result of a search: its score, principal variation and the root moves
// in the order for the next depth, and whether the clock or a cancel cut it
// short.

struct SearchResult {
    int32_t score = 0;
    std::vector<Move> pv;
    std::vector<Move> rootmvs;
    bool cut = false;

    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

}  // namespace zandrel
