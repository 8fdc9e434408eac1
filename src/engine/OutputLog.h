// The engine's output: the writer thread that prints the lines for the GUI,
// the logger thread that writes the log file, and the error-collection file.
//
// Both threads read their queue until it is closed and drained, so an engine
// that ends in order loses no line. When a stream fails (the GUI closed the
// pipe, the disk is full) the thread goes on taking lines and drops them, so
// that the queue does not grow without bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "Struct/Context.h"

namespace zandrel {

inline constexpr std::string_view collectedErrorsFile = "Zandrel_collected_errors.txt";

// "zandrel-0.63" directly followed by the seconds and ".log".
std::string logFileName(int64_t seconds);

// Prints lines on a stream, each with its line end and flushed; written(line)
// follows each good write. After the first failed write, reported once with
// failed(reason), it drops every further line.
class LinePrinter {
public:
    LinePrinter(std::FILE* stream, std::function<void(const std::string&)> written,
                std::function<void(const std::string&)> failed);
    void operator()(const std::string& line);

private:
    std::FILE* stream_;
    std::function<void(const std::string&)> written_, failed_;
    bool broken_ = false;
};

// Until queue is closed and empty: takes each line and prints it. A line is
// printed under the queue's handling lock, so another thread may print what
// is left with queue.takeAll(printer) and no line goes out of order.
void printLines(Queue<std::string>& queue, LinePrinter& printer);

// The printer of the lines for the GUI: logs each printed line under
// "Output"; a failure is said on standard error and logged under "Error".
LinePrinter guiPrinter(LogQueue* log, std::FILE* stream);

// The engine's channel to the GUI: the output queue and the one printer of
// its lines. The printer is used only under the queue's handling lock: by
// the writer thread (run, through takeOne) and by a thread that must not
// wait for the writer to be scheduled (printNow, through takeAll). So the
// lines leave in queue order, none twice, whichever thread prints them.
class GuiOutput {
public:
    GuiOutput(TextQueue& queue, LogQueue* log, std::FILE* stream) : queue_(queue), printer_(guiPrinter(log, stream)) {}
    GuiOutput(const GuiOutput&) = delete;
    GuiOutput& operator=(const GuiOutput&) = delete;

    // The writer thread's body: until the queue is closed and empty.
    void run() { printLines(queue_, printer_); }
    // Prints what the queue holds now on the calling thread, after the line
    // the writer thread may be printing.
    void printNow() { queue_.takeAll(printer_); }

private:
    TextQueue& queue_;
    LinePrinter printer_;
};

// Until out is closed and empty: prints each line for the GUI with a printer
// of its own.
void writerLoop(TextQueue& out, LogQueue* log, std::FILE* stream);

// Says text to the user, beside the GUI's channel: "Zandrel: warning: ",
// the text and a line end in one write on stream.
void printWarning(std::string_view text, std::FILE* stream = stderr);

// The log file opened for appending; throws std::runtime_error naming the
// file (with its folder, where the working directory can be read) and the
// system's reason when it cannot be opened.
std::FILE* openLogFile(const std::string& name);

// The logger thread's body. Opens the log file name for appending, then
// until log is closed and empty writes each line and a line end to it and
// flushes it; closes it at the end. A log is no reason to stop playing: a
// file that cannot be opened or written (a full disk) is said once with
// printWarning on warnings, naming the file and the reason, and the lines
// are then taken and dropped.
void loggerLoop(LogQueue& log, const std::string& name, std::FILE* warnings = stderr);

// One entry of the error-collection file: the seconds, a blank, the name and
// version, ": " and the message.
std::string collectedErrorLine(int64_t seconds, std::string_view message);

// Appends one entry, stamped with the wall clock, to the file at path;
// throws std::runtime_error when it cannot be written.
void collectError(std::string_view message, const std::string& path = std::string(collectedErrorsFile));

}  // namespace zandrel
