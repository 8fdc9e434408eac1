// A stand-in for a match runner that, like cutechess-cli, ignores SIGPIPE, so
// that it would play on when its reader has gone, and never ends a match of
// itself. It starts the engine that its first "cmd=" argument names, with a
// pipe to the engine's standard input (its output goes to /dev/null), sends
// it "uci", appends "start <own pid> <engine pid>" to the file that
// ZANDREL_STANDIN_LOG names, and writes a line to its output every 20 ms.
// A termination request ends it, after it has appended "end <own pid>" to
// the log; where ZANDREL_STANDIN_END_AFTER names a file, only once that file
// exists (or a minute has passed). One ignored at its start it keeps
// ignored, as the match runners do.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

volatile sig_atomic_t terminated = 0;

void onTerm(int) { terminated = 1; }

void appendToLog(const std::string& line) {
    const char* log = std::getenv("ZANDREL_STANDIN_LOG");
    if (!log) return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) std::perror("standin_runner: log");
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    ::sigaction(SIGTERM, nullptr, &sa);
    if (sa.sa_handler != SIG_IGN) {
        sa.sa_handler = onTerm;
        ::sigaction(SIGTERM, &sa, nullptr);
    }
    std::string engine;
    for (int i = 1; i < argc && engine.empty(); ++i)
        if (std::strncmp(argv[i], "cmd=", 4) == 0) engine = argv[i] + 4;
    int in[2];
    if (engine.empty() || ::pipe2(in, O_CLOEXEC) != 0) return 2;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* engineArgv[] = {engine.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, engine.c_str(), &fa, nullptr, engineArgv, environ) != 0) return 2;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    if (::write(in[1], "uci\n", 4) < 0) return 2;
    appendToLog("start " + std::to_string(::getpid()) + " " + std::to_string(pid));
    while (!terminated) {
        // Its reader gone, a write fails and it goes on.
        if (std::printf("Started game of a vs b\n") < 0 || std::fflush(stdout) != 0) std::clearerr(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (const char* after = std::getenv("ZANDREL_STANDIN_END_AFTER"))
        for (int waited = 0; waited < 3000 && ::access(after, F_OK) != 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    appendToLog("end " + std::to_string(::getpid()));
    return 0;
}
