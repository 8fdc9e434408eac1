#include "Struct/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace zandrel {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Checks every few milliseconds until done() holds or the deadline passes;
// whether it holds.
template <class Done>
bool checkUntil(Done done, ChildClock::time_point deadline) {
    while (!done()) {
        if (ChildClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The state and group of the process with this /proc entry; false when it
// is gone or is no process.
bool stateOf(const char* entry, char& state, long& group) {
    if (*entry < '1' || *entry > '9') return false;
    const std::string path = std::string("/proc/") + entry + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // "pid (name) state parent group ...": the name may hold any character.
    const char* rest = std::strrchr(text, ')');
    long parent = 0;
    return rest && std::sscanf(rest + 1, " %c %ld %ld", &state, &parent, &group) == 3;
}

bool running(char state) { return state != 'Z' && state != 'X'; }

// One int written whole on fd, again after an interruption (safe between
// fork and exec).
void sendInt(int fd, int value) {
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// One int read from fd into value, again after an interruption: the read's
// count, wholeInt when it came whole (0 at the end, -1 on an error).
constexpr ssize_t wholeInt = sizeof(int);
ssize_t receiveInt(int fd, int& value) {
    ssize_t n;
    while ((n = ::read(fd, &value, sizeof value)) < 0 && errno == EINTR) {
    }
    return n;
}
// A process id goes through these as an int.
static_assert(sizeof(pid_t) == sizeof(int));

// The default action of sig in this process (safe between fork and exec).
void defaultAction(int sig) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(sig, &defaults, nullptr);
}

// The default action of sig, and sig unblocked on the calling thread.
void defaultActionUnblocked(int sig) {
    defaultAction(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Whether the process with this /proc entry runs (is no zombie) in the
// group.
bool runsInGroup(const char* entry, pid_t group) {
    char state = 0;
    long itsGroup = 0;
    return stateOf(entry, state, itsGroup) && itsGroup == group && running(state);
}

// Whether a member of the group other than `except` runs.
bool memberRuns(pid_t group, pid_t except) {
    // Unreadable, it counts as empty: the SIGKILL that ends every group
    // still reaches whatever is left.
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool runs = false;
    while (const dirent* e = ::readdir(proc)) {
        if (std::atoi(e->d_name) != except && runsInGroup(e->d_name, group)) {
            runs = true;
            break;
        }
    }
    ::closedir(proc);
    return runs;
}

// The children of their own group that are not yet reaped: while listed, a
// child's id names it and its group and no other process, for it is taken
// off the list before it is reaped.
// A listed group: its leader, and whether that is the watcher of a watched
// child, which stays until the group ends.
struct LiveGroup {
    pid_t leader;
    bool watched;
};
std::mutex groupsMutex;
std::vector<LiveGroup> liveGroups;

std::atomic<bool> endingBySignal{false};

void listGroup(pid_t pid, bool watched) {
    const std::lock_guard<std::mutex> hold(groupsMutex);
    liveGroups.push_back({pid, watched});
}

void unlistGroup(pid_t pid) {
    const std::lock_guard<std::mutex> hold(groupsMutex);
    std::erase_if(liveGroups, [pid](const LiveGroup& g) { return g.leader == pid; });
}

// Ends the group whose leader is the unreaped child pid, leaving the leader
// unreaped. A watcher that leads it counts as gone: it ends the group, and
// itself, once this process has ended.
void endGroup(pid_t pid, bool watched, std::chrono::milliseconds grace) {
    const std::string entry = std::to_string(pid);
    const auto gone = [&] {
        char state = 0;
        long group = 0;
        const bool leaderRuns = !watched && stateOf(entry.c_str(), state, group) && running(state);
        return !leaderRuns && !memberRuns(pid, watched ? pid : -1);
    };
    for (int sig : {SIGTERM, SIGKILL}) {
        ::kill(pid, sig);
        ::kill(-pid, sig);
        if (checkUntil(gone, ChildClock::now() + grace)) return;
    }
}

bool ignoresSignal(int sig) {
    struct sigaction now {};
    return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// What a child gets of this process's signals and groups, whichever way it
// is started.
struct ChildSetup {
    bool ownGroup = false;  // the process that runs the program leads a group
    // In its own group: an empty signal mask, whatever this process blocks,
    // and the default action of these signals: SIGPIPE and SIGCHLD, and each
    // termination signal that this process takes. One it ignores, as it does
    // when it was started so (under nohup, say), the child ignores too.
    bool resetSignals = false;
    sigset_t defaults{};
    // Sent to it when the thread that starts it ends; 0 for none.
    int deathSignal = 0;
    // A watcher leads the group and starts the program in it.
    bool watched = false;
};

ChildSetup childSetup(const ChildLaunch& call) {
    ChildSetup setup;
    setup.ownGroup = call.ownGroup;
    setup.resetSignals = call.ownGroup;
    setup.watched = call.ownGroup && call.endWithParent;
    const sigset_t taken = takenSignals();
    setup.defaults = taken;
    sigaddset(&setup.defaults, SIGPIPE);
    sigaddset(&setup.defaults, SIGCHLD);
    if (call.endWithParent) {
        setup.deathSignal = SIGKILL;
        for (const int sig : terminationSignals)
            if (sigismember(&taken, sig) == 1) {
                setup.deathSignal = sig;
                break;
            }
    }
    return setup;
}

// Started in the child between fork and exec, where only calls that are
// safe after a fork in a process with threads may be made: the error
// number goes to the parent on report, and the child ends.
[[noreturn]] void startForked(const ChildLaunch& call, const ChildSetup& setup, pid_t parent, const int in[2],
                              const int out[2], int report, char* const* argv) {
    if (setup.resetSignals) {
        for (int sig = 1; sig < NSIG; ++sig)
            if (sigismember(&setup.defaults, sig) == 1) defaultAction(sig);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    }
    if (setup.ownGroup) ::setpgid(0, 0);
    int err = 0;
    if (setup.deathSignal != 0) {
        // Blocked, as the starting thread may block it (the thread of
        // endChildGroupsOnSignals does), it would never end the child.
        defaultActionUnblocked(setup.deathSignal);
        if (::prctl(PR_SET_PDEATHSIG, setup.deathSignal) != 0) err = errno;
        // Armed after the fork: a parent that ended before it has left the
        // child to another, and no signal will come.
        else if (::getppid() != parent)
            ::_exit(127);
    }
    if (!err && call.withInput && ::dup2(in[0], STDIN_FILENO) < 0) err = errno;
    if (!err && ::dup2(out[1], STDOUT_FILENO) < 0) err = errno;
    for (const int fd : call.keepOpen)
        if (!err && ::fcntl(fd, F_SETFD, 0) != 0) err = errno;
    if (!err && !call.workDir.empty() && ::chdir(call.workDir.c_str()) != 0) err = errno;
    if (!err) {
        if (call.searchPath)
            ::execvp(call.program.c_str(), argv);
        else
            ::execve(call.program.c_str(), argv, environ);
        err = errno;
    }
    sendInt(report, err);
    ::_exit(127);
}


// The signal that tells a watcher that the thread that started it has
// ended: blocked there, and read with the program's end. Sent to the group
// by anyone else, it would end the members by its default action, and it
// ends the group as well.
constexpr int watcherDeathSignal = SIGUSR1;

// Closes every descriptor that closes on exec, but those of the two lists:
// what the program would not have had, the watcher, which runs none, does
// not keep (the ends of other children's pipes, the locks of this process).
void closeInheritedDescriptors(std::span<const int> kept, std::span<const int> alsoKept) {
    const auto closable = [&](int fd) {
        for (const std::span<const int> list : {kept, alsoKept})
            if (std::find(list.begin(), list.end(), fd) != list.end()) return false;
        const int flags = ::fcntl(fd, F_GETFD);
        return flags >= 0 && (flags & FD_CLOEXEC) != 0;
    };
    const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // Without /proc: every number up to the limit, at most 65536.
        rlimit limit{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 65536) : 1024;
        for (int fd = 3; fd < static_cast<int>(last); ++fd)
            if (closable(fd)) ::close(fd);
        return;
    }
    // Listed again until a pass closes nothing: closing may move entries.
    for (bool closed = true; closed;) {
        closed = false;
        ::lseek(dir, 0, SEEK_SET);
        alignas(dirent64) char buf[4096];
        ssize_t n;
        while ((n = ::getdents64(dir, buf, sizeof buf)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const dirent64*>(buf + at);
                at += e->d_reclen;
                int fd = 0;
                const char* c = e->d_name;
                if (*c < '0' || *c > '9') continue;
                for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
                if (fd != dir && closable(fd)) {
                    ::close(fd);
                    closed = true;
                }
            }
    }
    ::close(dir);
}

// Makes the command line that a forked process shares with this one read
// as the name alone: `pkill -f` or `pgrep -f` of this process's command line
// then finds this process and not the fork. Only the bytes of the arguments
// are written, which the program owns; without /proc it stays as it was.
void renameCommandLine(const char* name) {
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t length = 0;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<size_t>(n);
    }
    ::close(fd);
    // The arguments lie one after the other from the first one's start.
    char* args = program_invocation_name;
    if (length == 0 || !args) return;
    std::memset(args, 0, length);
    std::memcpy(args, name, std::min(std::strlen(name), length - 1));
}

// The watcher of a watched child, between fork and its end; it runs no
// program and makes only the calls that are safe after a fork. It leads the
// group, with every signal blocked, so that what ends the group's members
// (the termination signals this process sends, a hang-up) leaves it; starts
// the program in the group (told, as it starts, to end by SIGKILL should
// the watcher go); sends its id, then its wait status once it has ended, on
// `ends`; and when the thread that started it ends, this process's end
// included however it ends, ends the whole group, itself included, by
// SIGKILL. Otherwise a SIGKILL to the group ends it. Its own failures go on
// report, as the program's do.
[[noreturn]] void watchGroup(const ChildLaunch& call, const ChildSetup& setup, pid_t starter, const int in[2],
                             const int out[2], int report, int ends, char* const* argv) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // Ignored, the program's end would be reaped unseen.
    defaultAction(SIGCHLD);
    ::setpgid(0, 0);
    const auto fail = [report](int err) {
        sendInt(report, err);
        ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, watcherDeathSignal) != 0) fail(errno);
    // Armed after the fork: a starter that ended before it will send none.
    if (::getppid() != starter) ::_exit(127);
    sigset_t heard;
    sigemptyset(&heard);
    sigaddset(&heard, SIGCHLD);
    sigaddset(&heard, watcherDeathSignal);
    const int signals = ::signalfd(-1, &heard, SFD_CLOEXEC);
    if (signals < 0) fail(errno);
    const int own[] = {in[0], out[1], report, ends, signals};
    closeInheritedDescriptors(own, call.keepOpen);
    // Named apart from this process, so that what ends this process by its
    // name or its command line leaves the watcher to end the group.
    ::prctl(PR_SET_NAME, "runner-watch");
    renameCommandLine("runner-watch");
    const pid_t watcher = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) fail(errno);
    if (program == 0) {
        ChildSetup inGroup = setup;
        inGroup.ownGroup = false;
        inGroup.deathSignal = SIGKILL;
        startForked(call, inGroup, watcher, in, out, report, argv);
    }
    // What only the program keeps.
    ::close(report);
    ::close(out[1]);
    if (in[0] >= 0) ::close(in[0]);
    for (const int fd : call.keepOpen)
        if (fd > STDERR_FILENO) ::close(fd);
    sendInt(ends, program);
    bool reaped = false;
    for (;;) {
        signalfd_siginfo got{};
        const ssize_t n = ::read(signals, &got, sizeof got);
        if (n < 0 && errno == EINTR) continue;
        // The starter's end, or a signal that can no longer be heard: the
        // group ends.
        if (n != static_cast<ssize_t>(sizeof got) || static_cast<int>(got.ssi_signo) == watcherDeathSignal) {
            ::kill(0, SIGKILL);
            ::_exit(137);
        }
        int status = 0;
        if (!reaped && ::waitpid(program, &status, WNOHANG) == program) {
            reaped = true;
            sendInt(ends, status);
        }
    }
}

// Forks and runs the program: 0 with the child's id in pid, or the error
// number of the fork or of what the child could not do. A watched child's
// watcher is the child, and ends is the write end of its pipe of ends.
int spawnForked(const ChildLaunch& call, const ChildSetup& setup, const int in[2], const int out[2], char* const* argv,
                int ends, pid_t& pid) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
        if (setup.watched) watchGroup(call, setup, parent, in, out, report[1], ends, argv);
        startForked(call, setup, parent, in, out, report[1], argv);
    }
    ::close(report[1]);
    int err = pid < 0 ? errno : 0;
    if (pid > 0) {
        // The report's end closes on exec: nothing comes once the program runs.
        int got = 0;
        const ssize_t n = receiveInt(report[0], got);
        if (n != 0) {
            // A report cut short, or one that could not be read: what the
            // child did is unknown. (One killed before it ran the program
            // closes the report unsaid, as exec does: it reads as started,
            // and then as ended by the signal.)
            err = n == wholeInt ? got : ECHILD;
            // A watcher stays until its group is killed.
            if (setup.watched) ::kill(-pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ::close(report[0]);
    return err;
}

// Whether /proc is this process's own: in another process namespace, the
// numbers it lists name other processes. Looked at once: a process does not
// change its namespace.
bool procIsOwn() {
    static const bool own = [] {
        char self[32];
        const ssize_t n = ::readlink("/proc/self", self, sizeof self - 1);
        if (n <= 0) return false;
        self[n] = '\0';
        return std::strtol(self, nullptr, 10) == ::getpid();
    }();
    return own;
}

}  // namespace

sigset_t takenSignals(std::span<const int> signals) {
    sigset_t taken;
    sigemptyset(&taken);
    for (const int sig : signals)
        if (!ignoresSignal(sig)) sigaddset(&taken, sig);
    return taken;
}

std::string signalName(int sig) {
    const char* abbrev = ::sigabbrev_np(sig);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

int msUntil(ChildClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

std::string showChildEnd(const ChildEnd& end) {
    return (end.bySignal ? "signal " : "status ") + std::to_string(end.number);
}

ChildStartError::ChildStartError(bool atPipe, int err)
    : std::runtime_error(std::strerror(err)), atPipe(atPipe), err(err) {}

ChildProcess::ChildProcess(const ChildLaunch& call) {
    int in[2] = {-1, -1}, out[2], ends[2] = {-1, -1};
    const ChildSetup setup = childSetup(call);
    const auto closeAll = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &ends[0], &ends[1]}) closeFd(*fd);
    };
    if (call.withInput && ::pipe2(in, O_CLOEXEC) != 0) throw ChildStartError(true, errno);
    if (::pipe2(out, O_CLOEXEC) != 0 || (setup.watched && ::pipe2(ends, O_CLOEXEC) != 0)) {
        const int err = errno;
        closeAll();
        throw ChildStartError(true, err);
    }
    std::vector<char*> argv;
    for (const std::string& a : call.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int rc;
    if (setup.deathSignal != 0 || !call.keepOpen.empty()) {
        rc = spawnForked(call, setup, in, out, argv.data(), ends[1], pid_);
    } else {
        // The child's ends are copies made by the spawn, which keep them open.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (call.withInput) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (!call.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, call.workDir.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (setup.ownGroup) {
            // In a group of its own, an interrupt typed at the terminal
            // reaches only this process, which ends its children itself.
            sigset_t none;
            sigemptyset(&none);
            posix_spawnattr_setsigmask(&attr, &none);
            posix_spawnattr_setsigdefault(&attr, &setup.defaults);
            posix_spawnattr_setpgroup(&attr, 0);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        }
        const posix_spawnattr_t* attrs = setup.ownGroup ? &attr : nullptr;
        rc = call.searchPath ? ::posix_spawnp(&pid_, call.program.c_str(), &actions, attrs, argv.data(), environ)
                             : ::posix_spawn(&pid_, call.program.c_str(), &actions, attrs, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ownGroup_ = call.ownGroup;
    watched_ = setup.watched;
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(ends[1]);
    if (rc != 0) {
        closeAll();
        pid_ = -1;
        // A directory cannot be run: the spawn says only that it may not.
        struct stat st {};
        const bool dir = rc == EACCES && !call.searchPath && ::stat(call.program.c_str(), &st) == 0 &&
                         S_ISDIR(st.st_mode);
        throw ChildStartError(false, dir ? EISDIR : rc);
    }
    program_ = pid_;
    if (watched_) {
        // The watcher sent the program's id before the program ran; a
        // watcher that is gone sent none, and its end is the child's.
        ends_ = ends[0];
        int program = -1;
        if (receiveInt(ends_, program) == wholeInt) program_ = program;
        ::fcntl(ends_, F_SETFL, O_NONBLOCK);
    }
    if (ownGroup_) listGroup(pid_, watched_);
    input_ = in[1];
    output_ = out[0];
    struct stat st {};
    if (::fstat(output_, &st) == 0) outputPipe_ = "pipe:[" + std::to_string(st.st_ino) + "]";
}

ChildProcess::~ChildProcess() {
    closeInput();
    terminate(std::chrono::milliseconds(500));
    closeOutput();
    closeFd(ends_);
}

void ChildProcess::closeInput() { closeFd(input_); }
void ChildProcess::closeOutput() { closeFd(output_); }

void ChildProcess::readWatcher() {
    if (!watched_ || ends_ < 0) return;
    int status = 0;
    const ssize_t n = receiveInt(ends_, status);
    if (n == wholeInt) {
        // The program's wait status, which the watcher sends once it has
        // reaped it; the watcher itself stays until its group ends.
        if (!ended_) {
            ended_ = true;
            endStatus_ = WIFEXITED(status) ? ChildEnd{false, WEXITSTATUS(status)} : ChildEnd{true, WTERMSIG(status)};
        }
        return;
    }
    if (n != 0) return;
    closeFd(ends_);
    if (terminating_ || reaped_) return;
    // The watcher is gone, and with it what would end the group with this
    // process: ended now, as a stop ends it. Its unreaped leader keeps the
    // group's id from passing to another.
    watcherLost_ = true;
    ::kill(-pid_, SIGKILL);
}

bool ChildProcess::watcherLost() {
    readWatcher();
    return watcherLost_;
}

bool ChildProcess::ended() {
    if (ended_ || pid_ < 0) return true;
    if (watched_) {
        // While the watcher is there, only it tells of the program's end;
        // from a watcher that has gone without, the watcher's own end.
        readWatcher();
        if (ended_) return true;
        if (ends_ >= 0) return false;
    }
    // The leader of a group stays a zombie (WNOWAIT) until terminate.
    const int flags = WEXITED | WNOHANG | (ownGroup_ ? WNOWAIT : 0);
    for (;;) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, flags);
        if (r == 0 && info.si_pid == pid_) {
            ended_ = true;
            endStatus_ = ChildEnd{info.si_code != CLD_EXITED, info.si_status};
            reaped_ = !ownGroup_;
            return true;
        }
        if (r < 0 && errno == ECHILD) {
            // Reaped elsewhere: its group id may name another group by now.
            forget();
            ended_ = true;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

bool ChildProcess::waitUntil(ChildClock::time_point deadline) {
    return checkUntil([this] { return ended(); }, deadline);
}

bool ChildProcess::holdsOutput() const {
    // Only a list of the child's descriptors that was read whole, with every
    // link read, tells that it let go: a link it may not read (a child of
    // another user, with no right to trace it), an empty list (its main
    // thread has ended while other threads run, or it is ending) or a /proc
    // of another process namespace tells nothing, and only its end does.
    if (outputPipe_.empty() || !procIsOwn()) return true;
    const std::string dir = "/proc/" + std::to_string(program_) + "/fd";
    DIR* fds = ::opendir(dir.c_str());
    if (!fds) return true;
    bool holds = false, listed = false;
    char target[64];
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(fds);
        if (!e) {
            holds |= errno != 0;
            break;
        }
        if (e->d_name[0] == '.') continue;
        const ssize_t n = ::readlinkat(::dirfd(fds), e->d_name, target, sizeof target - 1);
        // A descriptor closed since it was listed is not the pipe's.
        if (n < 0 && errno == ENOENT) continue;
        listed = true;
        if (n < 0 || outputPipe_.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds || !listed;
}

bool ChildProcess::groupRuns() const { return memberRuns(pid_, pid_); }

void ChildProcess::forget() {
    if (ownGroup_ && !reaped_) unlistGroup(pid_);
    reaped_ = true;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (pid_ < 0 || reaped_) return;
    terminating_ = true;
    // Until it is reaped, the child's id names it, and in its own group that
    // group, and no other process; the child itself is signalled too, for it
    // may have moved to another group.
    const auto signal = [this](int sig) {
        if (reaped_) return;
        ::kill(pid_, sig);
        if (ownGroup_) ::kill(-pid_, sig);
    };
    const auto gone = [this] { return ended() && (!ownGroup_ || !groupRuns()); };
    if (!gone()) {
        signal(SIGTERM);
        checkUntil(gone, ChildClock::now() + grace);
    }
    // Also whatever a member started while the group was being ended; then
    // the killed are given the grace again to go.
    signal(SIGKILL);
    checkUntil(gone, ChildClock::now() + grace);
    if (!ended_ || reaped_) return;
    forget();
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void endChildGroupsOnSignals(std::span<const int> signals, std::chrono::milliseconds grace,
                             std::function<void(int)> lastWords) {
    // One ignored now stays ignored: blocked, it would be taken.
    const sigset_t ending = takenSignals(signals);
    if (std::none_of(signals.begin(), signals.end(), [&](int sig) { return sigismember(&ending, sig) == 1; })) return;
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending, grace, lastWords = std::move(lastWords)] {
        int sig = 0;
        while (::sigwait(&ending, &sig) != 0) {
        }
        endingBySignal = true;
        {
            // Held to the end: no child listed now is reaped, so none of
            // their ids passes to another process while it is signalled.
            const std::lock_guard<std::mutex> hold(groupsMutex);
            for (const LiveGroup& g : liveGroups) endGroup(g.leader, g.watched, grace);
            if (lastWords) lastWords(sig);
            defaultActionUnblocked(sig);
            ::raise(sig);
        }
        // The default action of each ends the process at once.
        ::_exit(128 + sig);
    }).detach();
}

void awaitEndBySignal() {
    // The signals are blocked on the thread that waits here.
    while (endingBySignal) ::pause();
}

}  // namespace zandrel
