#include "tools/tunerunner/MatchRunner.h"

#include <fcntl.h>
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
#include "Struct/Text.h"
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

// A line of the output is read up to this length; the rest of it is
// dropped.
constexpr size_t readLineLength = 65536;

// Whether a line of the runner's output tells of a game that an engine's
// crash or stall ended ("Finished game 2 (a vs b): 1-0 {Black disconnects}",
// "... {White's connection stalls}"): its result is no result of play.
bool endedByAnEnginesFault(std::string_view line) {
    return line.starts_with("Finished game ") &&
           (line.ends_with(" disconnects}") || line.ends_with(" connection stalls}"));
}

// The line as it is shown: cut after shownLineLength characters, and
// marked. Where the bytes are UTF-8, a character is one that they encode;
// each byte that is none counts as one.
std::string shownLine(const std::string& line) {
    size_t at = 0;
    for (size_t shown = 0; at < line.size() && shown < shownLineLength; ++shown)
        at += std::max<size_t>(1, decodeUtf8(line, at).length);
    return at < line.size() ? line.substr(0, at) + " [...]" : line;
}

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
    // Whether the final result line has come: one per game.
    bool complete() const { return seen_ >= matchGames; }
    // The last line that begins with "Score of", or nothing.
    const std::optional<std::string>& scoreLine() const { return scoreLine_; }
    // The first line that tells of a game ended by an engine's fault, or
    // nothing.
    const std::optional<std::string>& faultedGame() const { return faultedGame_; }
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
        if (!faultedGame_ && endedByAnEnginesFault(line)) faultedGame_ = shownLine(line);
        if (line.starts_with("Score of")) {
            ++seen_;
            scoreLine_ = std::move(line);
        }
    }

    std::string pending_;
    std::optional<std::string> scoreLine_;
    std::optional<std::string> faultedGame_;
    int32_t seen_ = 0;
    std::array<std::string, shownRunnerLines> ring_;
    size_t taken_ = 0;
};

// How the reading of the output ended.
enum class ReadEnd { Complete, EndOfOutput, ReadError, TimedOut, WatcherLost };

