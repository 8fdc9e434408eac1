/*
 * Carries text lines from the queues to their streams, and writes single entries to an error file.
 * LinePrinter does the writing for both the GUI and the log, and its callbacks make the
 * difference: the GUI printer logs what it has written, the log printer does not. A printed line
 * thus enters the log queue after it has left the output queue, so the log has to be drained last.
 * A failed stream silences its printer for good while the queue goes on being emptied.
 */
#include "engine/OutputLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/Replies.h"

namespace zandrel {

namespace {

constexpr std::string_view warningPrefix = "Zandrel: warning: ";

// One line and its end in one call, so that no other writer of the stream
// can come between them.
bool putLine(std::FILE* stream, std::string line) {
    line += '\n';
    // The flush matters twice: a pipe is normally buffered in blocks, so the GUI would otherwise
    // wait for its line, and a full disk may show up at the flush and not at fputs.
    return std::fputs(line.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

// A failure may leave errno at 0, for which strerror would give a text that reads like success.
std::string systemReason(int err) { return err ? std::strerror(err) : "unknown error"; }

// The name with its folder, where the working directory can be read: the
// user may not know where a GUI started the engine.
std::string shownPath(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path where = std::filesystem::absolute(name, ec);
    return ec ? name : where.string();
}

}  // namespace

std::string logFileName(int64_t seconds) { return std::string(logNamePrefix) + std::to_string(seconds) + ".log"; }

LinePrinter::LinePrinter(std::FILE* stream, std::function<void(const std::string&)> written,
                         std::function<void(const std::string&)> failed)
    : stream_(stream), written_(std::move(written)), failed_(std::move(failed)) {}

void LinePrinter::operator()(const std::string& line) {
    if (broken_) return;
    // Cleared so that a code left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    if (putLine(stream_, line)) {
        written_(line);
    } else {
        // Set before the callback runs, so the printer stays silent even if the callback throws.
        broken_ = true;
        failed_(systemReason(errno));
    }
}

void printLines(Queue<std::string>& queue, LinePrinter& printer) {
    while (queue.takeOne(printer)) {
    }
}

// The callbacks keep the plain log pointer, so the log queue must outlive the printer.
LinePrinter guiPrinter(LogQueue* log, std::FILE* stream) {
    return LinePrinter(
        stream, [log](const std::string& line) { ctxLog(log, "Output", line); },
        [log](const std::string& why) {
            const std::string reason = "writer: standard output failed: " + why;
            std::fprintf(stderr, "%s\n", reason.c_str());
            ctxLog(log, "Error", reason);
        });
}

void writerLoop(TextQueue& out, LogQueue* log, std::FILE* stream) { GuiOutput(out, log, stream).run(); }

void printWarning(std::string_view text, std::FILE* stream) {
    putLine(stream, std::string(warningPrefix) + std::string(text));
}

std::FILE* openLogFile(const std::string& name) {
    errno = 0;
    std::FILE* f = std::fopen(name.c_str(), "a");
    if (!f) {
        // Saved at once, because shownPath asks the file system for the folder and may change
        // errno.
        const int err = errno;
        throw std::runtime_error("cannot open the log file " + shownPath(name) + ": " + systemReason(err));
    }
    return f;
}

void loggerLoop(LogQueue& log, const std::string& name, std::FILE* warnings) {
    // Shared by the two failures, opening and writing. Either can occur at most once in a run: a
    // failed open returns early, and LinePrinter reports its first bad write alone.
    const auto withoutLog = [warnings](const std::string& why) {
        printWarning(why + "; playing without a log", warnings);
    };
    std::FILE* file = nullptr;
    try {
        file = openLogFile(name);
    } catch (const std::exception& e) {
        withoutLog(e.what());
    }
    if (!file) {
        while (log.takeOne([](const std::string&) {})) {
        }
        return;
    }
    // The callback for a good write does nothing: logging each written log line would put a new
    // line into the very queue being emptied.
    LinePrinter printer(
        file, [](const std::string&) {},
        [&](const std::string& why) { withoutLog("cannot write the log file " + shownPath(name) + ": " + why); });
    printLines(log, printer);
    std::fclose(file);
}

std::string collectedErrorLine(int64_t seconds, std::string_view message) {
    std::string line = std::to_string(seconds);
    line += ' ';
    line += idNameText;
    line += ": ";
    line += message;
    return line;
}

void collectError(std::string_view message, const std::string& path) {
    const std::string line = collectedErrorLine(wallClockNow().seconds, message) + "\n";
    errno = 0;
    // The pointer closes the file on each way out, the throw included. It drops fclose's result,
    // which is why the flush below is tested by itself.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "a"), std::fclose);
    if (!f || std::fputs(line.c_str(), f.get()) < 0 || std::fflush(f.get()) != 0)
        throw std::runtime_error("cannot write " + path + ": " + systemReason(errno));
}

}  // namespace zandrel
