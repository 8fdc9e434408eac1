// What the engine's threads share: the engine clock, log lines, the progress
// messages for the GUI, and the engine context with its lock-guarded change
// record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "Config/ConfigClass.h"
#include "Struct/Queue.h"
#include "Struct/Status.h"
#include "Struct/Struct.h"

namespace zandrel {

// ---------------------------------------------------------------------------
// Engine clock: signed 64-bit milliseconds from 1365100000 s after the Unix
// epoch. Every clock reading, start time and time limit has this width.

inline constexpr int64_t engineClockEpochSeconds = 1365100000;

// A wall-clock time: whole seconds since the Unix epoch and the sub-second
// part in picoseconds (0 <= picoseconds < 10^12).
struct WallTime {
    int64_t seconds = 0;
    int64_t picoseconds = 0;
    friend bool operator==(const WallTime&, const WallTime&) = default;
};

// The engine clock at a wall-clock time; the sub-second part is truncated to
// whole milliseconds.
constexpr int64_t engineClockAt(WallTime t) {
    return (t.seconds - engineClockEpochSeconds) * 1000 + t.picoseconds / 1000000000;
}

// The wall clock now. It is read from the system once and then advanced by a
// steady clock, so that readings never go back when the system time is set.
WallTime wallClockNow();

// The engine clock now.
int64_t engineClockMs();

using ClockFn = int64_t (*)();

// ---------------------------------------------------------------------------
// Progress messages towards the GUI

struct Info {
    int32_t infoDepth = 0;
    int64_t infoTime = 0;  // ms since the running search started
    int64_t infoNodes = 0;
    std::vector<Move> infoPv;
    int32_t infoScore = 0;
    friend bool operator==(const Info&, const Info&) = default;
};

// A line and its score: the form in which the best line so far is kept.
struct InfoB {
    std::vector<Move> infoPv;
    int32_t infoScore = 0;
    friend bool operator==(const InfoB&, const InfoB&) = default;
};

// The depth of a new iteration.
struct InfoD {
    int32_t infoDepth = 0;
    friend bool operator==(const InfoD&, const InfoD&) = default;
};

// The root move being searched and its number in the search's order.
struct InfoCM {
    Move infoMove = 0;
    int32_t infoCurMove = 0;
    friend bool operator==(const InfoCM&, const InfoCM&) = default;
};

// Free text.
struct InfoS {
    std::string infoString;
    friend bool operator==(const InfoS&, const InfoS&) = default;
};

// The alternatives in ordinal order: Info 0, InfoB 1, InfoD 2, InfoCM 3, InfoS 4.
using InfoToGui = std::variant<Info, InfoB, InfoD, InfoCM, InfoS>;

// Field readers over every alternative that has the field; on any other they
// stop with "No match in record selector <field>". They return copies, so
// reading from a temporary record is safe.
int32_t infoDepth(const InfoToGui& m);
int64_t infoTime(const InfoToGui& m);
int64_t infoNodes(const InfoToGui& m);
std::vector<Move> infoPv(const InfoToGui& m);
int32_t infoScore(const InfoToGui& m);
Move infoMove(const InfoToGui& m);
int32_t infoCurMove(const InfoToGui& m);
std::string infoString(const InfoToGui& m);

// ---------------------------------------------------------------------------
// Log lines

using LogQueue = Queue<std::string>;

// With a queue: appends "<clock> [<category>]: <text>", the clock read now.
// Without one: does nothing, and does not read the clock.
void ctxLog(LogQueue* queue, std::string_view category, std::string_view text, ClockFn clock = engineClockMs);

// ---------------------------------------------------------------------------
// The running search

// Handle of a search thread. The search is stopped cooperatively: it polls
// the flag. Held by shared pointer, so that copies of the change record share
// it; when the last holder drops it, a thread still attached is asked to stop
// and joined (or detached, when that happens on the search thread itself).
struct SearchHandle {
    SearchHandle() = default;
    SearchHandle(const SearchHandle&) = delete;
    SearchHandle& operator=(const SearchHandle&) = delete;
    ~SearchHandle();

    void requestStop() { stop.store(true); }
    bool stopRequested() const { return stop.load(); }

