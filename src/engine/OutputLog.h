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
#include <string>
#include <string_view>

#include "Struct/Context.h"

namespace zandrel {

inline constexpr std::string_view collectedErrorsFile = "Zandrel_collected_errors.txt";

// "zandrel-0.63" directly followed by the seconds and ".log".
std::string logFileName(int64_t seconds);

// Until out is closed and empty: prints each line and a line end on stream,
// flushes, then logs the line under "Output".
void writerLoop(TextQueue& out, LogQueue* log, std::FILE* stream);

// The log file opened for appending; throws std::runtime_error naming the
// file and the system's reason when it cannot be opened.
std::FILE* openLogFile(const std::string& name);

// Until log is closed and empty: writes each line and a line end to file and
// flushes it. A failure prints "Fatal: logger exception: " and the reason on
// fatalStream once. Closes the file at the end.
void loggerLoop(LogQueue& log, std::FILE* file, std::FILE* fatalStream);

// One entry of the error-collection file: the seconds, a blank, the name and
// version, ": " and the message.
std::string collectedErrorLine(int64_t seconds, std::string_view message);

// Appends one entry, stamped with the wall clock, to the file at path;
// throws std::runtime_error when it cannot be written.
void collectError(std::string_view message, const std::string& path = std::string(collectedErrorsFile));

}  // namespace zandrel
