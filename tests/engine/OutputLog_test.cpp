#include "engine/OutputLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zandrel;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> drain(LogQueue& q) {
    std::vector<std::string> lines;
    while (auto line = q.tryPop()) lines.push_back(*line);
    return lines;
}

// The text of a log line after its clock.
std::string afterClock(const std::string& line) { return line.substr(line.find(' ') + 1); }

fs::path tempPath(const char* name) { return fs::temp_directory_path() / (name + std::to_string(::getpid())); }

}  // namespace

TEST(OutputLog, WriterPrintsEachLineThenLogsIt) {
    const fs::path path = tempPath("zandrel-writer-");
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    TextQueue out;
    LogQueue log;
    out.push("readyok");
    out.push("");  // an empty line is a bare line end
    out.close();
    writerLoop(out, &log, f);
    std::fclose(f);
    EXPECT_EQ(readFile(path), "readyok\n\n");
    const auto lines = drain(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(afterClock(lines[0]), "[Output]: readyok");
    EXPECT_EQ(afterClock(lines[1]), "[Output]: ");
    fs::remove(path);
}

TEST(OutputLog, WriterOnAFailedStreamDropsLinesAndEnds) {
    std::FILE* f = std::fopen("/dev/null", "r");  // every write fails
    ASSERT_NE(f, nullptr);
    TextQueue out;
    LogQueue log;
    for (int i = 0; i < 100; ++i) out.push("line");
    out.close();
    writerLoop(out, &log, f);
    std::fclose(f);
    EXPECT_FALSE(out.tryPop().has_value());
    const auto lines = drain(log);
    ASSERT_EQ(lines.size(), 1u);  // one report, no "Output" lines
    EXPECT_NE(lines[0].find("[Error]: writer: standard output failed"), std::string::npos);
}

TEST(OutputLog, LoggerAppendsAndFlushes) {
    const fs::path path = tempPath("zandrel-logger-");
    std::ofstream(path) << "earlier run\n";
    LogQueue log;
    ctxLog(&log, "Info", "Logger started", [] { return int64_t{42}; });
    log.push("second");
    log.close();
    loggerLoop(log, openLogFile(path), stdout);
    EXPECT_EQ(readFile(path), "earlier run\n42 [Info]: Logger started\nsecond\n");
    fs::remove(path);
    EXPECT_THROW(openLogFile("/nonexistent-dir/x.log"), std::runtime_error);
}

TEST(OutputLog, LoggerFailureIsReportedOnce) {
    const fs::path path = tempPath("zandrel-fatal-");
    std::FILE* fatal = std::fopen(path.c_str(), "w");
    ASSERT_NE(fatal, nullptr);
    LogQueue log;
    for (int i = 0; i < 10; ++i) log.push("line");
    log.close();
    loggerLoop(log, std::fopen("/dev/null", "r"), fatal);  // every write fails
    std::fclose(fatal);
    const std::string text = readFile(path);
    EXPECT_TRUE(text.starts_with("Fatal: logger exception: ")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    fs::remove(path);
}

TEST(OutputLog, CollectErrorAppendsOneLinePerCall) {
    const fs::path path = tempPath("zandrel-errors-");
    collectError("first", path);
    collectError("second", path);
    const std::string text = readFile(path);
    const size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(text.substr(0, nl).ends_with(" id name Zandrel 0.63: first")) << text;
    EXPECT_TRUE(text.substr(nl + 1).ends_with(" id name Zandrel 0.63: second\n")) << text;
    fs::remove(path);
    EXPECT_THROW(collectError("x", "/nonexistent-dir/errors.txt"), std::runtime_error);
}