    std::atomic<bool> stop{false};
    std::thread thread;
};

// ---------------------------------------------------------------------------
// Change record and engine context

// The changeable part of the engine's state. An immutable value: changes are
// made on a copy and put into the context's cell with modifyChg.
struct Chg {
    GConfig config;
    bool working = false;                      // a search is running
    std::shared_ptr<SearchHandle> compThread;  // the running search, or none
    MyState curState;                          // the state the next search starts from
    std::optional<Info> lastBest;              // the line of the newest depth, with its measures
    int64_t srchStart = 0;                     // engine clock at the search's start
    Color toMove = White;
    // The square on which the side to move may capture en passant, by the
    // game's last move or the FEN; the positions themselves carry no such
    // right, so the search never plays it.
    std::optional<Square> enPassant{};
    // The number of the search that still owes its final answer, 0 for none.
    // Whoever answers claims it under the lock first, so each search is
    // answered once, whichever of its end, its failure guard or "stop" comes
    // first.
    uint64_t answerOwed = 0;
    // The search that owes its answer is over and holds it for "stop" (a
    // search under "go infinite" that ended by itself).
    bool answerHeld = false;
    // The line of the last "info ... pv" line the GUI was sent in this search
    // (empty before the first): an answer from another line repeats that
    // line's info line first, so that the GUI shows what is played.
    std::vector<Move> shownPv{};
    // The empty-pv line of a position without a legal move went out as the
    // search began: the answer does not send it again.
    bool emptyPvShown = false;
};

using TextQueue = Queue<std::string>;
using InfoQueue = Queue<InfoToGui>;

// Everything the engine's threads share. Made once at start-up; apart from
// the queues' contents and the record in the cell nothing in it changes.
// It owns its queues and cell, so it is shared by reference, never copied.
struct Ctx {
    Ctx(std::unique_ptr<LogQueue> logQueue, WallTime startTime, int32_t logLevel, std::string idText, Chg chg)
        : logQueue(std::move(logQueue)),
          startTime(startTime),
          logLevel(logLevel),
          idText(std::move(idText)),
          chgCell(std::move(chg)) {}
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;

    const std::unique_ptr<LogQueue> logQueue;  // none: log operations do nothing
    TextQueue outQueue;                        // lines for standard output
    InfoQueue infoQueue;                       // progress messages for the GUI
    const WallTime startTime;                  // when the context was made
    const int32_t logLevel;
    const std::string idText;  // appended to the "id name" reply
    LockedCell<Chg> chgCell;
    // Set by the engine's threads before any search runs: prints what the
    // output queue holds on the calling thread, in order after the line the
    // writer thread may be printing, so that an answer need not wait for that
    // thread to be scheduled. Empty where no writer runs.
    std::function<void()> printOutputNow;
};

// The record in the cell now (waits while an update holds it).
inline Chg readChg(const Ctx& ctx) { return ctx.chgCell.read(); }

// Replaces the record by update(record) with the lock held. A throwing update
// leaves the record as it was and its exception reaches the caller. The
// update must do no input or output and must not touch the cell.
template <typename F>
void modifyChg(F&& update, Ctx& ctx) {
    ctx.chgCell.modify(std::forward<F>(update));
}

GConfig readChgConfig(const Ctx& ctx);

// The integer configuration value for key, or def when there is none.
int32_t ctxIParam(const std::string& key, int32_t def, const Ctx& ctx);

// Reporting operations: each appends at most one item to one queue and never
// waits on a queue.
void logInCtx(std::string_view category, std::string_view text, Ctx& ctx, ClockFn clock = engineClockMs);
void informDepth(int32_t depth, Ctx& ctx);
void informCurMove(Move move, int32_t number, Ctx& ctx);
void informString(std::string text, Ctx& ctx);
// The Info message of a best line, its time the time since the running
// search started (srchStart of the change record).
Info bestLineInfo(int32_t score, int32_t depth, int64_t nodes, std::vector<Move> pv, const Ctx& ctx,
                  ClockFn clock = engineClockMs);
// Sends that message.
void informBest(int32_t score, int32_t depth, int64_t nodes, std::vector<Move> pv, Ctx& ctx,
                ClockFn clock = engineClockMs);

}  // namespace zandrel
