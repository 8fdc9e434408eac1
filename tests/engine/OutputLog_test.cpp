/*
 * Runs the writer and logger loops on the test's own thread, with temporary files or failing
 * devices as their streams. Each of these tests fills a queue, closes it and only then calls the
 * loop, since nothing else could close it while the loop runs. The writer hands what it printed on
 * to the log queue, and the logger moves such a queue into a file. Error collection bypasses the
 * queues and is checked by reading its file back.
 */
#include "engine/OutputLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

using namespace zandrel;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> drain(LogQueue& q) {
    // tryPop does not wait, so this gives the full log only after the loop that fills it has
    // returned.
    std::vector<std::string> lines;
    while (auto line = q.tryPop()) lines.push_back(*line);
    return lines;
}

// The text of a log line after its clock.
std::string afterClock(const std::string& line) { return line.substr(line.find(' ') + 1); }

}  // namespace

TEST(OutputLog, WriterPrintsEachLineThenLogsIt) {
    const zandrel::testing::TempDir tmp;
    const fs::path path = tmp / "writer";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    TextQueue out;
    LogQueue log;
    out.push("readyok");
    out.push("");  // an empty line is a bare line end
    out.close();
    writerLoop(out, &log, f);
    // Closing flushes what stdio still buffers; the file is read back only after that.
    std::fclose(f);
    EXPECT_EQ(zandrel::testing::fileText(path), "readyok\n\n");
    const auto lines = drain(log);
    ASSERT_EQ(lines.size(), 2u);
    // The clock changes from run to run, so only the text behind the first blank is compared.
    EXPECT_EQ(afterClock(lines[0]), "[Output]: readyok");
    EXPECT_EQ(afterClock(lines[1]), "[Output]: ");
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
    // The lines were taken although none could be printed, so a dead output does not leave the
    // queue full.
    EXPECT_FALSE(out.tryPop().has_value());
    const auto lines = drain(log);
    ASSERT_EQ(lines.size(), 1u);  // one report, no "Output" lines
    EXPECT_NE(lines[0].find("[Error]: writer: standard output failed"), std::string::npos);
}

TEST(OutputLog, LoggerAppendsAndFlushes) {
    const zandrel::testing::TempDir tmp;
    const fs::path path = tmp / "logger";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the logger opens it. Its survival shows that the logger appends.
    std::ofstream(path) << "earlier run\n";
    LogQueue log;
    // A fixed clock makes the whole line predictable: 42, then the tag and the text. The line
    // pushed directly below gets neither clock nor tag.
    ctxLog(&log, "Info", "Logger started", [] { return int64_t{42}; });
    log.push("second");
    log.close();
    const fs::path warnings = tmp / "warnings";
    std::FILE* said = std::fopen(warnings.c_str(), "w");
    ASSERT_NE(said, nullptr);
    loggerLoop(log, path, said);
    std::fclose(said);
    EXPECT_EQ(zandrel::testing::fileText(path), "earlier run\n42 [Info]: Logger started\nsecond\n");
    EXPECT_EQ(zandrel::testing::fileText(warnings), "");
    // Called directly, openLogFile throws; loggerLoop, given a path it cannot open, warns and goes
    // on, as the next test shows.
    EXPECT_THROW(openLogFile("/nonexistent-dir/x.log"), std::runtime_error);
}

// A log that cannot be opened, or one whose writes fail, is said once on the
// warnings stream; every line is still taken, so that the queue drains.
TEST(OutputLog, LoggerFailureIsSaidOnceAndTheLinesAreTaken) {
    // The two paths fail at different steps: the first cannot be opened, while /dev/full opens and
    // then refuses the written data.
    const struct {
        const char* name;
        const char* warning;
    } cases[] = {
        {"/nonexistent-dir/x.log",
         "Zandrel: warning: cannot open the log file /nonexistent-dir/x.log: No such file or directory; playing "
         "without a log\n"},
        {"/dev/full",
         "Zandrel: warning: cannot write the log file /dev/full: No space left on device; playing without a log\n"},
    };
    for (const auto& c : cases) {
        const zandrel::testing::TempDir tmp;
        const fs::path path = tmp / "warnings";
        std::FILE* said = std::fopen(path.c_str(), "w");
        ASSERT_NE(said, nullptr);
        LogQueue log;
        // Ten lines against one expected warning show that the failure is not repeated for each
        // line.
        for (int i = 0; i < 10; ++i) log.push("line");
        log.close();
        loggerLoop(log, c.name, said);
        std::fclose(said);
        EXPECT_EQ(zandrel::testing::fileText(path), c.warning);
        EXPECT_FALSE(log.tryPop().has_value()) << c.name;
    }
}

TEST(OutputLog, CollectErrorAppendsOneLinePerCall) {
    const zandrel::testing::TempDir tmp;
    const fs::path path = tmp / "errors";
    collectError("first", path);
    collectError("second", path);
    const std::string text = zandrel::testing::fileText(path);
    const size_t nl = text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    // Each line begins with the current time, so only its end can be compared.
    EXPECT_TRUE(text.substr(0, nl).ends_with(" id name Zandrel 0.63: first")) << text;
    EXPECT_TRUE(text.substr(nl + 1).ends_with(" id name Zandrel 0.63: second\n")) << text;
    EXPECT_THROW(collectError("x", "/nonexistent-dir/errors.txt"), std::runtime_error);
}
