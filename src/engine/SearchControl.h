// Running a search for "go": the search thread with its iterative deepening
// and time control between depths, the best line kept for "stop", and the
// one final answer of each search.
//
// A search ends in one of three ways: by itself (last depth, time rules), by
// its failure guard, or by "stop". Each writes the progress lines still
// queued, then claims the search's final answer under the change record's
// lock before it writes anything, so exactly one of them answers and no
// progress line follows the answer. Under "go infinite" a search that ends
// by itself holds its answer until "stop" or "quit", which answer it at
// once. "stop" sets the search's cancel flag,
// which the search reads at its clock checks at every depth, and waits for
// the thread to end. A depth cut short answers with the best root move it
// searched to the end; a first depth cut before any has a legal move of the
// position (the fallback) to answer with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/TimeBudget.h"
#include "Struct/Context.h"

namespace zandrel {

// "bestmove " and the move, or the null move "bestmove 0000" for none.
std::string bestMoveText(std::optional<Move> m);

// What the answer says of the position in change record c when the search
// has no line of its own: a legal move, en passant included, with the
// position's static value for the side to move; without one, the score of
// the game's end (gameEndScore); where the position cannot be read, no move
// and 0.
struct Fallback {
    std::optional<Move> move;
    int32_t score = 0;
};
Fallback fallbackAnswer(const Chg& c, Ctx& ctx);

// The final answer for a search's line pv: "bestmove " and its first move.
// An empty line (the search lists no en passant) is answered with the
// fallback move when there is one, else with the empty-pv info line (its
// score the fallback's) and "bestmove 0000".
std::vector<std::string> answerLines(const std::vector<Move>& pv, const Fallback& fallback);

// What the claim of an answer takes from the record: the stored best line,
// the line of the last info line with a pv that the GUI was sent, and
// whether it was sent the empty-pv line.
struct Claim {
    std::optional<Info> best;
    std::vector<Move> shownPv;
    bool emptyPvShown = false;
};

// Claims the final answer of search `search`: something for the first caller
// only. The claim marks the engine idle (working false, no search thread, no
// best line, no line shown).
std::optional<Claim> claimAnswer(uint64_t search, Ctx& ctx);

// The answer from a claim: "bestmove" with the stored line's first move,
// preceded by that line's info line when the last pv line the GUI was sent
// is another. Without a stored line with a move, "bestmove" with the fallback
// move, preceded by an info line with the fallback's score whose pv is that
// move (with the depth, time and nodes of the stored line, when there is
// one); without a fallback move, the empty-pv info line (unless the GUI was
// sent it) and "bestmove 0000".
std::vector<std::string> claimedAnswerLines(const Claim& claim, const Fallback& fallback);

// Puts the lines of the progress messages sent so far into the output queue
// (not waiting for the info thread), then claims the answer and, when that
// succeeds, queues the answer from the stored line: after the info line
// "info string " + failure when a failure is given.
void answerBestMove(uint64_t search, Ctx& ctx, const std::string& failure = {});

// Records the best-line message of a finished (or cut) depth for the answer.
void storeBestLine(const Info& line, Ctx& ctx);

// The search thread's guard for an error: answers as answerBestMove does, the
// GUI told of the failure in an info line, logs at "Error" and appends to the
// error-collection file; where that cannot be written, says so on standard
// error and goes on.
void searchFailed(uint64_t search, const std::string& what, Ctx& ctx);

// The body of the search thread: iterative deepening from "firstDepth" to
// lastDepth under the time rules and the limits, answered at its end (or,
// under "go infinite", holding its answer for "stop"); errors reach
// searchFailed. A position without a move that the search lists (mate,
// stalemate, or en passant as its only move) has no depth searched: its
// scored line goes out at once (the fallback move's line at depth 0, stored
// as the search's line, or the empty-pv line), then the search ends.
void searchThread(TimeTriple clock, int32_t lastDepth, GoLimits limits, uint64_t search,
                  const std::atomic<bool>* cancel, Ctx& ctx);

// The searches of one engine run, started and stopped by the main thread.
class SearchControl {
public:
    explicit SearchControl(Ctx& ctx) : ctx_(ctx) {}
    ~SearchControl() { cancelAndJoin(); }
    SearchControl(const SearchControl&) = delete;
    SearchControl& operator=(const SearchControl&) = delete;

    // Marks the engine busy, prepares the state for a new search (table
    // generation, node count), clears the best line of an earlier search,
    // records the start time and starts the search thread. The caller has
    // checked that no search runs.
    void start(TimeTriple clock, int32_t lastDepth, const GoLimits& limits = {});

    // "stop": marks the engine idle; with a search running, waits until it
    // has answered or holds its answer, for at most 100 ms (not at all for a
    // search that holds it), cancels it, waits for its thread to end and
    // answers from the stored best line (or the fallback move) unless the
    // search answered itself meanwhile.
    void stop();

    // Cancels a running search and waits for its thread (the end of the
    // program). A search cut this way still answers, as after "stop": with
    // the depth it was cut in as far as that got, else its last depth; so
    // does one that holds its answer.
    void cancelAndJoin();

private:
    Ctx& ctx_;
    std::shared_ptr<SearchHandle> last_;  // the latest search thread, joined before the next starts
    uint64_t count_ = 0;
};

}  // namespace zandrel
