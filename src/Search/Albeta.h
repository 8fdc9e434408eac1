// The alpha-beta search: quiescence search, zero-window search, null-move
// search, principal-variation search, the root search with its aspiration
// window, and the search entry. One class template over the node operations
// (NodeOps), so that every node call is a direct call, never a virtual one:
// the node layer's small operations inline, its move generation, static
// score and move making are plain calls; the real node layer and the tests'
// scripted node both instantiate it. A node's moves come from its
// MovePicker (Search/MovePicker.h), which the searches ask for the next move.
//
// One Albeta object holds the one mutable search state of a search call:
// the iteration's read-only values, the plies from the root, the extensions
// used on the current line, the abort and short-path flags and the counters.
// Every state that a node hands to a child and takes back is used once, so
// the search updates it in place: a move's ply and extension are taken back
// with the move (makeChild, undoChild), and node counts are saved at a node's
// and a move's start.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Search/AlbetaTypes.h"
#include "Search/HistoryTable.h"
#include "Search/MovePicker.h"
#include "Search/SearchRecords.h"

namespace zandrel {

inline constexpr const char* searchAbortText = "Albeta: search abort!";

template <NodeOps N, bool WithOrigins = true>
class Albeta {
public:
    // `origins` serves only WithOrigins; `cancel`, when set, aborts at a clock
    // check like a passed time limit.
    Albeta(N& node, OriginTree& origins, const std::atomic<bool>* cancel = nullptr)
        : node_(node), origins_(origins), cancel_(cancel) {}

    // A fresh state for an iteration of depth `draft` with limit `stoptime`
    // and, when given, a node limit.
    void resetState(int32_t draft, bool albest, int64_t stoptime, std::optional<int64_t> maxnodes = std::nullopt) {
        ronly = PVReadOnly{draft, albest, stoptime != 0, stoptime,
                           maxnodes.value_or(std::numeric_limits<int64_t>::max())};
        absdp = usedext = 0;
        abort = isShort = false;
        stats = SStats{};
        checkAt_ = clockAt_ = 0;
        if constexpr (WithOrigins) origins_.clear();
    }

    const OriginTree& origins() const { return origins_; }
    std::string showPath(const Path& p) const { return showsPrecPath(0, p, origins_); }

    // -----------------------------------------------------------------------
    // Entry

    // The search entry: aspiration window, full-window re-search, and the
    // previous line when no line comes out.
    SearchResult search(const ABC& abc) {
        auto rootSearch = [&](int32_t lo, int32_t hi, const std::vector<Move>& pv, bool aspiration) {
            resetState(abc.maxdepth, abc.best, abc.stoptime, abc.maxnodes);
            return pvRootSearch(lo, hi, abc.maxdepth, pv, abc.rootmvs, aspiration);
        };
        SearchResult r;
        if (!abc.lastscore) {
            r = rootSearch(fullWindowLow, fullWindowHigh, abc.lastpv, false);
        } else {
            const int64_t s = *abc.lastscore;
            const auto lo = static_cast<int32_t>(std::clamp<int64_t>(s - abc.window, fullWindowLow, fullWindowHigh));
            const auto hi = static_cast<int32_t>(std::clamp<int64_t>(s + abc.window, fullWindowLow, fullWindowHigh));
            r = rootSearch(lo, hi, abc.lastpv, true);
            if (!abort && !(lo < r.score && r.score < hi && !r.pv.empty())) {
                const std::vector<Move> pv = r.pv.empty() ? abc.lastpv : r.pv;
                r = rootSearch(fullWindowLow, fullWindowHigh, pv, false);
            }
        }
        if (r.pv.empty()) r = SearchResult{abc.lastscore.value_or(0), abc.lastpv, {}};
        r.cut = abort;
        return r;
    }

    // -----------------------------------------------------------------------
    // Root search

