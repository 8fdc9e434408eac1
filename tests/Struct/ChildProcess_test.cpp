#include "Struct/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"

using namespace zandrel;
using namespace std::chrono_literals;
namespace support = zandrel::testing;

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
    EXPECT_TRUE(child.ended());
}

// An exit status and a signal stay apart, whichever way the child was
// started (spawned, or forked for a group of its own told to end with its
// parent).
TEST(ChildProcess, TellsAnExitStatusFromASignal) {
    const struct {
        const char* script;
        ChildEnd end;
        const char* shown;
    } cases[] = {
        {"exit 0", {false, 0}, "status 0"},       {"exit 255", {false, 255}, "status 255"},
        {"exit 130", {false, 130}, "status 130"}, {"exit 137", {false, 137}, "status 137"},
        {"kill -9 $$", {true, 9}, "signal 9"},    {"kill -INT $$", {true, 2}, "signal 2"},
    };
    for (const bool forked : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.script) + (forked ? ", forked" : ""));
            ChildLaunch call = shell(c.script);
            call.ownGroup = call.endWithParent = forked;
            ChildProcess child(call);
            EXPECT_EQ(child.endStatus(), std::nullopt);
            ASSERT_TRUE(child.waitUntil(ChildClock::now() + 30s));
            ASSERT_TRUE(child.endStatus());
            EXPECT_EQ(*child.endStatus(), c.end);
            EXPECT_EQ(showChildEnd(*child.endStatus()), c.shown);
        }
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
    EXPECT_LT(ChildClock::now() - start, 10s);
    // Killed, it ends, though a busy machine may take longer than the grace.
    EXPECT_TRUE(child.waitUntil(ChildClock::now() + 30s));
}

// A child of its own group is ended with the group: what it started goes
// too, also what ignores termination, also once the child itself has ended
// (and is left unreaped until then), and also when only the destructor ends
// it.
TEST(ChildProcess, AChildOfItsOwnGroupIsEndedWithItsGroup) {
    struct Case {
        const char* before;  // the sleeper is started between the two
        const char* after;
        bool childEnds;  // before it is ended
        bool terminate;  // or the destructor alone ends it
    };
    const Case cases[] = {
        {"", "wait", false, true},
        {"", "exit 0", true, true},
        {"", "exit 0", true, false},
        // The child and its sleeper ignore termination requests.
        {"trap '' TERM; ", "wait", false, true},
        {"trap '' TERM; ", "exit 0", true, true},
    };
    for (const Case& c : cases) {
        const std::string word = support::sleeperWord();
        const std::string script = c.before + support::startSleeper(word) + c.after;
        ChildLaunch call = shell(script);
        call.ownGroup = true;
        pid_t pid = -1;
        {
            ChildProcess child(call);
            pid = child.pid();
            ASSERT_TRUE(support::awaitProcessWithWord(word, 30s)) << script;
            if (c.childEnds) {
                ASSERT_TRUE(child.waitUntil(ChildClock::now() + 30s));
                EXPECT_EQ(support::processesWithWord(word).size(), 1u) << script;
                // Unreaped, its id stays its group's.
                const std::vector<pid_t> children = support::childrenOf(::getpid());
                EXPECT_NE(std::find(children.begin(), children.end(), pid), children.end()) << script;
            }
            if (c.terminate) {
                child.terminate(200ms);
                // Killed: gone soon, though a busy machine may take longer
                // than the grace.
                EXPECT_TRUE(child.waitUntil(ChildClock::now() + 30s)) << script;
                EXPECT_TRUE(support::awaitProcessWithWord(word, 30s, false)) << script;
            }
        }
        EXPECT_TRUE(support::awaitProcessWithWord(word, 30s, false)) << script;
        EXPECT_EQ(support::killProcessesWithWord(word), 0u) << script;
        const std::vector<pid_t> children = support::childrenOf(::getpid());
        EXPECT_EQ(std::find(children.begin(), children.end(), pid), children.end()) << script;
    }
}

