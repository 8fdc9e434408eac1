/*
 * Holds the working parts behind the search records: the label tree, the text of paths, the
 * reduction tables and the order of root moves. Labels lie in one array with a label's parts at
 * lower indices than the label itself; keep relies on this to compact them in place, and render
 * follows the same indices to build text. Reductions are computed once at start-up and then only
 * looked up.
 */
#include "Search/SearchRecords.h"

#include <cmath>

namespace zandrel {

// ---------------------------------------------------------------------------
// Origin labels

namespace {

// Indexed by OrigRef, so the order must match the constants origEmpty (0) to origElided (7).
constexpr const char* fixedLabels[OriginTree::fixedCount] = {"",      "TT",    "Final", "stale mate",
                                                             "mated", "Alpha", "Beta",  "..."};

}  // namespace

OriginTree::OriginTree(uint32_t capacity) : nodes_(fixedCount), capacity_(std::max(capacity, fixedCount)) {
    for (uint32_t i = 0; i < fixedCount; ++i) nodes_[i] = OrigNode{OrigKind::Text, static_cast<int32_t>(i), 0, 0};
    // Reserves room for at most 4096 labels up front; a tree of the default capacity, 65536, grows
    // beyond that only when a search needs it.
    nodes_.reserve(std::min<uint32_t>(capacity_, 4096));
}

OrigRef OriginTree::keep(uint32_t mark, OrigRef r) {
    // A label older than mark needs nothing made since, so all of that goes and r stays valid; one
    // outside the tree becomes origElided.
    if (r < mark || r >= size_) {
        release(mark);
        return r < mark ? r : origElided;
    }
    constexpr uint32_t unreached = UINT32_MAX;
    const uint32_t span = r - mark + 1;
    moved_.assign(span, unreached);
    moved_[r - mark] = 0;
    // Walks from r down to mark. A label is visited before its parts, so one pass finds all that r
    // reaches; the 0 written here only means reached, until the next loop stores the new index.
    for (uint32_t i = r + 1; i-- > mark;) {
        if (moved_[i - mark] == unreached) continue;
        const OrigNode& n = nodes_[i];
        if (n.a >= mark) moved_[n.a - mark] = 0;
        if (n.b >= mark) moved_[n.b - mark] = 0;
    }
    uint32_t next = mark;
    // With mark 10 and r 13 whose parts are 11 and 3, label 11 moves to 10 and label 13 to 11, its
    // parts becoming 10 and 3. The size is then 12 and the result 11. Going upward, a part's new
    // index is known before the label that uses it is rewritten.
    for (uint32_t i = mark; i <= r; ++i) {
        if (moved_[i - mark] == unreached) continue;
        OrigNode n = nodes_[i];
        if (n.a >= mark) n.a = moved_[n.a - mark];
        if (n.b >= mark) n.b = moved_[n.b - mark];
        nodes_[next] = n;
        moved_[i - mark] = next++;
    }
    size_ = next;
    return next - 1;
}

void OriginTree::render(std::string& out, OrigRef r) const {
    // Labels nest one level per ply, so the recursion stays shallow.
    const OrigNode& n = nodes_[r < size_ ? r : origElided];
    switch (n.kind) {
        case OrigKind::Text: out += fixedLabels[n.num]; break;
        case OrigKind::QSearchPv: out += "pvQSearch 1:" + std::to_string(n.num); break;
        case OrigKind::QSearchZw: out += "pvQSearch 21:" + std::to_string(n.num); break;
        case OrigKind::Static: out += "static: " + std::to_string(n.num); break;
        case OrigKind::Negate:
            out += "negatePath (";
            render(out, n.a);
            out += ')';
            break;
        case OrigKind::Lower:
            render(out, n.a);
            out += " <-:> " + std::to_string(n.num);
            break;
        case OrigKind::OnlyScore:
            out += "onlyScore from ";
            render(out, n.a);
            break;
        case OrigKind::Cut:
            out += '(';
            render(out, n.a);
            out += ") <+> (";
            render(out, n.b);
            out += ')';
            break;
    }
}

// ---------------------------------------------------------------------------
// Paths

std::string showsPrecPath(int prec, const Path& p, const OriginTree& origins, const std::string& rest) {
    std::string s;
    if (prec >= 11) s += '(';
    s += "Path {pathScore = " + std::to_string(p.pathScore) + ", pathDepth = " + std::to_string(p.pathDepth) +
         ", pathMoves = Seq {unseq = " + showMoveList(p.pathMoves.toVector()) + "}, pathOrig = \"";
    origins.render(s, p.pathOrig);
    s += "\"}";
    if (prec >= 11) s += ')';
    return s + rest;
}

const Path& bestPath(const Path& a, const Path& b, const OriginTree& origins) {
    if (a.pathScore != b.pathScore) [[unlikely]]
        fatal("bestPath on unequal scores: " + showsPrecPath(0, a, origins) + " versus " +
              showsPrecPath(0, b, origins));
    return b.pathDepth > a.pathDepth ? b : a;
}

// ---------------------------------------------------------------------------
// Reductions

namespace {

constexpr int redRows = 15, redCols = 63;

struct ReductionTables {
    std::array<int32_t, redRows * redCols> gentle{};
    std::array<int32_t, redRows * redCols> steep{};
};

ReductionTables buildReductionTables() {
    ReductionTables t;
    for (int i = 1; i <= redRows; ++i)
        for (int j = 1; j <= redCols; ++j) {
            // The logarithm of 1 is 0, so depth 1 and move 1 are never reduced. At the far corner,
            // 15 and 63, the product is about 11.2, which gives 1 in the gentle table and 2 in the
            // steep one, the largest values they hold.
            const double x = std::log(static_cast<double>(i)) * std::log(static_cast<double>(j));
            const int32_t at = ixOffset2(1, 1, redRows, redCols, i, j);
            t.gentle[at] = static_cast<int32_t>(std::ceil(x / 13.0));
            t.steep[at] = static_cast<int32_t>(std::ceil(x / 8.0));
        }
    return t;
}

// Filled during static initialisation, so a static initialiser in another source file must not
// count on it being ready.
const ReductionTables reductionTables = buildReductionTables();

}  // namespace

int32_t reducedDepth(int32_t d, int32_t n, bool gentle) {
    // Only the table indices are clamped; the subtraction uses the full depth. Depth 20 at move 70
    // in the steep table reads row 15, column 63 and yields 20 - 2 = 18.
    const int32_t i = std::clamp(d, 1, redRows);
    const int32_t j = std::clamp(n, 1, redCols);
    const auto& table = gentle ? reductionTables.gentle : reductionTables.steep;
    const int32_t r = d - table[ixOffset2(1, 1, redRows, redCols, i, j)];
    return r >= 0 ? r : 0;
}

// ---------------------------------------------------------------------------
// Root move records

namespace {

bool goesInFront(int32_t draft, const Pvsl& r, const Pvsl& x) {
    const int32_t s = r.pvPath.pathScore, hs = x.pvPath.pathScore;
    if (draft == 1 && s >= hs) return true;
    const bool sm = isMateScore(s), hm = isMateScore(hs);
    if (sm && !hm) return true;
    if (hm && !sm) return false;
    if (sm && hm && s > hs) return true;
    // Effort outranks score here: at draft 5, a non-mate record with 500 nodes and score 10 goes
    // before one with 400 nodes and score 90. On a full tie the comparison is false, so the record
    // already listed stays ahead.
    return r.pvNodes > x.pvNodes || (r.pvNodes == x.pvNodes && s > hs);
}

}  // namespace

void insertPvsl(int32_t draft, Pvsl r, std::vector<Pvsl>& list) {
    auto at = list.begin();
    while (at != list.end() && !goesInFront(draft, r, *at)) ++at;
    list.insert(at, std::move(r));
}

void insertNewPvsl(int32_t draft, const Path& path, int64_t nodes, bool good, std::vector<Pvsl>& list) {
    insertPvsl(draft, Pvsl{path, nodes, good}, list);
}

}  // namespace zandrel