    SearchResult pvRootSearch(int32_t a, int32_t b, int32_t d, const std::vector<Move>& lastpv,
                              const std::vector<Move>& rootmvs, bool aspiration) {
        std::vector<Move> rootList;
        if (rootmvs.empty()) {
            const MoveList ml = rootMoves(node_, toPathMoves(lastpv), d, historyPly());
            rootList.assign(ml.begin(), ml.end());
        } else if (lastpv.empty()) {
            rootList = rootmvs;
        } else {
            rootList.reserve(rootmvs.size() + 1);
            rootList.push_back(lastpv.front());
            appendWithout(rootList, rootmvs, lastpv.front());
        }

        RootLoop loop;
        loop.d = d;
        loop.beta = scorePath(b, origBeta);
        loop.negBeta = scorePath(-b, oNegate(origBeta));
        loop.nst = nodeState(NodeType::PVNode, scorePath(a, origAlpha), PathMoves{});
        loop.nst.pvcont = tailOf(lastpv);
        for (Move m : rootList)
            if (rootMoveStep(loop, m)) break;

        // A depth-1 loop keeps the alpha path as its bound, so that every
        // root move gets an exact score; its best record is the result.
        if (d == 1) {
            const Pvsl* best = nullptr;
            for (const Pvsl& r : loop.pvsl)
                if (!best || r.pvPath.pathScore > best->pvPath.pathScore) best = &r;
            if (best && best->pvPath.pathScore > loop.nst.cursc.pathScore) loop.nst.cursc = best->pvPath;
        }

        const Path& cursc = loop.nst.cursc;
        node_.inform(LogMes{"Search statistics after draft " + std::to_string(ronly.draft) + ":"});
        node_.inform(LogMes{"Nodes: " + std::to_string(stats.sNodes) + ", in QS: " + std::to_string(stats.sNodesQS) +
                            ", retrieve: " + std::to_string(stats.sRetr) + ", succes: " + std::to_string(stats.sRSuc)});
        node_.inform(InfoStr{"pvRootSearch: cursc = " + showPath(cursc) + ", a = " + std::to_string(a)});

        const int32_t s = cursc.pathScore;
        if (s <= a || cursc.pathMoves.empty()) {
            if (!aspiration) node_.inform(InfoStr{"Failed low at root!"});
            return SearchResult{a, {}, rootList};
        }
        // Mate scores are flat in the tree: what leaves the root carries the
        // distance of its line, as the choice below gives it. A fail high
        // not cut short is searched again, by its flat score.
        const int32_t shown = adjustMateScore(s, cursc.pathDepth);
        if (s >= b) return rootResult(d, shown, abort ? shown : s, cursc.pathMoves.toVector(), rootList);
        std::vector<Move> order;
        order.reserve(loop.pvsl.size());
        for (const Pvsl& r : loop.pvsl) order.push_back(r.pvPath.pathMoves[0]);
        if (abort) {
            // The moves the cut left unsearched keep their places after the searched ones.
            for (Move m : rootList)
                if (std::find(order.begin(), order.end(), m) == order.end()) order.push_back(m);
            return rootResult(d, shown, shown, cursc.pathMoves.toVector(), order);
        }

        std::vector<RootResult> candidates;
        for (const Pvsl& r : loop.pvsl)
            if (r.pvGood)
                candidates.emplace_back(adjustMateScore(r.pvPath.pathScore, r.pvPath.pathDepth),
                                        r.pvPath.pathMoves.toVector());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const RootResult& x, const RootResult& y) { return x.first > y.first; });
        RootResult chosen = node_.choose(ronly.albest, candidates);
        if (chosen.second.empty()) return SearchResult{a, {}, rootList};
        return rootResult(d, chosen.first, chosen.first, std::move(chosen.second), order);
    }

    // -----------------------------------------------------------------------
    // Principal-variation search

    Path pvNodeSearch(const NSt& parent, const Path& alpha, const Path& beta, int32_t d, const PathMoves& pvList,
                      int32_t nullAllow) {
        if (d <= 0) {
            const int32_t v = pvQSearch(alpha.pathScore, beta.pathScore, 0);
            return scorePath(v, oMake(OrigKind::QSearchPv, v));
        }
        const NodeType nodeType = parent.nxtnt;
        bool nullCut = false;
        if (nullAllow >= 1 && nodeType != NodeType::PVNode) nullCut = nullMoveSearch(parent, beta, d, nullAllow);
        if (abort || nullCut) return scorePath(beta.pathScore, oOnlyScore(beta.pathOrig));

        MovePicker<N> moves(node_, pvList, parent.killer, d, historyPly(), captureOrder(parent));
        const uint64_t nodesAtList = stats.sNodes;
        if (moves.empty()) {
            const int32_t v = node_.staticVal();
            return scorePath(v, oMake(OrigKind::Static, v));
        }
        const bool futile = nodeType != NodeType::PVNode && isFutile(d, alpha);

        NSt nst = nodeState(nodeType, alpha, pvList);
        const Path negBeta = scorePath(-beta.pathScore, oNegate(beta.pathOrig));

        for (Move m; moves.next(m);) {
            if (timeUp()) break;
            const uint64_t nodes0 = stats.sNodes;
            const uint32_t mark = oMark();
            prefetchNext(moves, futile, true);
            const MadeMove made = makeChild(m, futile);
            if (made.kind == DoKind::Illegal) continue;
            Path q;
            if (!valueWithoutSearch(made, nst.cursc, q)) {
                const int32_t nd = d - 1 + made.ext;
                const bool childPV = nst.nxtnt == NodeType::PVNode;
                // A PV child is never reduced, nor any child while the best
                // score is a mate score.
                const int32_t dd = lateMoveDepth(nd, m, made.requested, !childPV && !isMateScore(nst.cursc.pathScore),
                                                 nst.movno, nst.forpv);
                const TTRead entry = !childPV && dd > 0 ? readChildEntry() : ttNoEntry;
                q = searchChild(nst, entry, dd, nd, negBeta);
            }
            // The move result step: take the move back and judge its path,
            // built only where it is read: along the PV (the short-path
            // check) or when the move raises the best score.
            undoChild(made);
            if (q.pathScore <= nst.cursc.pathScore) {
                if (nst.nxtnt == NodeType::PVNode) shortPathCheck(nst.nxtnt, d, "cpl 8", extendPath(m, q));
                failLowStep(nst, d, m, q, mark);
                continue;
            }
            Path p = extendPath(m, q);
            shortPathCheck(nst.nxtnt, d, "cpl 8", p);
            const int32_t s = p.pathScore;
            const int32_t de = std::max(d, p.pathDepth);
            if (s >= beta.pathScore) {
                store(de, Bound::Lower, s, m, stats.sNodes - nodes0);
                history(d, m);
                Path cut = cutPath(std::move(p), beta);
                shortPathCheck(nst.nxtnt, d, "cpl 10", cut);
                nst.cursc = std::move(cut);
                nst.cursc.pathOrig = oKeep(mark, nst.cursc.pathOrig);
                nst.pvcont.size = 0;
                break;
            }
            store(de, Bound::Exact, s, m, stats.sNodes - nodes0);
            nst.cursc = std::move(p);
            nst.cursc.pathOrig = oKeep(mark, nst.cursc.pathOrig);
            if (nst.nxtnt == NodeType::PVNode) nst.nxtnt = NodeType::CutNode;
            nst.forpv = false;
            nst.pvcont.size = 0;
            ++nst.movno;
        }

        // The node's end.
        const Path& cur = nst.cursc;
        if (abort || cur.pathScore > alpha.pathScore) {
            shortPathCheck(nodeType, d, "cpl 6b", cur);
            return cur;
        }
        if (nst.movno <= 1) {
            // No listed move was legal: the node's value is the mate or
            // stalemate score, so its fail-low bound is stored only when true.
            const bool check = node_.inCheck();
            const int32_t v = gameEndScore(check);
            if (v <= cur.pathScore)
                store(std::max(d, cur.pathDepth), Bound::Upper, cur.pathScore, moves.front(), stats.sNodes - nodesAtList);
            if (v < alpha.pathScore) return alpha;
            if (v > beta.pathScore) return beta;
            return check ? matedPath() : staleMatePath();
        }
        store(std::max(d, cur.pathDepth), Bound::Upper, cur.pathScore, moves.front(), stats.sNodes - nodesAtList);
        const Path& b = bestPath(cur, alpha, origins_);
        shortPathCheck(nodeType, d, "cpl 6a", b);
        return b;
    }

    // The null-move test: after a pass, does the opponent's reduced search
    // still leave the side to move at least the bound less 8?
    bool nullMoveSearch(const NSt& parent, const Path& bound, int32_t d, int32_t n) {
        if (d - 3 <= 0) return false;
        if (node_.inCheck()) return false;
        const int32_t s = bound.pathScore;
        const uint32_t mark = oMark();
        const Path tested = lowerPath(scorePath(s, bound.pathOrig), 8, tree());
        const Path lo = negatePath(tested, tree());
        const Path hi = negatePath(lowerPath(tested, 4, tree()), tree());
        node_.doNullMove();
        ++stats.sNodes;
        const Path r = pvNodeSearch(parent, lo, hi, d - 3, PathMoves{}, n - 1);
        node_.undoMove();
        oRelease(mark);
        return -r.pathScore >= s - 8;
    }

    // -----------------------------------------------------------------------
    // Zero-window search: does the node reach the bound's score b? Searched
    // with the window (b - 4, b).

    Path nullWindowSearch(const NSt& parent, const Path& bound, int32_t d, const PathMoves& first, int32_t nullAllow) {
        const int32_t b = bound.pathScore;
        if (d <= 0) {
            const int32_t v = pvQSearch(b - 4, b, 0);
            return scorePath(v, oMake(OrigKind::QSearchZw, v));
        }
        const bool nullCut = nullAllow >= 1 && nullMoveSearch(parent, bound, d, nullAllow);
        if (abort || nullCut) return scorePath(b, oOnlyScore(bound.pathOrig));

        MovePicker<N> moves(node_, first, parent.killer, d, historyPly(), captureOrder(parent));
        if (moves.empty()) {
            const int32_t v = node_.staticVal();
            return scorePath(v, oMake(OrigKind::Static, v));
        }
        const Path alphaPath = lowerPath(bound, 4, tree());
        const bool futile = isFutile(d, alphaPath);
        const uint64_t nodesAtList = stats.sNodes;

        NSt nst = nodeState(parent.nxtnt, alphaPath, first);
        const bool childPV = nst.nxtnt == NodeType::PVNode;
        const Path childBound = negatePath(scorePath(b - 4, oLower(bound.pathOrig, 4)), tree());
        bool cut = false;

        for (Move m; moves.next(m);) {
            if (timeUp()) break;
            const uint64_t nStart = stats.sNodes;
            const uint32_t mark = oMark();
            prefetchNext(moves, futile, d >= 2);
            const MadeMove made = makeChild(m, futile);
            if (made.kind == DoKind::Illegal) continue;
            Path child;
            if (!valueWithoutSearch(made, nst.cursc, child)) {
                const int32_t d1 = d + made.ext - 1;
                // PV children are not spared here; no child is reduced while
                // the bound is a mate score.
                const int32_t d2 = lateMoveDepth(d1, m, made.requested, !isMateScore(b), nst.movno, false);
                bool fromTable = false;
                PathMoves fm = nst.pvcont;
                if (d2 >= 1) {
                    const TTRead tt = readChildEntry();
                    // An upper bound answers only when it stays at or below
                    // alpha: between b - 4 and b it would pass for a cut.
                    if (entryAnswers(tt, d2, b, b - 4)) {
                        child = tablePath(tt);
                        fromTable = true;
                    } else if (fm.empty() && entryMoveFirst(tt)) {
                        fm.push(tt.ttMove);
                    }
                }
                if (!fromTable) {
                    child = nullWindowSearch(nst, childBound, d2, fm, 2);
                    negateScore(child);
                    if (childPV) shortPathCheck(NodeType::PVNode, d2, "cpl 9", child);
                }
            }
            undoChild(made);

            // The cut test. The move's path is built only where it is read:
            // along the PV (the short-path check) or for the cut.
            if (child.pathScore <= nst.cursc.pathScore) {
                if (childPV) shortPathCheck(NodeType::PVNode, d, "cpl 8", extendPath(m, child));
                failLowStep(nst, d, m, child, mark);
                continue;
            }
            Path s = extendPath(m, child);
            if (childPV) shortPathCheck(NodeType::PVNode, d, "cpl 8", s);
            store(std::max(d, s.pathDepth), Bound::Lower, s.pathScore, m, stats.sNodes - nStart);
            history(d, m);
            // A score between b - 4 and b (possible only off the multiples of
            // 4) stays as it is.
            if (s.pathScore >= b)
                nst.cursc = cutPath(std::move(s), bound);
            else
                nst.cursc = s;
            if (childPV) shortPathCheck(NodeType::PVNode, d, "cpl 10", nst.cursc);
            nst.cursc.pathOrig = oKeep(mark, nst.cursc.pathOrig);
            nst.pvcont.size = 0;
            cut = true;
            break;
        }

        // The node exit.
        if (cut) return std::move(nst.cursc);
        const int32_t dd = std::max(d, nst.cursc.pathDepth);
        if (nst.movno <= 1) {
            // No legal move was tried: the value is the mate or stalemate
            // score, and the fail-low bound is stored only when it holds.
            const bool check = node_.inCheck();
            const int32_t v = gameEndScore(check);
            if (dd >= 1 && v <= nst.cursc.pathScore)
                store(dd, Bound::Upper, nst.cursc.pathScore, moves.front(), stats.sNodes - nodesAtList);
            if (v < b - 4) return std::move(nst.cursc);
            if (v > b) return bound;
            return check ? matedPath() : staleMatePath();
        }
        if (dd >= 1) store(dd, Bound::Upper, nst.cursc.pathScore, moves.front(), stats.sNodes - nodesAtList);
        return std::move(nst.cursc);
    }

    // -----------------------------------------------------------------------
    // Quiescence search, fail-hard within (a, b); q bounds the search of
    // positions in check.

    int32_t pvQSearch(int32_t a, int32_t b, int32_t q) {
        const int32_t v = node_.staticVal();
        if (!node_.inCheck()) {
            if (v >= b) return b;
            if (int64_t{a} - 1100 >= INT32_MIN && v < a - 1100) return a;
            const MoveList moves = node_.genTactMoves();
            if (moves.empty()) return clampInto(v, a, b);
            return qsLoop(std::max(a, v), b, q, moves.begin(), moves.end());
        }
        const MoveLists lists = node_.genMoves(0, 0, false);
        const int n = lists.first.size + lists.second.size;
        if (n == 0) return clampInto(v, a, b);
        if (q >= 2) return clampInto(-4, a, b);
        const int32_t q1 = q + std::min(n, 3) - 2;
        const int32_t a1 = std::max(a, v);
        // In check the second list is empty; it is searched after the first
        // all the same.
        a = qsLoop(a1, b, q1, lists.first.begin(), lists.first.end());
        if (lists.second.empty() || a >= b || abort) return a;
        return qsLoop(a, b, q1, lists.second.begin(), lists.second.end());
    }

