/*
 * Turns a single reading of the system clock plus steady-clock progress into engine time, picks
 * fields out of the GUI message variant, and puts log lines and progress messages on a context's
 * queues. The field readers share one selector that stops the program when the message has no such
 * field. Times for best lines are measured from the start kept in the change record, which is read
 * through the locked cell.
 */
#include "Struct/Context.h"

#include <chrono>

namespace zandrel {

namespace {

// Two readings taken together, wall clock first since members are initialised in order; later
// times are the wall reading plus what the steady clock has gained since.
struct ClockAnchor {
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::now();
};

[[noreturn]] void noMatch(const char* field) { fatal(std::string("No match in record selector ") + field); }

// The alternative of m that has the field, or the selector failure.
template <typename Alt>
const Alt& select(const InfoToGui& m, const char* field) {
    // The reference points into m, so the readers copy the field out before m can go.
    if (const Alt* a = std::get_if<Alt>(&m)) return *a;
    noMatch(field);
}

}  // namespace

WallTime wallClockNow() {
    using namespace std::chrono;
    // Made on the first call, which thus fixes the anchor for the whole process; initialisation of
    // a local static is safe between threads.
    static const ClockAnchor anchor;
    const auto now = anchor.wall + duration_cast<system_clock::duration>(steady_clock::now() - anchor.steady);
    const auto sinceEpoch = duration_cast<nanoseconds>(now.time_since_epoch());
    // floor, unlike a plain cast, rounds down before the epoch too, so the remainder stays within
    // 0 and one second. A remainder of 250000000 ns becomes 250000000000 ps.
    const auto secs = floor<seconds>(sinceEpoch);
    return WallTime{secs.count(), (sinceEpoch - secs).count() * 1000};
}

int64_t engineClockMs() { return engineClockAt(wallClockNow()); }

int32_t infoDepth(const InfoToGui& m) {
    if (const auto* d = std::get_if<InfoD>(&m)) return d->infoDepth;
    return select<Info>(m, "infoDepth").infoDepth;
}

int64_t infoTime(const InfoToGui& m) { return select<Info>(m, "infoTime").infoTime; }

int64_t infoNodes(const InfoToGui& m) { return select<Info>(m, "infoNodes").infoNodes; }

std::vector<Move> infoPv(const InfoToGui& m) {
    if (const auto* b = std::get_if<InfoB>(&m)) return b->infoPv;
    return select<Info>(m, "infoPv").infoPv;
}

int32_t infoScore(const InfoToGui& m) {
    if (const auto* b = std::get_if<InfoB>(&m)) return b->infoScore;
    return select<Info>(m, "infoScore").infoScore;
}

Move infoMove(const InfoToGui& m) { return select<InfoCM>(m, "infoMove").infoMove; }

int32_t infoCurMove(const InfoToGui& m) { return select<InfoCM>(m, "infoCurMove").infoCurMove; }

std::string infoString(const InfoToGui& m) { return select<InfoS>(m, "infoString").infoString; }

void ctxLog(LogQueue* queue, std::string_view category, std::string_view text, ClockFn clock) {
    if (!queue) return;
    std::string line = std::to_string(clock());
    // The 5 covers " [" and "]: ".
    line.reserve(line.size() + category.size() + text.size() + 5);
    line += " [";
    line += category;
    line += "]: ";
    line += text;
    queue->push(std::move(line));
}

SearchHandle::~SearchHandle() {
    // The flag has to be set before the join, which would otherwise wait for a search that nobody
    // told to stop.
    requestStop();
    if (!thread.joinable()) return;
    // The search thread itself may drop the last reference as it ends; it
    // cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

GConfig readChgConfig(const Ctx& ctx) { return readChg(ctx).config; }

int32_t ctxIParam(const std::string& key, int32_t def, const Ctx& ctx) {
    return readChgConfig(ctx).getIParamDef(key, def);
}

void logInCtx(std::string_view category, std::string_view text, Ctx& ctx, ClockFn clock) {
    ctxLog(ctx.logQueue.get(), category, text, clock);
}

void informDepth(int32_t depth, Ctx& ctx) { ctx.infoQueue.push(InfoD{depth}); }

void informCurMove(Move move, int32_t number, Ctx& ctx) { ctx.infoQueue.push(InfoCM{move, number}); }

void informString(std::string text, Ctx& ctx) { ctx.infoQueue.push(InfoS{std::move(text)}); }

Info bestLineInfo(int32_t score, int32_t depth, int64_t nodes, std::vector<Move> pv, const Ctx& ctx, ClockFn clock) {
    // Read before the clock, so that with a clock that does not go back the start cannot lie after
    // now.
    const int64_t start = readChg(ctx).srchStart;
    const int64_t now = clock();
    return Info{depth, now - start, nodes, std::move(pv), score};
}

void informBest(int32_t score, int32_t depth, int64_t nodes, std::vector<Move> pv, Ctx& ctx, ClockFn clock) {
    ctx.infoQueue.push(bestLineInfo(score, depth, nodes, std::move(pv), ctx, clock));
}

}  // namespace zandrel
