// Child processes of the tools (the engines of the match runner, the match
// runner of the tuner): started without a shell from an argument vector,
// with its standard output, and on request its standard input, on pipes, and
// reaped once it has ended: waited for until a deadline, then terminated and
// killed. A child in a process group of its own is ended with its whole
// group, so that nothing it started in that group runs on after it: by this
// process, also when a termination signal ends it, and, asked for, by a
// watcher of the group when this process is killed outright.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zandrel {

using ChildClock = std::chrono::steady_clock;

// Milliseconds from now to the deadline, rounded up, 0 once it has passed:
// a timeout for poll.
int msUntil(ChildClock::time_point deadline);

// How to start a child.
struct ChildLaunch {
    std::string program;            // the file to run; a name without '/' with searchPath
    bool searchPath = false;        // look the program up in PATH
    std::vector<std::string> argv;  // the argument vector, program name first
    std::string workDir;            // empty: this process's own
    bool withInput = false;         // a pipe to its standard input; without, it shares ours
    // Its own process group, no blocked signals, and the default action of
    // SIGPIPE, SIGCHLD and of the termination signals this process takes
    // (takenSignals: one it ignores, the child ignores too).
    bool ownGroup = false;
    // The child ends as soon as the thread that starts it ends, this
    // process's end included, however it ends (SIGKILL too). A child of its
    // own group ends with its whole group, by SIGKILL, whatever its members
    // ignore or block and however many levels of children they start: a
    // watcher, a process of this program's that runs no program, leads the
    // group and starts the program in it; it outlasts the members that
    // termination signals end and goes with a SIGKILL to the group, so the
    // group still ends as described under ownGroup and terminate. The
    // program sees nothing of it but its parent and its group: its
    // arguments, environment, working directory, streams, descriptors and
    // ignored signals are as without it. A child without a group of its own
    // is sent a signal: the first of terminationSignals that this process
    // takes, SIGTERM unless it ignores that, or SIGKILL when it takes none of
    // them, so that a child that keeps them ignored ends all the same; the
    // child does not block that signal, whatever the starting thread blocks.
    // A child whose starter has gone before it was armed ends before it runs
    // the program.
    bool endWithParent = false;
    // Descriptors of this process that the child keeps, under the same
    // numbers, beside its standard streams (all others close on exec).
    std::vector<int> keepOpen;
};

// A child that could not be started: no pipe could be made, or the spawn
// failed; err is the system's error number, what() its text.
struct ChildStartError : std::runtime_error {
    ChildStartError(bool atPipe, int err);
    bool atPipe;
    int err;
};

// The termination signals: the requests to end that a tool passes on to its
// children, the request to end first. A child of its own group gets back
// the default action of each that this process takes, a child told to end
// with its parent is sent the first of them that this process takes, and
// matchrunner stops on them.
inline constexpr int terminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The termination signals and SIGQUIT (Ctrl-\ at the terminal): the signals
// on which the tuner ends its runners' groups and stops. SIGQUIT is kept out
// of terminationSignals, whose first taken one ends a child with its parent:
// its default action dumps a core.
inline constexpr int terminationAndQuitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
static_assert(std::size(terminationAndQuitSignals) == std::size(terminationSignals) + 1 &&
              terminationAndQuitSignals[0] == terminationSignals[0] &&
              terminationAndQuitSignals[1] == terminationSignals[1] &&
              terminationAndQuitSignals[2] == terminationSignals[2]);

// Of these signals, the ones this process takes: each that it does not
// ignore. One it ignores, as a process started under nohup ignores SIGHUP,
// stays ignored: by it, which takes only these, and by its children, which
// inherit the ignoring.
sigset_t takenSignals(std::span<const int> signals = terminationSignals);

// On each of the signals that this process takes (takenSignals): ends the
// process group of every child of its own group that is not yet reaped
// (SIGTERM, SIGKILL after the grace, each wait ending early once no member
// runs), calls lastWords with the signal, then ends this process by the
// signal, as its default action would. Call it once, from the main thread
// before any other thread starts: it blocks those signals there (threads
// started later inherit that; children of their own group get them back)
// and takes them on a thread of its own.
void endChildGroupsOnSignals(std::span<const int> signals, std::chrono::milliseconds grace,
                             std::function<void(int)> lastWords);

