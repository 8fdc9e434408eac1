#include "tools/tunerunner/MatchRunner.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <ostream>
#include <string_view>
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

// The text of a failed read that the output has ended.
constexpr const char* endOfFile = "end of file";

// A line of the output is read up to this length; the rest of it is
// dropped.
constexpr size_t readLineLength = 65536;

// The runner's output taken apart into lines, up to the final result line;
// the last lines are kept, cut to their shown length, for a failed match to
// show. Its memory is bounded, however much the runner writes.
class OutputLines {
public:
    // Takes the bytes read; nothing after the final result line.
    void add(std::string_view bytes) {
        while (!complete() && !bytes.empty()) {
            const size_t nl = bytes.find('\n');
            const std::string_view part = bytes.substr(0, nl);
            pending_.append(part.substr(0, readLineLength - std::min(readLineLength, pending_.size())));
            if (nl == std::string_view::npos) return;
            take(std::exchange(pending_, {}));
            bytes.remove_prefix(nl + 1);
        }
    }
    // At the end of the output: the last line may lack its line feed.
    void end() {
        if (!complete() && !pending_.empty()) take(std::exchange(pending_, {}));
    }
    bool complete() const { return seen_ >= 2; }
    // The last line that begins with "Score of", or nothing.
    const std::optional<std::string>& scoreLine() const { return scoreLine_; }
    // The last lines, oldest first.
    std::vector<std::string> last() const {
        std::vector<std::string> lines;
        for (size_t k = taken_ - std::min(taken_, shownRunnerLines); k < taken_; ++k)
            lines.push_back(ring_[k % shownRunnerLines]);
        return lines;
    }

private:
    void take(std::string line) {
        ring_[taken_++ % shownRunnerLines] = shownLine(line);
        if (line.starts_with("Score of")) {
            ++seen_;
            scoreLine_ = std::move(line);
        }
    }
    // Cut where a character of UTF-8 begins, and marked.
    static std::string shownLine(const std::string& line) {
        if (line.size() <= shownLineLength) return line;
        size_t at = shownLineLength;
        while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) --at;
        return line.substr(0, at) + " [...]";
    }

    std::string pending_;
    std::optional<std::string> scoreLine_;
    int seen_ = 0;
    std::array<std::string, shownRunnerLines> ring_;
    size_t taken_ = 0;
};

// "440 s", or "300 ms" for a time of no whole seconds.
std::string showDuration(std::chrono::milliseconds t) {
    return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " s" : std::to_string(t.count()) + " ms";
}

// Why the runner could not be started, where the system's word misleads:
// a script whose interpreter is missing is "not found" itself.
std::string startReason(const std::string& program, int e) {
    std::string reason = systemReason(e);
    if (e == ENOEXEC)
        reason += " (neither a program nor a script whose first line begins with \"#!\")";
    else if (e == ENOENT && ::access(program.c_str(), F_OK) == 0)
        reason += " (the interpreter its \"#!\" line names is missing)";
    return reason;
}

}  // namespace

std::vector<std::string> matchRunnerArgs(const std::string& cwd, const std::string& engine, const MatchPairing& match) {
    const auto& [i, j, a, b, event] = match;
    // clang-format off
    std::vector<std::string> args = {"-games", std::to_string(matchGames), "-resign", "movecount=4", "score=800",
                                     "-site", "Brackmoor",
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
    const std::string runnerName = "the match runner \"" + settings.runner + "\"";
    const auto failed = [](std::string failure) { return MatchOutcome{std::nullopt, std::move(failure), {}}; };

    char cwdBuf[PATH_MAX];
    if (!::getcwd(cwdBuf, sizeof cwdBuf)) return failed("cannot read the current directory: " + systemReason(errno));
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
    if (settings.matchesLock >= 0) call.keepOpen.push_back(settings.matchesLock);
    std::optional<ChildProcess> runner;
    try {
        runner.emplace(call);
    } catch (const ChildStartError& e) {
        if (e.atPipe) return failed("cannot make a pipe for the match runner: " + systemReason(e.err));
        return failed("cannot start " + runnerName + ": " + startReason(settings.runner, e.err));
    }
    const int fd = runner->output();

    OutputLines lines;
    std::string readFailure;
    bool timedOut = false;
    char buf[4096];
    while (!lines.complete()) {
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
            lines.add(std::string_view(buf, static_cast<size_t>(n)));
        } else if (n == 0) {
            lines.end();
            if (!lines.complete()) readFailure = endOfFile;
            break;
        } else if (errno != EINTR) {
            readFailure = systemReason(errno);
            break;
        }
    }

    MatchOutcome outcome{std::nullopt, {}, lines.last()};
    if (lines.complete()) {
        drainAndReap(*runner, settings);
        outcome.scoreLine = lines.scoreLine();
        return outcome;
    }
    // A runner ended because the tuner is ending by a signal failed nothing.
    awaitEndBySignal();
    if (timedOut) {
        runner->terminate(settings.killGrace);
        outcome.failure = runnerName + " passed the match limit of " + showDuration(settings.timeLimit) +
                          " and was ended with its group";
        return outcome;
    }
    out << "Error in everyLine: " << readFailure << std::endl;
    if (readFailure != endOfFile) {
        outcome.failure = "cannot read the output of " + runnerName + ": " + readFailure;
    } else if (runner->waitUntil(Clock::now() + settings.drainLimit)) {
        // Only a runner that ends of itself tells how it ended: one that is
        // asked to end would end by the request.
        const std::optional<ChildEnd> end = runner->endStatus();
        outcome.failure = runnerName + " ended" + (end ? " with " + showChildEnd(*end) : "") +
                          " before its final result line";
    } else {
        outcome.failure = runnerName + " closed its output before its final result line and did not end within " +
                          showDuration(settings.drainLimit);
    }
    runner->terminate(settings.killGrace);
    return outcome;
}

}  // namespace zandrel
