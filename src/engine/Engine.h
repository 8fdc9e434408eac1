// The engine program's main body: the threads that print, log and render
// progress, the reader loop and the dispatch of each command to its handler.
#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "engine/EngineContext.h"
#include "engine/OutputLog.h"
#include "engine/SearchControl.h"
#include "Uci/UCI.h"

namespace zandrel {

// Writing to a GUI that has gone away must fail as an error, not end the
// process.
void ignoreBrokenPipe();

// The context of a run, or none after the reason was printed on standard
// error (a parameter file that cannot be read, no memory for the table).
std::optional<EngineContext> createEngineContext(std::span<const std::string> args, const ParamTable& table);

// The logger, writer and info threads of a run. The constructor starts the
// logger on the log file "zandrel-0.63<seconds>.log" (a run without a log
// where it cannot be opened or written: loggerLoop) and logs the initial
// parameters; finish closes the queues in the order the threads feed one
// another and joins them, so that every line queued before it is written.
class EngineThreads {
public:
    EngineThreads(Ctx& ctx, const ParamTable& table, std::FILE* out = stdout);
    ~EngineThreads() { finish(); }
    EngineThreads(const EngineThreads&) = delete;
    EngineThreads& operator=(const EngineThreads&) = delete;

    void finish();

private:
    Ctx& ctx_;
    GuiOutput gui_;  // printed by the writer thread and by an answering search
    std::thread logger_, writer_, info_;
};

// The handler of a parsed command; true when the reader loop is to end.
// Handlers that block the reader while they run: "stop" (until the search
// has answered, at most 100 ms, then until its thread has ended) and the
// first "isready" (until the attack tables are built).
bool interpretCmd(const uci::UciCommand& command, Ctx& ctx, SearchControl& searches);

// The "go" handler: refused while a search runs (also one that holds its
// answer for "stop") or when asked to ponder; otherwise starts a search with
// the clock of the side to move, the depth limit (the first "depth", else
// "maxDepth") and the limits "movetime", "nodes" and "infinite".
void doGo(const std::vector<uci::GoOption>& options, Ctx& ctx, SearchControl& searches);

// Reads and handles one command per line until "quit" or the end of input.
// A line that does not parse is logged; a handler's error is logged and the
// loop goes on. A running search is ended before it returns.
void readerLoop(std::istream& in, Ctx& ctx);

}  // namespace zandrel