// Once such a signal has come, never returns (the process is ending): for a
// caller that has just seen a child end, which is then no failure to report.
void awaitEndBySignal();

// "SIGTERM" for SIGTERM.
std::string signalName(int sig);

// How a child ended: of itself with an exit status, or by a signal.
struct ChildEnd {
    bool bySignal = false;
    int number = 0;  // the exit status, or the number of the signal
    friend bool operator==(const ChildEnd&, const ChildEnd&) = default;
};

// "status 255" or "signal 9".
std::string showChildEnd(const ChildEnd& end);

class ChildProcess {
public:
    // Starts the child; throws ChildStartError (EISDIR for a program path
    // that names a directory). The pipes' ends close on exec, so no other
    // child inherits them.
    explicit ChildProcess(const ChildLaunch& call);
    // Closes the pipes; a child that still runs is terminated (500 ms grace).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The process that runs the program (for a watched child, not the
    // group's leader).
    pid_t pid() const { return program_; }
    // The process started: for a watched child its watcher, which leads the
    // group.
    pid_t leader() const { return pid_; }
    // The write end of its standard input (-1 without, or once closed) and
    // the read end of its standard output (-1 once closed).
    int input() const { return input_; }
    int output() const { return output_; }
    void closeInput();
    void closeOutput();

    // Whether the child has ended. A child of its own group is left unreaped
    // until terminate has ended its group: while it is, its id, which is the
    // group's, cannot pass to another process.
    bool ended();
    // How the child ended, once ended() has seen it; nothing before, or
    // when it was reaped elsewhere.
    std::optional<ChildEnd> endStatus() const { return endStatus_; }
    // For a watched child: the descriptor that becomes readable when its
    // watcher has news, the program's end or its own, to poll beside the
    // output; -1 for a child without a watcher, or once the watcher's end
    // has been seen.
    int watcherNews() const { return ends_; }
    // Whether the watcher of a watched child has ended before terminate was
    // called, by any cause: what it started in the group, which outlives
    // the program when the program is a wrapper, then has nothing that ends
    // it with this process. The group is killed (SIGKILL) at once when this
    // is first seen, here or by ended().
    bool watcherLost();
    // Whether the child itself still holds the write end of its output pipe;
    // what it started may hold it too. False only when every one of its
    // descriptors was looked at and none is that end: a child that cannot be
    // looked at (another user's, without the right to trace it), whose list
    // is empty (its main thread has ended, or it is ending) or that this
    // process's /proc does not show (another process namespace) holds it.
    bool holdsOutput() const;
    // Waits until the child ends or the deadline passes; true when it ended.
    bool waitUntil(ChildClock::time_point deadline);
    // Asks the child to end (SIGTERM), kills it (SIGKILL) when it has not
    // ended after the grace time, waits at most the grace again for it to
    // go, and reaps it once it has ended. A child of its own group is ended
    // with the group: the signals go to the child and to the whole group, also
    // when the child itself has already ended and only what it started still
    // runs, and each wait ends early once no member runs. So it returns
    // within about twice the grace, even when a killed process has not gone
    // yet (a child not reaped then is taken up by the next call); what moved
    // itself out of the group, other than the child, is not reached.
    void terminate(std::chrono::milliseconds grace);

private:
    // Whether a member of the child's group other than the child itself
    // still runs (a zombie does not).
    bool groupRuns() const;
    // Marks the child reaped, off the list of groups the signals end.
    void forget();
    // Takes what the watcher of a watched child sent: the program's wait
    // status, or the end of its pipe, which is the watcher's end.
    void readWatcher();

    pid_t pid_ = -1;      // the child: the program, or its watcher, which leads the group
    pid_t program_ = -1;  // the program
    bool watched_ = false;
    int ends_ = -1;  // a watcher's pipe of ends: the program's id, then its wait status
    int input_ = -1;
    int output_ = -1;
    std::string outputPipe_;  // the output pipe as /proc names it, "pipe:[inode]"
    bool ownGroup_ = false;
    bool ended_ = false;
    bool reaped_ = false;
    bool terminating_ = false;  // terminate has begun: the watcher's end is its own doing
    bool watcherLost_ = false;
    std::optional<ChildEnd> endStatus_;
};

}  // namespace zandrel
