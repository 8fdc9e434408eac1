#include "tools/tunerunner/MatchRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ostream>
#include <thread>

#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/TunerFiles.h"

extern char** environ;

namespace zandrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t pgnPlayerIndex = 6;

// Milliseconds left until the deadline, for poll.
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

// True once the child is reaped (or is no child of ours any more).
bool reaped(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno != EINTR);
}

bool reapBy(pid_t pid, Clock::time_point deadline) {
    while (!reaped(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Asks the runner to end and reaps it; one that ignores the request is
// killed after the grace time, so that no runner plays on beside the next
// match.
void endRunner(pid_t pid, std::chrono::milliseconds grace) {
    ::kill(pid, SIGTERM);
    if (reapBy(pid, Clock::now() + grace)) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// After the result: the rest of the output is read and dropped until the
// runner ends, for at most drainLimit; then it is asked to end.
void drainAndReap(int fd, pid_t pid, const MatchSettings& s) {
    const auto deadline = Clock::now() + s.drainLimit;
    bool open = true;
    char buf[4096];
    while (!reaped(pid)) {
        if (Clock::now() >= deadline) {
            endRunner(pid, s.killGrace);
            break;
        }
        if (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, std::min(50, msUntil(deadline))) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
        }
    }
}

// Waits out the time limit of a match that could not start.
std::optional<std::string> failedStart(std::ostream& err, const std::string& message, Clock::time_point deadline) {
    err << "tunerunner: " << message << std::endl;
    std::this_thread::sleep_until(deadline);
    return std::nullopt;
}

}  // namespace

std::vector<std::string> matchRunnerArgs(const std::string& cwd, const std::string& engine, int32_t i, int32_t j,
                                          const std::string& a, const std::string& b, const std::string& event) {
    std::vector<std::string> args = {"-games", "2", "-resign", "4", "800", "-site", "Brackmoor", "-event", event,
                                     "-both", "dir=" + joinPath(cwd, currentDirName), "proto=uci", "tc=20/10+0",
                                     "-fcp", "cmd=" + engine, "name=" + a, "arg=" + a,
                                     "-scp", "cmd=" + engine, "name=" + b, "arg=" + b};
    if (i == pgnPlayerIndex || j == pgnPlayerIndex) {
        args.push_back("-pgnout");
        args.push_back(joinPath(joinPath(cwd, gamesDirName), event + ".pgn"));
    }
    return args;
}

std::optional<std::string> playMatch(const MatchSettings& settings, int32_t i, int32_t j, const std::string& a,
                                     const std::string& b, const std::string& event, std::ostream& out,
                                     std::ostream& err) {
    const auto deadline = Clock::now() + settings.timeLimit;

    char cwdBuf[PATH_MAX];
    if (!::getcwd(cwdBuf, sizeof cwdBuf))
        return failedStart(err, "cannot read the current directory: " + systemReason(errno), deadline);
    std::vector<std::string> argv = matchRunnerArgs(cwdBuf, settings.engine, i, j, a, b, event);
    argv.insert(argv.begin(), settings.runner);
    std::vector<char*> argp;
    for (std::string& w : argv) argp.push_back(w.data());
    argp.push_back(nullptr);

    // Both ends close on exec; the child's standard output is a copy of the
    // write end made by the spawn, which keeps it open.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return failedStart(err, "cannot make a pipe for the match runner: " + systemReason(errno), deadline);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, settings.runner.c_str(), &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    const int fd = pipeFds[0];
    if (rc != 0) {
        ::close(fd);
        return failedStart(err, "cannot start the match runner \"" + settings.runner + "\": " + systemReason(rc),
                           deadline);
    }

    // Lines up to the second that begins with "Score of"; nothing after it is
    // read as a result.
    std::string pending;
    std::optional<std::string> scoreLine;
    int seen = 0;
    auto take = [&](std::string line) {
        if (line.starts_with("Score of")) {
            ++seen;
            scoreLine = std::move(line);
        }
    };
    std::string failure;
    bool timedOut = false;
    char buf[4096];
    while (seen < 2) {
        size_t nl = 0;
        while (seen < 2 && (nl = pending.find('\n')) != std::string::npos) {
            take(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
        if (seen >= 2) break;
        pollfd p{fd, POLLIN, 0};
        // A runner that never stops writing still meets the time limit.
        const int ready = Clock::now() >= deadline ? 0 : ::poll(&p, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            pending.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            // The last line may lack its line feed.
            if (!pending.empty()) take(std::exchange(pending, {}));
            if (seen < 2) failure = "end of file";
            break;
        } else if (errno != EINTR) {
            failure = systemReason(errno);
            break;
        }
    }

    if (seen >= 2) {
        drainAndReap(fd, pid, settings);
        ::close(fd);
        return scoreLine;
    }
    if (!timedOut) out << "Error in everyLine: " << failure << std::endl;
    endRunner(pid, settings.killGrace);
    ::close(fd);
    return std::nullopt;
}

}  // namespace zandrel