// A child that moves itself out of its group, into its parent's or into a
// session of its own, and ignores termination requests is ended all the
// same, and terminate returns within its bounds.
TEST(ChildProcess, AChildThatLeavesItsGroupIsEndedAllTheSame) {
    const char* leaves[] = {
        "setpgrp(0, getpgrp(getppid())) or die",
        "setpgrp(0, getpgrp(getppid())) and POSIX::setsid() > 0 or die",
    };
    for (const char* leave : leaves) {
        ChildLaunch call;
        call.program = "perl";
        call.searchPath = true;
        call.argv = {"perl", "-MPOSIX", "-e",
                     std::string("$SIG{TERM} = 'IGNORE'; ") + leave + "; $| = 1; print 'x'; sleep 1000"};
        call.ownGroup = true;
        ChildProcess child(call);
        char c;
        ASSERT_EQ(::read(child.output(), &c, 1), 1) << leave;  // it has left
        const pid_t pid = child.pid();
        auto ending = std::async(std::launch::async, [&] { child.terminate(200ms); });
        if (ending.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "terminate hangs: " << leave;
            ::kill(pid, SIGKILL);
        }
        ending.get();
        // Killed, it ends, though a busy machine may take longer than the
        // grace; a second call reaps it then.
        EXPECT_TRUE(child.waitUntil(ChildClock::now() + 30s)) << leave;
        child.terminate(200ms);
        const std::vector<pid_t> children = support::childrenOf(::getpid());
        EXPECT_EQ(std::find(children.begin(), children.end(), pid), children.end()) << leave;
    }
}