// Reads the runner's output into lines until the final result line, the
// end of the output, a read error (its reason in readError), the deadline
// or the end of the runner's watcher (whose group is then killed): what a
// wrapper started would otherwise play on unguarded, and write on.
ReadEnd readOutput(ChildProcess& runner, Clock::time_point deadline, OutputLines& lines, std::string& readError) {
    const int fd = runner.output();
    char buf[4096];
    while (!lines.complete()) {
        pollfd p[] = {{fd, POLLIN, 0}, {runner.watcherNews(), POLLIN, 0}};
        // A runner that never stops writing still meets the time limit.
        const int ready = Clock::now() >= deadline ? 0 : ::poll(p, 2, msUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return ReadEnd::TimedOut;
        if (p[1].revents != 0 && runner.watcherLost()) return ReadEnd::WatcherLost;
        if (ready > 0 && p[0].revents == 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            lines.add(std::string_view(buf, static_cast<size_t>(n)));
        } else if (n == 0) {
            lines.end();
            return lines.complete() ? ReadEnd::Complete : ReadEnd::EndOfOutput;
        } else if (errno != EINTR) {
            readError = systemReason(errno);
            return ReadEnd::ReadError;
        }
    }
    return ReadEnd::Complete;
}

// "440 s", or "300 ms" for a time of no whole seconds.
std::string showDuration(std::chrono::milliseconds t) {
    return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " s" : std::to_string(t.count()) + " ms";
}

// The first bytes of the file, up to n; none when it cannot be read.
std::string fileStart(const std::string& path, size_t n) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(n, '\0');
    ssize_t got;
    while ((got = ::read(fd, bytes.data(), n)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

// Why the runner could not be started, where the system's word misleads:
// a file that the system cannot run is said as what it is, and a script
// whose interpreter is missing, or a program whose loader is, is "not
// found" itself.
std::string startReason(const std::string& program, int e) {
    std::string reason = systemReason(e);
    if (e == ENOEXEC) {
        reason += " (neither a program nor a script whose first line begins with \"#!\")";
    } else if (e == ENOENT && ::access(program.c_str(), F_OK) == 0) {
        const std::string start = fileStart(program, 4);
        if (start.starts_with("#!"))
            reason += " (the interpreter its \"#!\" line names is missing)";
        else if (start ==
                 "\x7f"
                 "ELF")
            reason += " (a program whose loader, the interpreter its ELF header names, is missing)";
    }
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
    // Its whole group ends as soon as the tuner ends, however it ends;
    // holding the lock that keeps a later tuner's matches off Current while
    // it runs.
    call.endWithParent = true;
    if (settings.matchesLock >= 0) call.keepOpen.push_back(settings.matchesLock);
    std::optional<ChildProcess> runner;
    try {
        runner.emplace(call);
    } catch (const ChildStartError& e) {
        if (e.atPipe) return failed("cannot make a pipe for the match runner: " + systemReason(e.err));
        return failed("cannot start " + runnerName + ": " + startReason(settings.runner, e.err));
    }
    OutputLines lines;
    std::string readError;
    const ReadEnd how = readOutput(*runner, deadline, lines, readError);
    MatchOutcome outcome{std::nullopt, {}, lines.last()};
    if (how == ReadEnd::Complete) drainAndReap(*runner, settings);
    // A runner ended because the tuner is ending by a signal fails nothing,
    // nor do the games it cut: this does not return then.
    if (how != ReadEnd::Complete || lines.faultedGame() || runner->watcherLost()) awaitEndBySignal();
    // A game that an engine's fault ended is said first, however the match
    // then ended: a runner may end after it, before its final result line.
    const std::string faulted =
        lines.faultedGame()
            ? "the game \"" + *lines.faultedGame() + "\" ended by an engine's disconnect or stall, not by play"
            : "";
    const auto after = [&](const std::string& failure) { return faulted.empty() ? failure : faulted + ", and " + failure; };
    // Whenever it is seen, the watcher's end fails the match: its group was
    // killed with it, the runner's result or not.
    const std::string lostWatcher =
        "the watcher of " + runnerName + " (runner-watch, process " + std::to_string(runner->leader()) +
        ") ended during the match, and the runner's process group was killed with it";
    switch (how) {
        case ReadEnd::WatcherLost:
            outcome.failure = after(lostWatcher);
            break;
        case ReadEnd::Complete:
            if (runner->watcherLost())
                outcome.failure = after(lostWatcher);
            else if (lines.faultedGame())
                outcome.failure = faulted;
            else
                outcome.scoreLine = lines.scoreLine();
            return outcome;
        case ReadEnd::TimedOut:
            runner->terminate(settings.killGrace);
            outcome.failure = after(runnerName + " passed the match limit of " + showDuration(settings.timeLimit) +
                                    " and was ended with its group");
            return outcome;
        case ReadEnd::ReadError:
            out << "Error in everyLine: " << readError << std::endl;
            outcome.failure = after("cannot read the output of " + runnerName + ": " + readError);
            break;
        case ReadEnd::EndOfOutput: {
            out << "Error in everyLine: end of file" << std::endl;
            const bool ended = runner->waitUntil(Clock::now() + settings.drainLimit);
            if (ended && runner->watcherLost()) {
                outcome.failure = after(lostWatcher);
            } else if (ended) {
                // Only a runner that ends of itself tells how it ended: one
                // that is asked to end would end by the request.
                const std::optional<ChildEnd> end = runner->endStatus();
                outcome.failure = after(runnerName + " ended" + (end ? " with " + showChildEnd(*end) : "") +
                                        " before its final result line");
            } else {
                outcome.failure = after(runnerName +
                                        " closed its output before its final result line and did not end within " +
                                        showDuration(settings.drainLimit));
            }
            break;
        }
    }
    runner->terminate(settings.killGrace);
    return outcome;
}

}  // namespace zandrel
