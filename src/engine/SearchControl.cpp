#include "engine/SearchControl.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/InfoLines.h"
#include "engine/OutputLog.h"
#include "engine/PositionCommand.h"
#include "engine/Replies.h"
#include "Eval/Eval.h"
#include "Moves/Base.h"
#include "Search/SearchBridge.h"

namespace zandrel {

namespace {

const std::string failurePrefix = "searchTheTree terminated by exception: ";

void queueAnswer(const std::vector<std::string>& lines, Ctx& ctx) {
    for (const std::string& line : lines) answerLine(line, ctx);
    // Printed from here: the answer leaves without waiting for the writer thread.
    if (ctx.printOutputNow) ctx.printOutputNow();
}

// The end of a search that was not cancelled: under "go infinite" its
// answer waits for "stop" or "quit", which answer it at once; the progress
// goes out now. A "stop" that came first has the search answer itself.
void holdAnswer(uint64_t search, Ctx& ctx) {
    flushProgressLines(ctx);
    bool held = false;
    modifyChg(
        [&](const Chg& c) {
            if (c.answerOwed != search || !c.working) return c;
            held = true;
            Chg n = c;
            n.answerHeld = true;
            return n;
        },
        ctx);
    if (held)
        logInCtx("Info", "in searchTheTree: answer held until stop", ctx);
    else
        answerBestMove(search, ctx);
}

void finishSearch(uint64_t search, const GoLimits& limits, const std::atomic<bool>* cancel, Ctx& ctx) {
    if (limits.infinite && !(cancel && cancel->load()))
        holdAnswer(search, ctx);
    else
        answerBestMove(search, ctx);
}

// The scored line of a position without a move to search, out at once: a
// GUI's analysis shows it while "go infinite" holds the answer. A fallback
// move's line is the search's line, which the answer repeats only where the
// GUI was not shown it (a "stop" came first).
void showPositionWithoutMove(Ctx& ctx) {
    const Chg c = readChg(ctx);
    const Fallback fallback = fallbackAnswer(c, ctx);
    if (fallback.move) {
        const Info line = bestLineInfo(fallback.score, 0, c.curState.mstats.nodes, {*fallback.move}, ctx);
        storeBestLine(line, ctx);
        ctx.infoQueue.push(line);
        flushProgressLines(ctx);
    } else {
        modifyChg(
            [](const Chg& r) {
                Chg n = r;
                n.emptyPvShown = true;
                return n;
            },
            ctx);
        answerLine(emptyPvText(fallback.score), ctx);
    }
    if (ctx.printOutputNow) ctx.printOutputNow();
}

// Iterative deepening: one depth after the other, each from the state the
// previous one left, until a rule between depths ends the search.
void searchTheTree(int32_t firstDepth, int32_t lastDepth, const TimeTriple& clock, const GoLimits& limits,
                   uint64_t search, const std::atomic<bool>* cancel, Ctx& ctx) {
    int32_t depth = firstDepth;
    // The clock reaches every depth: a first depth can take seconds where
    // many captures hang, and a search cut short answers with the best root
    // move it has searched to the end.
    const Chg given = readChg(ctx);
    int64_t stopTime = firstStopTime(clock, given.srchStart, limits);
    // A position without a move to search has no depth searched. (A state
    // without a position is not one: it fails in its first depth.)
    if (!given.curState.stack.empty() && !anyListedMove(given.curState, EngineCtxMon(ctx))) {
        logInCtx("Info", "in searchTheTree: no move to search", ctx);
        showPositionWithoutMove(ctx);
        return finishSearch(search, limits, cancel, ctx);
    }
    std::optional<int32_t> lastScore;
    std::vector<Move> lastPv, rootMoves;
    for (;;) {
        const Chg start = readChg(ctx);
        logInCtx("Info", "Time = " + std::to_string(clock.time) + " Timx = " + std::to_string(stopTime), ctx);
        DepthResult r = searchOneDepth(ctx, depth, stopTime, start.curState, lastScore, std::move(lastPv),
                                       std::move(rootMoves), cancel, limits.nodes);

        // The line first, so that a stop arriving now answers with this depth.
        // A depth without a line of its own keeps the last depth's; the first
        // depth's report is kept all the same, for the measures of its answer.
        // A depth cut short without a line sends the kept line again with the
        // time and nodes of the whole search, which a GUI reads from the last
        // info line.
        const std::optional<Info> kept = readChg(ctx).lastBest;
        if (r.ownLine || !kept) {
            storeBestLine(r.report, ctx);
        } else if (r.cut) {
            Info line = *kept;
            line.infoTime = r.report.infoTime;
            line.infoNodes = r.report.infoNodes;
            storeBestLine(line, ctx);
            ctx.infoQueue.push(std::move(line));
        }
        modifyChg(
            [&](const Chg& c) {
                Chg n = c;
                n.curState = r.state;
                return n;
            },
            ctx);

        const int64_t now = engineClockMs();
        const Budget budget = timeBudget(clock, r.score);
        const int64_t soft = softBudget(budget.planned, r.score);
        const int64_t remaining = start.srchStart + soft - now;
        logInCtx("Info",
                 "Depth " + std::to_string(depth) + " Score " + std::to_string(r.score) + " in ms " +
                     std::to_string(now) + " remaining " + std::to_string(remaining) + " path " + showMoveList(r.pv),
                 ctx);
        logInCtx("Info", "compTime: " + std::to_string(budget.planned) + " / " + std::to_string(budget.maximal), ctx);

        std::optional<int64_t> deadlineLeft = searchDeadline(clock, start.srchStart, limits);
        if (deadlineLeft) *deadlineLeft -= now;
        const bool nodesReached = limits.nodes && r.state.mstats.nodes >= *limits.nodes;
        const DepthEnd end = r.cut ? DepthEnd::Cut : r.pv.empty() ? DepthEnd::NoMove : DepthEnd::Full;
        const DepthVerdict verdict = depthVerdict({.depth = depth,
                                                   .lastDepth = lastDepth,
                                                   .softBudget = soft,
                                                   .remaining = remaining,
                                                   .rootMoves = r.rootmvs.size(),
                                                   .clockLeft = deadlineLeft,
                                                   .end = end,
                                                   .nodesReached = nodesReached});
        if (verdict == DepthVerdict::MaxDepth) logInCtx("Info", "in searchTheTree: max depth reached", ctx);
        if (verdict == DepthVerdict::DepthCut) logInCtx("Info", "in searchTheTree: depth cut short", ctx);
        if (verdict == DepthVerdict::NoMove) logInCtx("Info", "in searchTheTree: no move to search", ctx);
        if (verdict == DepthVerdict::NodesUsed) logInCtx("Info", "in searchTheTree: node limit reached", ctx);
        if (verdict != DepthVerdict::Continue) return finishSearch(search, limits, cancel, ctx);

        stopTime = nextStopTime(clock, now, budget.maximal, start.srchStart, limits);
        if (!readChg(ctx).working || (cancel && cancel->load())) {
            logInCtx("Info", "in searchTheTree: not working", ctx);
            return answerBestMove(search, ctx);
        }
        ++depth;
        lastScore = r.score;
        lastPv = std::move(r.pv);
        rootMoves = std::move(r.rootmvs);
    }
}

}  // namespace

std::string bestMoveText(std::optional<Move> m) { return "bestmove " + (m ? showMove(*m) : "0000"); }

Fallback fallbackAnswer(const Chg& c, Ctx& ctx) {
    try {
        if (c.curState.stack.empty() || !c.curState.evalst) return {};
        Fallback f;
        f.move = anyLegalGameMove(c.curState, c.enPassant, EngineCtxMon(ctx));
        const MyPos& p = c.curState.current();
        if (f.move) {
            FeatList feats;
            f.score = posEval(p, colorToMove(p), *c.curState.evalst, feats);
        } else {
            f.score = gameEndScore(p.check != 0);
        }
        return f;
    } catch (const std::exception&) {
        return {};  // a state the node layer cannot read has no move to offer
    }
}

std::vector<std::string> answerLines(const std::vector<Move>& pv, const Fallback& fallback) {
    if (!pv.empty()) return {bestMoveText(pv.front())};
    if (fallback.move) return {bestMoveText(fallback.move)};
    return {emptyPvText(fallback.score), bestMoveText(std::nullopt)};
}

std::optional<Claim> claimAnswer(uint64_t search, Ctx& ctx) {
    std::optional<Claim> won;
    if (search == 0) return won;
    modifyChg(
        [&](const Chg& c) {
            if (c.answerOwed != search) return c;
            won = Claim{c.lastBest, c.shownPv, c.emptyPvShown};
            Chg n = c;
            n.answerOwed = 0;
            n.answerHeld = false;
            n.working = false;
            n.compThread = nullptr;
            n.lastBest = std::nullopt;
            n.shownPv.clear();
            n.emptyPvShown = false;
            return n;
        },
        ctx);
    return won;
}

std::vector<std::string> claimedAnswerLines(const Claim& claim, const Fallback& fallback) {
    static const std::vector<Move> noLine;
    const std::vector<Move>& pv = claim.best ? claim.best->infoPv : noLine;
    // The move answered is shown last: the stored line again, or the
    // fallback move as a line with the position's static value.
    std::vector<std::string> lines;
    const std::optional<Move> m = fallback.move;
    if (!pv.empty() && pv != claim.shownPv)
        lines.push_back(*infoLineText(*claim.best));
    else if (pv.empty() && m && (claim.shownPv.empty() || claim.shownPv.front() != *m))
        lines.push_back(fallbackLineText(claim.best, fallback.score, *m));
    else if (pv.empty() && !m && claim.emptyPvShown)
        return {bestMoveText(std::nullopt)};
    for (std::string& line : answerLines(pv, fallback)) lines.push_back(std::move(line));
    return lines;
}

void answerBestMove(uint64_t search, Ctx& ctx, const std::string& failure) {
    // The progress of the search first, while it still counts as running:
    // a GUI reads the last info lines before the answer as the result. They
    // are written from here, so the answer never waits for the info thread,
    // and no progress line can follow the answer.
    flushProgressLines(ctx);
    // The record's position is the searched one until the claim lets a
    // "position" command in. Only the search writes its line, and it is
    // this thread or has ended, so the line read here is the one claimed.
    const Chg searched = readChg(ctx);
    const bool lineEmpty = !searched.lastBest || searched.lastBest->infoPv.empty();
    const Fallback fallback = lineEmpty ? fallbackAnswer(searched, ctx) : Fallback{};
    const std::optional<Claim> claim = claimAnswer(search, ctx);
    if (!claim) return;
    std::vector<std::string> lines = claimedAnswerLines(*claim, fallback);
    if (!failure.empty()) lines.insert(lines.begin(), "info string " + failure);
    queueAnswer(lines, ctx);
}

void storeBestLine(const Info& line, Ctx& ctx) {
    modifyChg(
        [&](const Chg& c) {
            Chg n = c;
            n.lastBest = line;
            return n;
        },
        ctx);
}

void searchFailed(uint64_t search, const std::string& what, Ctx& ctx) {
    const std::string text = failurePrefix + what;
    answerBestMove(search, ctx, text);
    logInCtx("Error", text, ctx);
    try {
        collectError(text);
    } catch (const std::exception& e) {
        // Said where a user sees it: the search has answered all the same.
        printWarning(e.what());
        logInCtx("Error", e.what(), ctx);
    }
}

void searchThread(TimeTriple clock, int32_t lastDepth, GoLimits limits, uint64_t search,
                  const std::atomic<bool>* cancel, Ctx& ctx) {
    try {
        const int32_t firstDepth = readChgConfig(ctx).getIParamDef("firstDepth", 1);
        searchTheTree(firstDepth, lastDepth, clock, limits, search, cancel, ctx);
    } catch (const std::exception& e) {
        searchFailed(search, e.what(), ctx);
    } catch (...) {
        searchFailed(search, "unknown exception", ctx);
    }
}

void SearchControl::start(TimeTriple clock, int32_t lastDepth, const GoLimits& limits) {
    // The clock runs from here: on a busy machine the last search's thread,
    // which has answered and has only its end left, may not have been
    // scheduled yet, and that wait is part of this move.
    const int64_t t0 = engineClockMs();
    if (last_ && last_->thread.joinable()) last_->thread.join();
    logInCtx("Info",
             "Start at " + std::to_string(t0) + " to search: " + std::to_string(clock.time) + " / " +
                 std::to_string(clock.inc) + " / " + std::to_string(clock.movesToGo) + " - maximal " +
                 std::to_string(lastDepth) + " plys",
             ctx_);
    auto handle = std::make_shared<SearchHandle>();
    const uint64_t search = ++count_;
    // The record names the thread before it runs, so that its end always
    // finds its own registration to clear.
    modifyChg(
        [&](const Chg& c) {
            Chg n = c;
            n.working = true;
            n.curState = newGenState(c.curState);
            n.srchStart = t0;
            n.lastBest = std::nullopt;
            n.shownPv.clear();
            n.emptyPvShown = false;
            n.compThread = handle;
            n.answerOwed = search;
            n.answerHeld = false;
            return n;
        },
        ctx_);
    last_ = handle;
    handle->thread = std::thread(searchThread, clock, lastDepth, limits, search, &handle->stop, std::ref(ctx_));
}

void SearchControl::stop() {
    const Chg seen = readChg(ctx_);
    modifyChg(
        [](const Chg& c) {
            Chg n = c;
            n.working = false;
            n.compThread = nullptr;
            return n;
        },
        ctx_);
    if (!seen.compThread) return;
    // A grace period of at most 100 ms, over as soon as the search has
    // answered: a search that finishes a depth meanwhile sees that it no
    // longer works and answers with that depth's line itself. A search that
    // is over and holds its answer gets none.
    if (!seen.answerHeld)
        ctx_.chgCell.waitFor([&](const Chg& c) { return c.answerOwed != seen.answerOwed || c.answerHeld; },
                             std::chrono::milliseconds(100));
    seen.compThread->requestStop();
    if (seen.compThread->thread.joinable()) seen.compThread->thread.join();
    // The search normally answers itself when it sees that it no longer
    // works; this answers only when it did not.
    answerBestMove(seen.answerOwed, ctx_);
}

void SearchControl::cancelAndJoin() {
    if (!last_) return;
    last_->requestStop();
    if (last_->thread.joinable()) last_->thread.join();
    // A search that holds its answer has ended without it.
    if (const uint64_t owed = readChg(ctx_).answerOwed) answerBestMove(owed, ctx_);
}

}  // namespace zandrel