namespace {

// Reads the child's output until the line `word`; false at its end or after
// the limit.
bool awaitLine(ChildProcess& child, const std::string& word, std::chrono::milliseconds limit) {
    const auto deadline = ChildClock::now() + limit;
    std::string text;
    while (text.find(word + "\n") == std::string::npos) {
        pollfd p{child.output(), POLLIN, 0};
        if (::poll(&p, 1, msUntil(deadline)) <= 0) return false;
        char buf[256];
        const ssize_t n = ::read(child.output(), buf, sizeof buf);
        if (n <= 0) return false;
        text.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// How many descriptors /proc lists for the process; -1 when it cannot.
int listedDescriptors(pid_t pid) {
    DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

}  // namespace

// The child let go of its output only when every one of its descriptors was
// read and none is the pipe's write end: a link that cannot be read, or a
// list that is empty while the child runs, tells nothing.
TEST(ChildProcess, HoldsItsOutputUnlessEveryDescriptorShowsItLetGo) {
    enum class Setup { Shell, OtherUser, MainThreadEnded };
    struct Case {
        const char* name;
        Setup setup;
        const char* script;  // says "ready" once its descriptors are set
        bool holds;
    };
    const Case cases[] = {
        {"held", Setup::Shell, "echo ready; exec sleep 1000", true},
        {"duplicated", Setup::Shell, "exec 3>&1 1>&-; echo ready >&3; exec sleep 1000", true},
        {"closed", Setup::Shell, "exec 3>&1 1>&-; echo ready >&3; exec 3>&-; exec sleep 1000", false},
        {"closed, held by what it started", Setup::Shell,
         "sleep 1000 & exec 3>&1 1>&-; echo ready >&3; exec 3>&-; wait", false},
        // Another user's, looked at without the right to trace it.
        {"links unreadable", Setup::OtherUser, "echo ready; exec sleep 1000", true},
        // Its main thread has ended; another thread still writes.
        {"main thread ended", Setup::MainThreadEnded, "", true},
    };
    for (const Case& c : cases) {
        ChildLaunch call = shell(c.script, c.setup == Setup::MainThreadEnded);
        call.ownGroup = true;
        if (c.setup == Setup::OtherUser) {
            if (!support::canRunAsOtherUser()) {
                std::printf("skipped '%s': only root can start a child as another user\n", c.name);
                continue;
            }
            const std::vector<std::string> asOther = support::asOtherUser();
            call.argv.insert(call.argv.begin(), asOther.begin(), asOther.end());
            call.program = call.argv[0];
        }
        if (c.setup == Setup::MainThreadEnded) {
            call.program = ZANDREL_FAKEUCI_PROGRAM;
            call.argv = {call.program, "mainexit"};
        }
        ChildProcess child(call);
        if (c.setup == Setup::MainThreadEnded) {
            ASSERT_EQ(::write(child.input(), "isready\n", 8), 8);
            ASSERT_TRUE(awaitLine(child, "readyok", 30s)) << c.name;
            // Once the main thread has gone, /proc lists no descriptor.
            const auto deadline = ChildClock::now() + 30s;
            while (listedDescriptors(child.pid()) != 0 && ChildClock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            ASSERT_EQ(listedDescriptors(child.pid()), 0) << c.name;
        } else {
            ASSERT_TRUE(awaitLine(child, "ready", 30s)) << c.name;
        }
        // Looked at until it lets go: a child that does so soon after it is
        // ready; one that holds keeps holding for a while.
        bool holds = true;
        const auto deadline = ChildClock::now() + (c.holds ? 100ms : 30s);
        std::thread([&] {
            // Another user's child is looked at as by a process without the
            // right to trace others (root in a container by default).
            std::optional<support::WithoutTraceRight> without;
            if (c.setup == Setup::OtherUser) {
                without.emplace();
                ASSERT_TRUE(without->dropped()) << c.name;
                char target[64];
                const std::string link = "/proc/" + std::to_string(child.pid()) + "/fd/1";
                ASSERT_LT(::readlink(link.c_str(), target, sizeof target), 0) << c.name;
                ASSERT_EQ(errno, EACCES) << c.name;
            }
            do {
                holds = child.holdsOutput();
            } while (holds && ChildClock::now() < deadline);
        }).join();
        EXPECT_EQ(holds, c.holds) << c.name;
        EXPECT_FALSE(child.ended()) << c.name;
    }
}

// A child told to end with its parent is asked to (SIGTERM) as soon as the
// thread that started it has gone, as when the process that started it is
// killed outright.
TEST(ChildProcess, AChildToldToEndWithItsParentEndsWhenItsStarterGoes) {
    for (const bool ownGroup : {false, true}) {
        std::unique_ptr<ChildProcess> child;
        std::thread([&] {
            ChildLaunch call = shell("exec sleep 30");
            call.endWithParent = true;
            call.ownGroup = ownGroup;
            child = std::make_unique<ChildProcess>(call);
        }).join();
        EXPECT_TRUE(child->waitUntil(ChildClock::now() + 10s)) << "own group " << ownGroup;
    }
    // Also when the starter blocks the signal, as a thread that takes the
    // termination signals does: the child does not.
    std::unique_ptr<ChildProcess> child;
    std::thread([&] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
        ChildLaunch call = shell("exec sleep 30");
        call.endWithParent = true;
        child = std::make_unique<ChildProcess>(call);
        EXPECT_EQ(support::listedSignals(child->pid(), "SigBlk") & support::signalBit(SIGTERM), 0u);
    }).join();
    EXPECT_TRUE(child->waitUntil(ChildClock::now() + 10s)) << "started by a thread that blocks SIGTERM";
    // While its starter lives, it runs.
    ChildLaunch call = shell("exec sleep 30");
    call.endWithParent = true;
    ChildProcess running(call);
    EXPECT_FALSE(running.waitUntil(ChildClock::now() + 200ms));
}

// A child of its own group told to end with its parent ends with its whole
// group when its starter goes: also what it started two levels down, all of
// them ignoring termination requests and hang-ups.
TEST(ChildProcess, AGroupToldToEndWithItsParentEndsWholeWhenItsStarterGoes) {
    const std::string word = support::sleeperWord();
    std::unique_ptr<ChildProcess> child;
    std::thread([&] {
        ChildLaunch call = shell("trap '' TERM HUP INT; sh -c '" + support::startSleeper(word) + " wait'& exec sleep 30");
        call.endWithParent = call.ownGroup = true;
        child = std::make_unique<ChildProcess>(call);
        ASSERT_TRUE(support::awaitProcessWithWord(word, 30s));
        EXPECT_NE(support::listedSignals(support::processesWithWord(word).at(0), "SigIgn") & support::signalBit(SIGTERM),
                  0u);
    }).join();
    EXPECT_TRUE(child->waitUntil(ChildClock::now() + 30s));
    EXPECT_TRUE(support::awaitProcessWithWord(word, 30s, false));
    EXPECT_EQ(support::killProcessesWithWord(word), 0u);
    EXPECT_EQ(*child->endStatus(), (ChildEnd{true, SIGKILL}));
}

// Started the way that arms that signal, a child is started as any other:
// its streams, its working directory and the start errors are the same.
TEST(ChildProcess, AChildToldToEndWithItsParentStartsAsAnyOther) {
    for (const bool endWithParent : {false, true}) {
        SCOPED_TRACE(endWithParent ? "told to end with its parent" : "spawned");
        ChildLaunch cat = shell("cat; pwd", true);
        cat.workDir = "/";
        cat.endWithParent = endWithParent;
        ChildProcess child(cat);
        ASSERT_EQ(::write(child.input(), "line\n", 5), 5);
        child.closeInput();
        EXPECT_EQ(readAll(child), "line\n/\n");
        EXPECT_TRUE(child.waitUntil(ChildClock::now() + 10s));

        const struct {
            std::string program;
            std::string workDir;
            int err;
        } failures[] = {{"/nonexistent/program", "", ENOENT}, {"/", "", EISDIR}, {"/bin/sh", "/nonexistent", ENOENT}};
        for (const auto& f : failures) {
            ChildLaunch call;
            call.program = f.program;
            call.argv = {"program"};
            call.workDir = f.workDir;
            call.endWithParent = endWithParent;
            try {
                ChildProcess started(call);
                ADD_FAILURE() << f.program << " started";
            } catch (const ChildStartError& e) {
                EXPECT_FALSE(e.atPipe);
                EXPECT_EQ(e.err, f.err) << f.program << " in " << f.workDir;
            }
        }
    }
    EXPECT_TRUE(support::childrenOf(::getpid()).empty());
}

// A child of its own group blocks nothing and gets the default action of
// SIGPIPE and SIGCHLD, and of each termination signal unless this process
// ignores it (as under nohup): that one it ignores too. So whichever way it
// is started.
TEST(ChildProcess, AChildOfItsOwnGroupIgnoresTheTerminationSignalsThisProcessIgnores) {
    const int watched[] = {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP};
    uint64_t watchedBits = 0;
    for (const int sig : watched) watchedBits |= support::signalBit(sig);
    for (const int ignoredHere : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool endWithParent : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(ignoredHere)) + (endWithParent ? ", forked" : ", spawned"));
            struct sigaction ignore {};
            struct sigaction savedPipe {};
            struct sigaction savedHere {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &savedPipe);
            ::sigaction(ignoredHere, &ignore, &savedHere);
            sigset_t blocked, savedMask;
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGUSR1);
            ::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
            // Once started, the child runs the program.
            ChildLaunch call;
            call.program = "/bin/sleep";
            call.argv = {"sleep", "30"};
            call.ownGroup = true;
            call.endWithParent = endWithParent;
            ChildProcess child(call);
            ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
            ::sigaction(ignoredHere, &savedHere, nullptr);
            ::sigaction(SIGPIPE, &savedPipe, nullptr);
            EXPECT_EQ(support::listedSignals(child.pid(), "SigIgn") & watchedBits, support::signalBit(ignoredHere));
            EXPECT_EQ(support::listedSignals(child.pid(), "SigBlk"), 0u);
        }
    }
}

// A child keeps the descriptors it is given, under their numbers, and no
// other of this process's; the watcher of a group told to end with its
// parent has none of the others either (it lets the kept ones go only once
// the program is started).
TEST(ChildProcess, KeepsOpenOnlyTheDescriptorsItIsGiven) {
    int kept[2], other[2];
    ASSERT_EQ(::pipe2(kept, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(other, O_CLOEXEC), 0);
    const std::string a = std::to_string(kept[1]), b = std::to_string(other[1]);
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "spawned");
        ChildLaunch call = shell("for n in " + a + " " + b + "; do [ -e /proc/$$/fd/$n ] && echo $n; done; " +
                                 (watched ? "[ -e /proc/$PPID/fd/" + b + " ] && echo watcher; " : "") + "exit 0");
        call.keepOpen = {kept[1]};
        call.ownGroup = call.endWithParent = watched;
        ChildProcess child(call);
        EXPECT_EQ(readAll(child), a + "\n");
    }
    for (const int fd : {kept[0], kept[1], other[0], other[1]}) ::close(fd);
}
