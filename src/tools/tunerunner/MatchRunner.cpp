#include "tools/tunerunner/MatchRunner.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ostream>
#include <thread>

#include "Struct/ChildProcess.h"
#include "tools/tunerunner/Candidates.h"
#include "tools/tunerunner/PgnGames.h"
#include "tools/tunerunner/TunerFiles.h"

namespace zandrel {

namespace {

using Clock = ChildClock;

constexpr int32_t pgnPlayerIndex = 6;

// After the result: the rest of the output is read and dropped until the
// runner ends, for at most drainLimit; then it is asked to end (killed after
// the grace time, so that no runner plays on beside the next match), and so
// is whatever still runs in its group.
void drainAndReap(ChildProcess& runner, const MatchSettings& s) {
    const int fd = runner.output();
    const auto deadline = Clock::now() + s.drainLimit;
    bool open = true;
    char buf[4096];
    while (!runner.ended() && Clock::now() < deadline) {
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
    runner.terminate(s.killGrace);
}

// The matches of one player go to the generation's PGN file.
bool writesPgn(int32_t i, int32_t j) { return i == pgnPlayerIndex || j == pgnPlayerIndex; }

std::string pgnPath(const std::string& cwd, const std::string& event) {
    return joinPath(joinPath(cwd, gamesDirName), event + ".pgn");
}

// Waits out the time limit of a match that could not start.
MatchOutcome failedStart(std::ostream& err, const std::string& message, Clock::time_point deadline) {
    err << "tunerunner: " << message << std::endl;
    std::this_thread::sleep_until(deadline);
    return MatchOutcome{std::nullopt, true};
}

std::string endText(int status) {
    return status > 128 ? "signal " + std::to_string(status - 128) : "exit status " + std::to_string(status);
}

}  // namespace

std::vector<std::string> matchRunnerArgs(const std::string& cwd, const std::string& engine, const MatchPairing& match) {
    const auto& [i, j, a, b, event] = match;
    // clang-format off
    std::vector<std::string> args = {"-games", "2", "-resign", "movecount=4", "score=800", "-site", "Brackmoor",
                                     "-event", event,
                                     "-each", "dir=" + joinPath(cwd, currentDirName), "proto=uci", "tc=20/10+0",
                                     "-engine", "cmd=" + engine, "name=" + a, "arg=" + a,
                                     "-engine", "cmd=" + engine, "name=" + b, "arg=" + b};
    // clang-format on
    if (writesPgn(i, j)) {
        args.push_back("-pgnout");
        args.push_back(pgnPath(cwd, event));
    }
    return args;
}

MatchOutcome playMatch(const MatchSettings& settings, const MatchPairing& match, PgnWarnings& told, std::ostream& out,
                       std::ostream& err) {
    const auto& [i, j, a, b, event] = match;
    const auto deadline = Clock::now() + settings.timeLimit;

    char cwdBuf[PATH_MAX];
    if (!::getcwd(cwdBuf, sizeof cwdBuf))
        return failedStart(err, "cannot read the current directory: " + systemReason(errno), deadline);
    // Games a cut attempt at this match left in the PGN file are dropped, so
    // that the file holds each game once.
    if (writesPgn(i, j)) dropPairingGames(pgnPath(cwdBuf, event), a, b, told, err);
    ChildLaunch call;
    call.program = settings.runner;
    call.argv = matchRunnerArgs(cwdBuf, settings.engine, match);
    call.argv.insert(call.argv.begin(), settings.runner);
    // Ended with its group, so that nothing it started there outlives the
    // match; the engines lead groups of their own, which the runner ends
    // when asked to end. Killed after the grace, it leaves them only the end
    // of their input.
    call.ownGroup = true;
    // Told to end as soon as the tuner ends, however it ends; holding the
    // lock that keeps a later tuner's matches off Current while it runs.
    call.endWithParent = true;
    if (MatchesLock::held() >= 0) call.keepOpen.push_back(MatchesLock::held());
    std::optional<ChildProcess> runner;
    try {
        runner.emplace(call);
    } catch (const ChildStartError& e) {
        if (e.atPipe)
            return failedStart(err, "cannot make a pipe for the match runner: " + systemReason(e.err), deadline);
        return failedStart(err, "cannot start the match runner \"" + settings.runner + "\": " + systemReason(e.err),
                           deadline);
    }
    const int fd = runner->output();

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
        drainAndReap(*runner, settings);
        return MatchOutcome{scoreLine, false};
    }
    // A runner ended because the tuner is ending by a signal failed nothing.
    awaitEndBySignal();
    if (!timedOut) out << "Error in everyLine: " << failure << std::endl;
    // Only a runner that ends of itself tells how it ended: one that is
    // asked to end would end by the request.
    MatchOutcome outcome;
    if (seen == 0 && failure == "end of file" && runner->waitUntil(Clock::now() + settings.drainLimit) &&
        runner->endStatus() > 0) {
        err << "tunerunner: the match runner \"" << settings.runner << "\" ended with " << endText(runner->endStatus())
            << " before its first result line" << std::endl;
        outcome.couldNotPlay = true;
    }
    runner->terminate(settings.killGrace);
    return outcome;
}

}  // namespace zandrel
