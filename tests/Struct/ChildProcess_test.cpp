#include "Struct/ChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

using namespace zandrel;
using namespace std::chrono_literals;

namespace {

ChildLaunch shell(const std::string& script, bool withInput = false) {
    ChildLaunch call;
    call.program = "/bin/sh";
    call.argv = {"sh", "-c", script};
    call.withInput = withInput;
    return call;
}

// Everything the child writes until it closes its output.
std::string readAll(ChildProcess& child) {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(child.output(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

}  // namespace

TEST(ChildProcess, ReadsWhatTheChildWritesAndReapsIt) {
    ChildProcess child(shell("cat; echo done", true));
    ASSERT_EQ(::write(child.input(), "line\n", 5), 5);
    child.closeInput();
    EXPECT_EQ(readAll(child), "line\ndone\n");
    EXPECT_TRUE(child.waitUntil(ChildClock::now() + 10s));
    EXPECT_TRUE(child.reaped());
}

TEST(ChildProcess, WithoutInputPipeAndInAnotherDirectory) {
    ChildLaunch call = shell("pwd");
    call.workDir = "/";
    ChildProcess child(call);
    EXPECT_EQ(child.input(), -1);
    EXPECT_EQ(readAll(child), "/\n");
}

TEST(ChildProcess, AMissingProgramIsAStartError) {
    ChildLaunch call;
    call.program = "/nonexistent/program";
    call.argv = {"program"};
    try {
        ChildProcess child(call);
        FAIL() << "started";
    } catch (const ChildStartError& e) {
        EXPECT_FALSE(e.atPipe);
        EXPECT_EQ(e.err, ENOENT);
    }
}

TEST(ChildProcess, AChildThatIgnoresTerminationIsKilledAfterTheGrace) {
    ChildProcess child(shell("trap '' TERM; echo ready; exec sleep 30"));
    char c;
    ASSERT_EQ(::read(child.output(), &c, 1), 1);  // the trap is set
    EXPECT_FALSE(child.waitUntil(ChildClock::now() + 50ms));
    const auto start = ChildClock::now();
    child.terminate(200ms);
    EXPECT_TRUE(child.reaped());
    EXPECT_LT(ChildClock::now() - start, 10s);
}
