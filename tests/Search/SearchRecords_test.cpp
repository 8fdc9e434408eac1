/*
 * Pins the small value rules the search rests on, as exact results for fixed inputs. Paths are
 * built by pathOf and checked as rendered text, as choices between two paths, and after negation
 * or lowering. Their origins are references into an OriginTree, so each test that reads or makes
 * labels owns a tree and resolves the references through it. The later tests cover mate scores,
 * depth reductions and killers, then the order of root records, where rec builds an input and
 * order reduces a list to its first moves for comparison.
 */
#include "Search/SearchRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FatalText.h"

namespace zandrel {
namespace {

const std::string staleText =
    "Path {pathScore = 0, pathDepth = 0, pathMoves = Seq {unseq = []}, pathOrig = \"stale mate\"}";
const std::string matedText =
    "Path {pathScore = -20000, pathDepth = 0, pathMoves = Seq {unseq = []}, pathOrig = \"mated\"}";

// Starts from scorePath and then overwrites the depth and pushes the moves in the order given, so
// the first element of the list is the first move of the line.
Path pathOf(int32_t score, int32_t depth, std::vector<Move> moves, OrigRef orig) {
    Path p = scorePath(score, orig);
    p.pathDepth = depth;
    for (Move m : moves) p.pathMoves.push(m);
    return p;
}

TEST(PathText, ConstantPathsAtEachPrecedence) {
    OriginTree t;
    EXPECT_EQ(showsPrecPath(0, staleMatePath(), t), staleText);
    // Brackets appear from precedence 11 on: 10 still gives the bare text. A trailing string is
    // put after the closing bracket, not inside it.
    EXPECT_EQ(showsPrecPath(11, staleMatePath(), t), "(" + staleText + ")");
    EXPECT_EQ(showsPrecPath(0, matedPath(), t), matedText);
    EXPECT_EQ(showsPrecPath(10, matedPath(), t), matedText);
    EXPECT_EQ(showsPrecPath(11, matedPath(), t, " rest"), "(" + matedText + ") rest");
    // A line and a negative depth: moves as source and target squares.
    const Path p = pathOf(-12, -3, {makeNormalMove(12, 28), makePromoMove(Queen, 52, 60)}, origTT);
    // Squares count from a1 = 0 along the ranks: 12 = 8 * 1 + 4 is e2, 28 = 8 * 3 + 4 is e4, and
    // 52 to 60 is e7 to e8 with the promotion letter appended. Negative numbers stand without
    // brackets.
    EXPECT_EQ(showsPrecPath(0, p, t),
              "Path {pathScore = -12, pathDepth = -3, pathMoves = Seq {unseq = [e2e4,e7e8q]}, pathOrig = \"TT\"}");
}

TEST(PathText, BestPathPrefersTheDeeperThenTheFirst) {
    OriginTree t;
    const Path a3 = pathOf(40, 3, {}, origAlpha), b5 = pathOf(40, 5, {}, origBeta);
    // Addresses are compared because bestPath hands back a reference to one of its arguments; the
    // chosen path must therefore outlive the use of the result. Depth 5 beats 3 in either argument
    // order.
    EXPECT_EQ(&bestPath(a3, b5, t), &b5);
    EXPECT_EQ(&bestPath(b5, a3, t), &b5);
    const Path a4 = pathOf(40, 4, {}, origAlpha), b4 = pathOf(40, 4, {}, origBeta);
    EXPECT_EQ(&bestPath(a4, b4, t), &a4);
}

TEST(PathText, BestPathOnUnequalScoresStopsWithBothTexts) {
    OriginTree t;
    const std::string msg = testing::failureOf(
        [&] { bestPath(pathOf(10, 0, {}, origEmpty), pathOf(20, 0, {}, origEmpty), t); });
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(msg.rfind("bestPath on unequal scores: Path {pathScore = 10", 0), 0u) << msg;
    EXPECT_NE(msg.find(" versus Path {pathScore = 20"), std::string::npos) << msg;
}

TEST(PathText, NegationAndLoweringOrigins) {
    OriginTree t;
    const Path p = pathOf(100, 7, {1, 2, 3}, origFinal);
    // Negation keeps only the score, with its sign turned: depth and line are dropped, and the
    // origin becomes a new label around the old one.
    const Path n = negatePath(p, &t);
    EXPECT_EQ(n.pathScore, -100);
    EXPECT_EQ(n.pathDepth, 0);
    EXPECT_TRUE(n.pathMoves.empty());
    EXPECT_EQ(t.text(n.pathOrig), "negatePath (Final)");
    // Negating twice restores the score but not the origin, since each call wraps another label.
    EXPECT_EQ(t.text(negatePath(n, &t).pathOrig), "negatePath (negatePath (Final))");
    EXPECT_EQ(negatePath(n, &t).pathScore, 100);

    // Lowering subtracts from the score, 100 - 4 = 96, and unlike negatePath keeps the depth and
    // the line.
    const Path l = lowerPath(p, 4, &t);
    EXPECT_EQ(l.pathScore, 96);
    EXPECT_EQ(l.pathDepth, 7);
    EXPECT_EQ(l.pathMoves, p.pathMoves);
    EXPECT_EQ(t.text(l.pathOrig), "Final <-:> 4");
    const Path nl = negatePath(l, &t);
    EXPECT_EQ(nl.pathScore, -96);
    EXPECT_EQ(t.text(nl.pathOrig), "negatePath (Final <-:> 4)");

    // A child's result keeps its depth, line and origin.
    const Path r = negateResult(p);
    EXPECT_EQ(r.pathScore, -100);
    EXPECT_EQ(r.pathDepth, 7);
    EXPECT_EQ(r.pathMoves, p.pathMoves);
    EXPECT_EQ(r.pathOrig, p.pathOrig);

    // The other labels.
    EXPECT_EQ(t.text(t.make(OrigKind::OnlyScore, 0, origEmpty)), "onlyScore from ");
    EXPECT_EQ(t.text(t.make(OrigKind::Cut, 0, origTT, origBeta)), "(TT) <+> (Beta)");
    EXPECT_EQ(t.text(t.make(OrigKind::QSearchPv, -36)), "pvQSearch 1:-36");
    EXPECT_EQ(t.text(t.make(OrigKind::QSearchZw, 8)), "pvQSearch 21:8");
    EXPECT_EQ(t.text(t.make(OrigKind::Static, -20000)), "static: -20000");
    // Without a tree no label is made.
    EXPECT_EQ(negatePath(p, nullptr).pathOrig, origEmpty);
}

TEST(PathText, WidestWindowNegatesWithoutOverflow) {
    OriginTree t;
    // The bounds stay about 2000 inside the int32_t range, so that negating the low one fits. Even
    // lowered by 4 first, it gives 2147481652, still under the maximum of 2147483647.
    const Path lo = scorePath(fullWindowLow, origAlpha), hi = scorePath(fullWindowHigh, origBeta);
    EXPECT_EQ(negatePath(lo, &t).pathScore, 2147481648);
    EXPECT_EQ(negatePath(hi, &t).pathScore, -2147481647);
    EXPECT_EQ(negatePath(lowerPath(lo, 4, &t), &t).pathScore, 2147481652);
    EXPECT_EQ(negatePath(lowerPath(hi, 4, &t), &t).pathScore, -2147481643);
}

TEST(OriginTree, KeepMovesTheKeptLabelsDownAndElidesWhenFull) {
    OriginTree t(16);
    const OrigRef base = t.make(OrigKind::Negate, 0, origBeta);
    // Taken after base is made, so base lies below the mark and keep leaves it where it is.
    const uint32_t mark = t.mark();
    t.make(OrigKind::Static, 5);  // garbage
    const OrigRef lower = t.make(OrigKind::Lower, 4, base);
    t.make(OrigKind::Static, 6);  // garbage
    const OrigRef cut = t.make(OrigKind::Cut, 0, lower, origTT);
    // Of the four labels above the mark, only cut and the lower it refers to are reachable; they
    // move down over the garbage, leaving the size at mark + 2. Labels may have moved, so go on
    // with the returned reference, not with cut.
    const OrigRef kept = t.keep(mark, cut);
    EXPECT_EQ(t.size(), mark + 2);
    EXPECT_EQ(t.text(kept), "(negatePath (Beta) <-:> 4) <+> (TT)");
    // Nothing lies above a mark just taken, and a built-in origin comes back unchanged.
    EXPECT_EQ(t.keep(t.mark(), origFinal), origFinal);

    while (t.size() < 16) t.make(OrigKind::Static, 1);
    // The tree has reached its capacity of 16, so make returns the shared elided label and does
    // not fail.
    EXPECT_EQ(t.make(OrigKind::Static, 2), origElided);
    EXPECT_EQ(t.text(origElided), "...");
}

TEST(MateScores, ThresholdAndDistance) {
    for (int32_t s : {19745, -19745, 20000, -20000}) EXPECT_TRUE(isMateScore(s)) << s;
    for (int32_t s : {19744, -19744, 0}) EXPECT_FALSE(isMateScore(s)) << s;
    struct Case {
        int32_t s, n, want;
    };
    // A mate score moves towards zero by n, on either side: 20000 becomes 19997 and -20000 becomes
    // -19997. The threshold is tested before the change, so 19745 may drop to 19744, while 19744
    // itself is left alone.
    for (const Case& c : {Case{20000, 3, 19997}, Case{-20000, 3, -19997}, Case{19745, 1, 19744}, Case{19744, 5, 19744},
                          Case{0, 9, 0}, Case{20000, 0, 20000}, Case{-19800, 0, -19800}})
        EXPECT_EQ(adjustMateScore(c.s, c.n), c.want) << c.s << " " << c.n;
}

TEST(Reductions, TablesAndIndex) {
    EXPECT_EQ(ixOffset(3, 7, 3), 0);
    EXPECT_EQ(ixOffset(3, 7, 7), 4);
    // The offset is the index less the lower bound, with no clamp at the upper one: 9 - 3 = 6,
    // although the range holds 5 entries.
    EXPECT_EQ(ixOffset(3, 7, 9), 6);
    EXPECT_EQ(ixCount(3, 7), 5);
    EXPECT_EQ(ixOffset2(1, 1, 15, 63, 1, 1), 0);
    EXPECT_EQ(ixOffset2(1, 1, 15, 63, 2, 1), 63);
    // Rows are laid out one after another, 63 entries each: (15 - 1) * 63 + (63 - 1) = 944, the
    // last of 945.
    EXPECT_EQ(ixOffset2(1, 1, 15, 63, 15, 63), 944);
    EXPECT_EQ(ixCount2(1, 1, 15, 63), 945);

    struct Case {
        int32_t d, n;
        bool gentle;
        int32_t want;
    };
    // Depths of zero or less give 0, and depth 1 or a first move is not reduced. Otherwise a
    // table's reduction is taken off: at depth 20 and move 63 the gentle one takes 1 and the steep
    // one 2.
    for (const Case& c : {Case{5, 1, true, 5}, Case{5, 1, false, 5}, Case{1, 40, true, 1}, Case{1, 40, false, 1},
                          Case{0, 10, false, 0}, Case{-3, 10, true, 0}, Case{2, 2, true, 1}, Case{20, 63, true, 19},
                          Case{20, 63, false, 18}, Case{7, 62, false, 5}, Case{7, 61, false, 6},
                          Case{15, 20, false, 13}, Case{15, 19, false, 14}, Case{6, 63, false, 5}})
        EXPECT_EQ(reducedDepth(c.d, c.n, c.gentle), c.want) << c.d << " " << c.n << " " << c.gentle;
    // The steep table's 2s start, by row.
    const int firstTwo[] = {62, 47, 39, 33, 29, 26, 23, 21, 20};
    // firstTwo holds one entry per row from 7 to 15, so its length and these bounds must change
    // together. In row 7, move 62 gives 5 and move 61 still gives 6.
    for (int row = 7; row <= 15; ++row) {
        EXPECT_EQ(reducedDepth(row, firstTwo[row - 7], false), row - 2) << row;
        EXPECT_EQ(reducedDepth(row, firstTwo[row - 7] - 1, false), row - 1) << row;
    }
}

TEST(Killers, UpdateRule) {
    EXPECT_EQ(addKiller(noKiller, 7, -37), oneKiller(7, -37));
    // A move already held keeps its old number: 12 stays, -50 is ignored.
    EXPECT_EQ(addKiller(oneKiller(7, 12), 7, -50), oneKiller(7, 12));
    EXPECT_EQ(addKiller(oneKiller(7, 12), 9, 3), twoKillers(9, 3, 7, 12));
    // A new move goes in front, the former first becomes second and the former second drops out.
    EXPECT_EQ(addKiller(twoKillers(1, 5, 2, 6), 8, 8), twoKillers(8, 8, 1, 5));
    // A repeat of the second killer does not bring it to the front.
    EXPECT_EQ(addKiller(twoKillers(1, 5, 2, 6), 2, 0), twoKillers(1, 5, 2, 6));
    EXPECT_EQ(childNodeType(childNodeType(NodeType::CutNode)), NodeType::CutNode);
    EXPECT_EQ(childNodeType(NodeType::CutNode), NodeType::AllNode);
    EXPECT_EQ(childNodeType(NodeType::PVNode), NodeType::PVNode);
}

Pvsl rec(int32_t score, int64_t nodes, Move m, bool good = true) {
    return Pvsl{pathOf(score, 1, {m}, origEmpty), nodes, good};
}

// Reads the first move of each record, so no record may have an empty line.
std::vector<Move> order(const std::vector<Pvsl>& l) {
    std::vector<Move> out;
    for (const Pvsl& r : l) out.push_back(r.pvPath.pathMoves[0]);
    return out;
}

TEST(RootRecords, InsertionOrder) {
    // The inserted record always carries move 9, so want shows at a glance where it landed.
    struct Case {
        const char* what;
        int32_t draft;
        std::vector<Pvsl> list;
        Pvsl r;
        std::vector<Move> want;
    };
    // Among non-mates more nodes go first and the score breaks ties, except at draft 1, where the
    // score decides. Mates of either sign precede non-mates whatever their nodes. Between mates, a
    // higher score or more nodes is enough to go in front: 19980 passes 19990 with 101 nodes
    // against 100, but not with 100. A non-mate skips the mates and is then placed by nodes, hence
    // {1, 2, 9, 3}.
    const std::vector<Case> cases = {
        {"empty list", 3, {}, rec(5, 1, 9), {9}},
        {"nodes before scores", 2, {rec(30, 5000, 1)}, rec(50, 4000, 9), {1, 9}},
        {"draft 1: score first", 1, {rec(30, 5000, 1)}, rec(50, 4000, 9), {9, 1}},
        {"draft 1: equal score in front", 1, {rec(30, 5000, 1)}, rec(30, 10, 9), {9, 1}},
        {"equal nodes and score behind", 2, {rec(30, 100, 1)}, rec(30, 100, 9), {1, 9}},
        {"equal nodes, higher score in front", 2, {rec(30, 100, 1)}, rec(31, 100, 9), {9, 1}},
        {"winning mate before non-mate", 2, {rec(30, 9999, 1)}, rec(20000, 1, 9), {9, 1}},
        {"losing mate before non-mate", 2, {rec(30, 9999, 1)}, rec(-20000, 1, 9), {9, 1}},
        {"non-mate passes mates", 2, {rec(19990, 1, 1), rec(-19990, 1, 2), rec(10, 5, 3)}, rec(50, 9, 9), {1, 2, 9, 3}},
        {"higher mate in front", 2, {rec(19980, 100, 1)}, rec(19990, 1, 9), {9, 1}},
        {"lower mate, more nodes", 2, {rec(19990, 100, 1)}, rec(19980, 101, 9), {9, 1}},
        {"lower mate, equal nodes", 2, {rec(19990, 100, 1)}, rec(19980, 100, 9), {1, 9}},
        {"behind every record", 2, {rec(10, 50, 1), rec(10, 40, 2)}, rec(5, 1, 9), {1, 2, 9}},
    };
    for (const Case& c : cases) {
        std::vector<Pvsl> l = c.list;
        // Inserts in place, which is why each run works on its own copy of the case's list.
        insertPvsl(c.draft, c.r, l);
        EXPECT_EQ(order(l), c.want) << c.what;
        // pvGood plays no part.
        std::vector<Pvsl> l2 = c.list;
        Pvsl bad = c.r;
        bad.pvGood = !bad.pvGood;
        insertPvsl(c.draft, bad, l2);
        EXPECT_EQ(order(l2), c.want) << c.what;
    }
}

}  // namespace
}  // namespace zandrel