private:
    friend struct AlbetaInside;  // the tests' way to the state and the helpers below

    // -----------------------------------------------------------------------
    // Search state

    PVReadOnly ronly;
    int32_t absdp = 0;
    int32_t usedext = 0;
    bool abort = false;
    bool isShort = false;
    SStats stats;

    // -----------------------------------------------------------------------
    // Node support

    // Quiet moves of this node may be skipped: depth 1 to 3, no mate bound,
    // not in check, static value plus margin at most alpha.
    bool isFutile(int32_t d, const Path& alpha) {
        if (d <= 0 || d > 3) return false;
        if (isMateScore(alpha.pathScore)) return false;
        if (node_.inCheck()) return false;
        return int64_t{node_.staticVal()} + 150 * d + 125 <= alpha.pathScore;
    }

    // Reads the current position's table entry; its move when the entry has
    // depth and is a lower bound or exact.
    PathMoves retrieveStats() {
        const TTRead e = node_.ttRead();
        ++stats.sRetr;
        PathMoves r;
        if (e.ttDepth > 0) {
            ++stats.sRSuc;
            if (static_cast<Bound>(e.ttType) != Bound::Upper) r.push(e.ttMove);
        }
        return r;
    }

    // The node's killers after move m, whose child's result (seen from the
    // node) is `child`: the reply, the child's first move, may come in.
    Killer updateKiller(int32_t d, Move m, const Path& child, const Killer& k) {
        if (d < 2 || child.pathMoves.empty()) return k;
        const Move r = child.pathMoves[0];
        if (!node_.killCandidate(m, r)) return k;
        return addKiller(k, r, -child.pathScore);
    }

    // The step of a move m of the main search whose child's result `child`
    // does not raise the best score: its reply may become a killer, and the
    // labels made for it since `mark` are given back. Of the move's path
    // only that reply is read, so the callers build none where no
    // short-path check reads it.
    void failLowStep(NSt& nst, int32_t d, Move m, const Path& child, uint32_t mark) {
        nst.killer = updateKiller(d, m, child, nst.killer);
        ++nst.movno;
        nst.pvcont.size = 0;
        oRelease(mark);
    }

    // Reports once per search a path along the PV shorter than its depth.
    void shortPathCheck(NodeType childType, int32_t n, const char* label, const Path& p) {
        if (childType != NodeType::PVNode || isShort || abort) return;
        if (p.pathMoves.size >= n) return;
        reportShortPath(n, label, p);
    }

    // The report itself, kept out of line: the check runs at every move.
    [[gnu::noinline, gnu::cold]] void reportShortPath(int32_t n, const char* label, const Path& p) {
        node_.inform(
            InfoStr{std::string("Short - ") + label + " : d = " + std::to_string(n) + ", path = " + showPath(p)});
        isShort = true;
    }

    struct RootLoop {
        int32_t d = 0;
        Path beta;
        Path negBeta;
        NSt nst;
        std::vector<Pvsl> pvsl;
    };

    // One root move: yields true when the loop stops.
    bool rootMoveStep(RootLoop& loop, Move m) {
        NSt& nst = loop.nst;
        const int32_t d = loop.d;
        if (timeUp()) return true;
        if (ronly.draft >= 7) node_.inform(CurrMv{m, nst.movno});
        const uint64_t nodes0 = stats.sNodes, suc0 = stats.sRSuc;
        const uint32_t mark = oMark();
        const MadeMove made = makeChild(m);
        if (made.kind == DoKind::Illegal) return false;
        Path q;
        if (!valueWithoutSearch(made, nst.cursc, q)) {
            q = rootMoveSearch(loop, m, made.ext, made.requested);
            negateScore(q);
        }
        undoChild(made);
        Path rp = extendPath(m, q);
        shortPathCheck(nst.nxtnt, d, "cpl 1", rp);
        // A move whose search was cut short by the clock has no value: it
        // leaves no record and changes nothing. One searched to the end
        // counts, even when the time is up now: the next move's step sees that.
        if (abort) return true;

        const int64_t n = static_cast<int64_t>((stats.sNodes - nodes0) + (stats.sRSuc - suc0));
        const int32_t t = std::max(d, rp.pathDepth);
        const int32_t rs = rp.pathScore;
        rp.pathOrig = oKeep(mark, rp.pathOrig);
        if (d == 1) {
            if (rs > nst.cursc.pathScore) nst.nxtnt = nextRootType(nst.nxtnt);
            if (t >= 1) store(t, Bound::Exact, rs, m, n);
            insertNewPvsl(d, rp, n, true, loop.pvsl);
            nst.pvcont.size = 0;
            ++nst.movno;
            return false;
        }
        if (rs <= nst.cursc.pathScore) {
            if (nst.forpv) {
                nst.cursc = std::move(rp);
                return true;
            }
            nst.killer = updateKiller(d, m, q, nst.killer);
            insertNewPvsl(d, rp, n, false, loop.pvsl);
            nst.forpv = false;
            nst.pvcont.size = 0;
            ++nst.movno;
            return false;
        }
        if (rs < loop.beta.pathScore) {
            node_.inform(
                BestMv{adjustMateScore(rs, rp.pathMoves.size), ronly.draft, node_.curNodes(), rp.pathMoves.toVector()});
            if (t >= 1) store(t, Bound::Exact, rs, m, n);
            insertNewPvsl(d, rp, n, true, loop.pvsl);
            nst.cursc = std::move(rp);
            nst.nxtnt = nextRootType(nst.nxtnt);
            nst.forpv = false;
            nst.pvcont.size = 0;
            ++nst.movno;
            return false;
        }
        insertNewPvsl(d, rp, n, true, loop.pvsl);
        history(d, m);
        if (t >= 1) store(t, Bound::Lower, rs, m, n);
        Path c = cutPath(std::move(rp), loop.beta);
        shortPathCheck(nst.nxtnt, d, "cpl 3", c);
        nst.cursc = std::move(c);
        nst.pvcont.size = 0;
        return true;
    }

    // The search of the position after root move m (made), from the child's
    // side: full window for the first move, zero window with re-searches for
    // the others.
    Path rootMoveSearch(RootLoop& loop, Move m, int32_t ext, int32_t request) {
        const NSt& nst = loop.nst;
        const int32_t d1 = loop.d + ext - 1;
        // At the root only the PV child is spared; a mate score does not
        // stop a reduction.
        const int32_t dd = lateMoveDepth(d1, m, request, nst.nxtnt != NodeType::PVNode, nst.movno, nst.forpv);
        const PathMoves first = nst.pvcont.empty() ? retrieveStats() : nst.pvcont;
        const Path upper = scorePath(-nst.cursc.pathScore, oNegate(nst.cursc.pathOrig));
        if (nst.forpv) {
            Path p = pvNodeSearch(nst, loop.negBeta, upper, dd, first, 2);
            shortPathCheck(nst.nxtnt, dd, "cpl 11", p);
            return p;
        }
        static constexpr ChainLabels labels{"cpl 2", "cpl 12", "cpl 12a", "cpl 13"};
        return zeroWindowChain(nst, loop.negBeta, upper, dd, d1, first, &labels);
    }

    // The value of one move of a PV node whose child position is current:
    // the child's table entry, or its search (full window while no move has
    // raised the best score, else zero window with re-searches). Seen from
    // the node.
    Path searchChild(const NSt& nst, const TTRead& entry, int32_t dd, int32_t nd, const Path& negBeta) {
        const int32_t alpha = nst.cursc.pathScore;
        // A lower bound answers above alpha, an upper bound at or below it.
        if (entryAnswers(entry, dd, alpha + 1, alpha)) return tablePath(entry);
        const Path negBest = scorePath(-alpha, oNegate(nst.cursc.pathOrig));
        if (nst.forpv) {
            // A child of depth 0 is searched by the quiescence search, which
            // follows no line and writes no entry: its table read is only
            // counted, so it is made once that search is done, when the
            // cell has had longer to arrive, instead of stalling it.
            const bool countOnly = dd <= 0 && nst.pvcont.empty();
            const PathMoves first = nst.pvcont.empty() && !countOnly ? retrieveStats() : nst.pvcont;
            Path p = pvNodeSearch(nst, negBeta, negBest, dd, first, 2);
            if (countOnly) retrieveStats();
            negateScore(p);
            shortPathCheck(nst.nxtnt, dd, "cpl 14", p);
            return p;
        }
        PathMoves fm;
        if (entryMoveFirst(entry)) fm.push(entry.ttMove);
        Path p = zeroWindowChain(nst, negBeta, negBest, dd, nd, fm, nullptr);
        negateScore(p);
        return p;
    }

    // The names of the short-path reports of zeroWindowChain's searches: the
    // zero-window search at the given depth, the one at the full depth, and
    // the full-window search after the one or the other.
    struct ChainLabels {
        const char* zeroWindow;
        const char* fullDepth;
        const char* fullWindowAfterFullDepth;
        const char* fullWindow;
    };

    // A later move's child (the move made) searched with a zero window at
    // depth dd below `negBest` and, while the move beats alpha (the negated
    // bound), searched again: with a zero window at the full depth nd when dd
    // was reduced, then with the full window from `negBeta` at nd. Yields the
    // last search's result from the child's side. `labels`, when given,
    // reports each search's short path.
    Path zeroWindowChain(const NSt& nst, const Path& negBeta, const Path& negBest, int32_t dd, int32_t nd,
                         const PathMoves& fm, const ChainLabels* labels) {
        const int32_t alpha = -negBest.pathScore;
        // The zero-window children read only crtnt, nxtnt and killer of nst,
        // which its zero-window form shares.
        Path z1 = nullWindowSearch(nst, negBest, dd, fm, 2);
        if (labels) shortPathCheck(nst.nxtnt, dd, labels->zeroWindow, z1);
        if (abort || -z1.pathScore <= alpha) return z1;
        const PathMoves fm2 = z1.pathDepth > 0 ? z1.pathMoves : fm;
        // The re-search's children read only these fields of their parent.
        NSt re;
        re.crtnt = nst.crtnt;
        re.nxtnt = nst.crtnt == NodeType::PVNode ? NodeType::PVNode : nst.nxtnt;
        re.forpv = true;
        re.killer = nst.killer;
        if (dd < nd) {
            Path z2 = nullWindowSearch(nst, negBest, nd, fm2, 2);
            if (labels) shortPathCheck(nst.nxtnt, nd, labels->fullDepth, z2);
            if (abort || -z2.pathScore <= alpha) return z2;
            const PathMoves fm3 = z2.pathDepth > 0 ? z2.pathMoves : fm2;
            Path p = pvNodeSearch(re, negBeta, negBest, nd, fm3, 0);
            if (labels) shortPathCheck(nst.nxtnt, nd, labels->fullWindowAfterFullDepth, p);
            return p;
        }
        Path p = pvNodeSearch(re, negBeta, negBest, nd, fm2, 0);
        if (labels) shortPathCheck(nst.nxtnt, nd, labels->fullWindow, p);
        return p;
    }

    static constexpr NodeType nextRootType(NodeType t) { return t == NodeType::PVNode ? NodeType::CutNode : t; }

    // The root result from (x, p): a best-line report below depth 7 (with
    // the score `shown`), and the root moves for the next depth with p's
    // first move in front.
    SearchResult rootResult(int32_t d, int32_t shown, int32_t x, std::vector<Move> p, const std::vector<Move>& base) {
        if (d < 7) node_.inform(BestMv{shown, d, node_.curNodes(), p});
        std::vector<Move> order;
        order.reserve(base.size() + 1);
        order.push_back(p.front());
        appendWithout(order, base, p.front());
        return SearchResult{x, std::move(p), std::move(order)};
    }

    // The quiescence move loop over [it, end) from alpha a.
    int32_t qsLoop(int32_t a, int32_t b, int32_t q, const Move* it, const Move* end) {
        for (; it != end; ++it) {
            if (timeUp()) return b;
            const DoResult r = node_.doMove(*it, true);
            if (r.kind == DoKind::Illegal) continue;
            int32_t v;
            if (r.kind == DoKind::Final) {
                node_.undoMove();
                v = -r.value;
                ++stats.sNodes;
                ++stats.sNodesQS;
            } else {
                ++absdp;
                ++stats.sNodes;
                ++stats.sNodesQS;
                const int32_t x = pvQSearch(-b, -a, q);
                node_.undoMove();
                --absdp;
                v = -x;
            }
            if (v >= b) return b;
            if (v > a) a = v;
            if (abort) return a;
        }
        return a;
    }

    static int32_t clampInto(int32_t v, int32_t a, int32_t b) { return v < a ? a : v > b ? b : v; }

    // The check of a move step, due once the node layer's count reaches
    // checkAt_. That count grows by one per move made, an illegal one too, a
    // null move adds nothing, and every move is made after a step: so no
    // due check is passed over, and the node limit ends the search when the
    // count reaches it. The clock (and the cancel flag) is read at the first
    // step of a depth and then at each multiple of 4096 of the count, of 256
    // under a time limit, so that a short limit is kept; it ends the search
    // once the limit has passed or the flag is set. Depth 1 has no clock
    // check before the next multiple of 4096, so that a search with nothing
    // left on the clock still answers with a searched move where, as nearly
    // always, that is enough for the whole depth. A depth cut short keeps
    // the root moves searched to the end; once cut, every move step ends its
    // loop.
    bool timeUp() {
        if (node_.curNodes() < checkAt_) return false;
        return stepCheck();
    }
    // The check itself, kept out of line: without a limit it is due once in
    // 4096 of the count.
    [[gnu::noinline]] bool stepCheck() {
        if (abort) return true;
        const int64_t n = node_.curNodes();
        const bool depthOneStart = stats.sNodes == 0 && ronly.draft <= 1;
        if (n >= clockAt_) {
            if (!depthOneStart && ((ronly.timeli && node_.isTimeout(ronly.abmili)) ||
                                   (cancel_ && cancel_->load(std::memory_order_relaxed))))
                return cutSearch();
            clockAt_ = (n | (ronly.timeli && !depthOneStart ? 255 : 4095)) + 1;
        }
        if (n >= ronly.nodeLimit && !depthOneStart) return cutSearch();
        checkAt_ = std::min(clockAt_, ronly.nodeLimit);
        return false;
    }
    [[gnu::cold]] bool cutSearch() {
        node_.inform(InfoStr{searchAbortText});
        abort = true;
        ronly.timeli = true;
        checkAt_ = 0;
        return true;
    }

    // Table and history writes; none while the search is aborted, since
    // entries made from placeholder results would outlive the search.
    void store(int32_t depth, Bound bound, int32_t score, Move m, uint64_t nodes) {
        if (abort) return;
        node_.ttStore(std::min(depth, 31), static_cast<int32_t>(bound), score, m, static_cast<int64_t>(nodes));
    }
    void history(int32_t d, Move m) {
        if (abort) return;
        node_.histUpdate(true, d, historyPly(), m);
    }
    // The ply whose history slot orders this node's moves and counts its
    // cut-offs: the plies from the root as the table's slot, the deep ones
    // sharing slot 19.
    int32_t historyPly() const { return histSlot(absdp); }
    // The capture order of a node's list: the exchange order, unless the
    // parent is an all-node.
    static CaptureOrder captureOrder(const NSt& parent) {
        return parent.crtnt == NodeType::AllNode ? CaptureOrder::ByDepth : CaptureOrder::Exchange;
    }

    // The state of a new node of type `type` before its first move: alpha
    // as its best path and the preset line less its first move for the
    // first child. Built in place: paths are copied as far as they are filled.
    static NSt nodeState(NodeType type, const Path& alpha, const PathMoves& presetLine) {
        NSt nst;
        nst.crtnt = type;
        nst.nxtnt = childNodeType(type);
        nst.cursc = alpha;
        nst.pvcont.assignTail(presetLine);
        return nst;
    }

    // A move of the main search as makeChild made it: doMove's answer, read
    // by its kind, the extension granted, and whether the move is a quiet
    // move of a futile node.
    struct MadeMove {
        DoKind kind;
        int32_t requested;   // the extension doMove asked for (Exten); else 0
        int32_t finalScore;  // the child's score when doMove ended the line (Final); else 0
        int32_t ext;         // the extension granted
        bool futileQuiet;    // valued without a search unless it asks for an extension
    };

    // Makes m for a child of the main search. Unless it is illegal, counts
    // the node, goes one ply deeper and grants the extension asked for while
    // the line has used fewer than 3 plies of extension.
    // A quiet move of a futile node is valued without a search unless it
    // asks for an extension; the node layer may then make it more cheaply
    // (N::doFutileMove). The decision is made here and kept in the result.
    MadeMove makeChild(Move m, bool futile = false) {
        const bool quietOfFutile = futileQuiet(futile, m);
        const DoResult r = quietOfFutile ? doFutileMove(m) : node_.doMove(m, false);
        if (r.kind == DoKind::Illegal) return {r.kind, 0, 0, 0, quietOfFutile};
        const int32_t requested = r.kind == DoKind::Exten ? r.value : 0;
        const int32_t finalScore = r.kind == DoKind::Final ? r.value : 0;
        const int32_t ext = usedext < 3 ? requested : 0;
        ++stats.sNodes;
        ++absdp;
        usedext += ext;
        return {r.kind, requested, finalScore, ext, quietOfFutile};
    }
    // The rule of a futile node's moves: its quiet ones are valued without
    // a search unless they ask for an extension. makeChild applies it to the
    // move it makes, the prefetch to the move after it.
    static bool futileQuiet(bool futile, Move m) { return futile && !moveIsTactical(m); }
    // The cell of the next listed move's child starts loading while this
    // move is searched, where that child reads it: the node below a
    // zero-window node of depth 1 is a quiescence node and reads none, and
    // a futile node's quiet moves are mostly not searched.
    void prefetchNext(const MovePicker<N>& moves, bool futile, bool childrenRead) {
        if constexpr (requires { node_.prefetchChild(Move{}); }) {
            Move next;
            if (!childrenRead || moves.peek(next) != Peeked::Listed) return;
            if (!futileQuiet(futile, next)) node_.prefetchChild(next);
        }
    }
    DoResult doFutileMove(Move m) {
        if constexpr (requires { node_.doFutileMove(m); })
            return node_.doFutileMove(m);
        else
            return node_.doMove(m, false);
    }
    // Takes back a move that makeChild made.
    void undoChild(const MadeMove& made) {
        node_.undoMove();
        --absdp;
        usedext -= made.ext;
    }

    // The value of a made move's child when it is not searched: its final
    // score, or, at a futile node, the best score for a quiet move that asks
    // for no extension. Seen from the parent.
    bool valueWithoutSearch(const MadeMove& made, const Path& best, Path& out) {
        if (made.kind == DoKind::Final) {
            out = scorePath(-made.finalScore, origFinal);
            return true;
        }
        if (made.futileQuiet && made.requested == 0) {
            out = scorePath(best.pathScore, oOnlyScore(best.pathOrig));
            return true;
        }
        return false;
    }

    // The depth of a child after the late-move reduction: nd as it is unless
    // the caller's own guard allows a reduction, nd is 2 or more, m is quiet,
    // asked for no extension and gives no check (asked last, in the child's
    // position).
    int32_t lateMoveDepth(int32_t nd, Move m, int32_t request, bool mayReduce, int32_t movno, bool gentle) {
        if (nd < 2 || !mayReduce || moveIsTactical(m) || request > 0 || node_.inCheck()) return nd;
        return reducedDepth(nd, movno, gentle);
    }

    // The current (child) position's table entry, the read counted.
    TTRead readChildEntry() {
        ++stats.sRetr;
        return node_.ttRead();
    }
    // The child's answer from its entry, seen from the parent: the negated
    // score, the stored depth and, when the entry is exact or a lower bound,
    // its move; the entry's node count goes to sRSuc. An upper bound's move
    // is only the first one its node listed, which may be a remembered move
    // that proved illegal there: it never continues a line.
    Path tablePath(const TTRead& e) {
        stats.sRSuc += static_cast<uint32_t>(e.ttNodes);
        Path p = scorePath(-e.ttScore, origTT);
        p.pathDepth = e.ttDepth;
        if (static_cast<Bound>(e.ttType) != Bound::Upper) p.pathMoves.push(e.ttMove);
        return p;
    }

    // A path at or above beta limited to beta's score.
    Path cutPath(Path p, const Path& beta) {
        if (p.pathScore > beta.pathScore) {
            p.pathScore = beta.pathScore;
            p.pathOrig = oCut(p.pathOrig, beta.pathOrig);
            return p;
        }
        return bestPath(p, beta, origins_);
    }

    // Origin labels: made only with origins on.
    OriginTree* tree() {
        if constexpr (WithOrigins)
            return &origins_;
        else
            return nullptr;
    }
    OrigRef oMake(OrigKind k, int32_t num, OrigRef a = 0, OrigRef b = 0) {
        if constexpr (WithOrigins)
            return origins_.make(k, num, a, b);
        else
            return origEmpty;
    }
    OrigRef oNegate(OrigRef a) { return oMake(OrigKind::Negate, 0, a); }
    OrigRef oLower(OrigRef a, int32_t n) { return oMake(OrigKind::Lower, n, a); }
    OrigRef oOnlyScore(OrigRef a) { return oMake(OrigKind::OnlyScore, 0, a); }
    OrigRef oCut(OrigRef a, OrigRef b) { return oMake(OrigKind::Cut, 0, a, b); }
    uint32_t oMark() const {
        if constexpr (WithOrigins)
            return origins_.mark();
        else
            return 0;
    }
    void oRelease(uint32_t mark) {
        if constexpr (WithOrigins) origins_.release(mark);
    }
    // Keeps label r of a kept path and gives back the room of every other
    // label made since `mark`.
    OrigRef oKeep(uint32_t mark, OrigRef r) {
        if constexpr (WithOrigins)
            return origins_.keep(mark, r);
        else
            return r;
    }

    N& node_;
    OriginTree& origins_;
    const std::atomic<bool>* cancel_;
    int64_t checkAt_ = 0;  // the node layer's count of the next step check
    int64_t clockAt_ = 0;  // the node layer's count of the next clock check
};

}  // namespace zandrel
