// matchrunner: plays a match between two UCI engines and prints a "Score of"
// line after every game.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Struct/ChildProcess.h"
#include "tools/matchrunner/Match.h"
#include "tools/matchrunner/PgnWriter.h"

namespace {

zandrel::match::StopSwitch* stopSwitch = nullptr;

void onSignal(int) {
    if (stopSwitch) stopSwitch->trigger();
}

// Writes one line at once, in one piece where it can; false when the reader
// is gone.
bool writeLine(int fd, const std::string& line) {
    const std::string text = line + '\n';
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool printLine(const std::string& line) { return writeLine(STDOUT_FILENO, line); }

}  // namespace

int main(int argc, char** argv) {
    using namespace zandrel::match;
    // Ignored, as a parent may leave it, the engines would be reaped unseen
    // and what they started could not be ended.
    ::signal(SIGCHLD, SIG_DFL);
    // A closed standard input or error is given /dev/null, so that no pipe
    // of an engine takes its number; without an output there is no match.
    for (int fd : {STDIN_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        std::cerr << "matchrunner: standard output is closed\n";
        return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    MatchOptions options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        std::cerr << "matchrunner: " << e.what() << "\n" << usageText();
        return 2;
    }
    if (!options.pgnOut.empty()) {
        std::string why;
        if (!appendToFile(options.pgnOut, "", &why)) {
            std::cerr << "matchrunner: cannot write the PGN file " << why << "\n";
            return 1;
        }
    }

    // A reader that went away shows as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    StopSwitch stop;
    stop.watch(STDOUT_FILENO);
    stopSwitch = &stop;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // One ignored at the start (SIGHUP under nohup) stays ignored, also by
    // the engines.
    const sigset_t taken = zandrel::takenSignals();
    for (int sig : zandrel::terminationSignals)
        if (sigismember(&taken, sig) == 1) ::sigaction(sig, &sa, nullptr);

    GameRules rules;
    rules.resignMoves = options.resignMoves;
    rules.resignScore = options.resignScore;
    rules.warn = [](const std::string& text) { writeLine(STDERR_FILENO, "matchrunner: warning: " + text); };
    std::mutex toldLock;
    std::set<std::string> told;
    rules.warnOnce = [&](const std::string& text) {
        std::lock_guard guard(toldLock);
        if (told.insert(text).second) writeLine(STDERR_FILENO, "matchrunner: warning: " + text);
    };
    try {
        const GameTally score = runMatch(options, rules, stop, printLine);
        if (stop.triggered()) return 1;
        printLine("Finished match: " + std::to_string(score.played()) + " games");
    } catch (const std::exception& e) {
        std::cerr << "matchrunner: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
