/*
 * Connects a UCI engine's parts: it builds the context, starts the logger, writer and info
 * threads, and reads commands on the calling thread. Each input line is parsed, then dispatched by
 * interpretCmd to a handler that queues answers, changes the context or drives the SearchControl
 * owned by readerLoop. The threads form a chain through queues in the Ctx, with info messages
 * becoming output lines and printed output lines becoming log entries. The Ctx must therefore
 * outlive EngineThreads, and readerLoop must have returned, with its search joined, before finish
 * closes the queues.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <span>

#include "Config/Config.h"
#include "engine/InfoLines.h"
#include "engine/OutputLog.h"
#include "engine/PositionCommand.h"
#include "engine/Replies.h"
#include "Moves/Moves.h"

namespace zandrel {

namespace {

// Merges the call operators of several lambdas into one object, so that std::visit picks the
// handler by the command's type. interpretCmd gives it no catch-all, so a new command type without
// a handler fails to compile instead of being ignored at run time.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

void logNotImplemented(std::string_view what, Ctx& ctx) {
    logInCtx("Impl", std::string(notImplementedText) + std::string(what), ctx);
}

// An input line and what could not be read in it.
void logParseErrors(const std::string& line, std::span<const uci::ParseError> errors, Ctx& ctx) {
    // The whole line goes first, so that the "Left" entries below it can be read against it.
    logInCtx("Input", line, ctx);
    for (const uci::ParseError& e : errors) logInCtx("Parse", "Left " + uci::showParseError(e), ctx);
}

}  // namespace

// With the signal ignored, a write to a closed pipe fails with an error code, which LinePrinter
// reports once before it goes silent. The setting holds for the whole process.
void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

std::optional<EngineContext> createEngineContext(std::span<const std::string> args, const ParamTable& table) {
    // A missing file gives just a warning, because chooseEvalParams then falls back to the
    // defaults. A file that exists but cannot be read or parsed throws from initContext instead
    // and ends in nullopt.
    if (std::optional<std::string> why = missingParamFile(args))
        printWarning(*why + "; playing with the built-in parameters");
    try {
        EngineContext engine = initContext(defaultGConfig(), args, table);
        for (const std::string& warning : engine.paramWarnings) printWarning(warning);
        return engine;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Zandrel: %s\n", e.what());
        return std::nullopt;
    }
}

// gui_ is built in the initialiser list, before the writer thread that uses it can start. The
// lambdas capture this, so the object must stay where it is; the deleted copy operations see to
// that.
EngineThreads::EngineThreads(Ctx& ctx, const ParamTable& table, std::FILE* out)
    : ctx_(ctx), gui_(ctx.outQueue, ctx.logQueue.get(), out) {
    logger_ = std::thread(loggerLoop, std::ref(*ctx.logQueue), logFileName(wallClockNow().seconds), stderr);
    logInCtx("Info", "Logger started", ctx);
    writer_ = std::thread([this] { gui_.run(); });
    // Set before the info thread starts. It lets a thread with an urgent line print the queue
    // itself instead of waiting for the writer.
    ctx.printOutputNow = [this] { gui_.printNow(); };
    info_ = std::thread(infoLoop, std::ref(ctx));
    logInitialParams(table, ctx);
}

// The joinable tests skip threads already joined, as when the destructor follows an explicit call.
void EngineThreads::finish() {
    // The hook captures this and must not outlive it. No search may still be running here, since
    // it could be calling the hook.
    ctx_.printOutputNow = nullptr;
    // Info lines feed the output, output lines feed the log.
    ctx_.infoQueue.close();
    // Each thread is joined before the next queue is closed. The writer ends once its queue is
    // closed and empty, so a line the info thread added after that would have no reader.
    if (info_.joinable()) info_.join();
    ctx_.outQueue.close();
    if (writer_.joinable()) writer_.join();
    ctx_.logQueue->close();
    if (logger_.joinable()) logger_.join();
}

void doGo(const std::vector<uci::GoOption>& options, Ctx& ctx, SearchControl& searches) {
    logInCtx("Info", "Go: " + uci::showGoOptions(options), ctx);
    // One reading of the record serves the whole handler, so the busy test, the side to move and
    // the configuration belong to the same moment.
    const Chg chg = readChg(ctx);
    if (chg.working) {
        logInCtx("Warn", "GUI sent Go while I'm working...", ctx);
        return;
    }
    // Ponder anywhere in the list drops the whole command, whatever clock times or limits came
    // with it.
    if (std::ranges::find(options, uci::GoOption{uci::Ponder{}}) != options.end()) {
        logInCtx("Info", "Just ponder: ignored", ctx);
        return;
    }
    const TimeTriple clock = goTimeTriple(chg.toMove, options);
    // "go depth 6" gives 6; a "go" without a depth gives the configured "maxDepth", or 20 when
    // that is not set.
    const int32_t lastDepth =
        uci::findNumber<uci::Depth>(options).value_or(chg.config.getIParamDef("maxDepth", 20));
    searches.start(clock, lastDepth, goLimits(options));
}

bool interpretCmd(const uci::UciCommand& command, Ctx& ctx, SearchControl& searches) {
    return std::visit(Overloaded{
                          [&](const uci::Uci&) {
                              for (std::string& line : uciReplyLines(ctx.idText)) answerLine(std::move(line), ctx);
                              return false;
                          },
                          [&](const uci::Debug&) {
                              logNotImplemented("ignored", ctx);
                              return false;
                          },
                          [&](const uci::IsReady&) {
                              static_cast<void>(magicTablesForced());  // the tables are built before the answer
                              answerLine("readyok", ctx);
                              return false;
                          },
                          [&](const uci::SetOption&) {
                              logNotImplemented("ignored", ctx);
                              return false;
                          },
                          [&](const uci::UciNewGame&) {
                              logNotImplemented("doUciNewGame", ctx);
                              return false;
                          },
                          [&](const uci::Position& p) {
                              doPosition(p, ctx);
                              return false;
                          },
                          [&](const uci::Go& g) {
                              doGo(g.options, ctx, searches);
                              return false;
                          },
                          [&](const uci::Stop&) {
                              searches.stop();
                              return false;
                          },
                          [&](const uci::Ponderhit&) {
                              logNotImplemented("doPonderhit", ctx);
                              return false;
                          },
                          [&](const uci::Quit&) {
                              // No wait: the reader loop cancels a running search, which
                              // answers, and EngineThreads::finish then writes every line
                              // queued before the program ends.
                              logInCtx("Info", "Normal exit", ctx);
                              return true;
                          },
                      },
                      command);
}

void readerLoop(std::istream& in, Ctx& ctx) {
    SearchControl searches(ctx);
    std::string line;
    for (;;) {
        // The read stands outside the try block and its failure ends the loop. Treated like a
        // handler's error, end of input would be met again on each pass without end.
        if (!std::getline(in, line)) {
            logInCtx("Error", "Reader error: end of input", ctx);
            break;
        }
        try {
            const uci::UciParse parsed = uci::parseUciLine(line);
            // A line that failed to parse has one error, passed as a span of length one, so that
            // it shares the logging of a "go" line's skipped texts.
            if (const auto* error = std::get_if<uci::ParseError>(&parsed)) {
                logParseErrors(line, {error, 1}, ctx);
                continue;
            }
            // A "go" line's text that is no option was skipped; the options read stand.
            if (const auto* go = std::get_if<uci::Go>(&std::get<uci::UciCommand>(parsed)); go && !go->skipped.empty())
                logParseErrors(line, go->skipped, ctx);
            if (interpretCmd(std::get<uci::UciCommand>(parsed), ctx, searches)) break;
        } catch (const std::exception& e) {
            logInCtx("Error", std::string("Reader error: ") + e.what(), ctx);
        }
    }
    // Reached after "quit" and after end of input alike. The cancelled search still queues its
    // answer, so this has to come before the queues are closed.
    searches.cancelAndJoin();
}

}  // namespace zandrel
