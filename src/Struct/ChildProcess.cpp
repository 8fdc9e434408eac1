#include "Struct/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace zandrel {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

int msUntil(ChildClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

ChildStartError::ChildStartError(bool atPipe, int err)
    : std::runtime_error(std::strerror(err)), atPipe(atPipe), err(err) {}

ChildProcess::ChildProcess(const ChildLaunch& call) {
    int in[2] = {-1, -1}, out[2];
    if (call.withInput && ::pipe2(in, O_CLOEXEC) != 0) throw ChildStartError(true, errno);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int err = errno;
        closeFd(in[0]);
        closeFd(in[1]);
        throw ChildStartError(true, err);
    }
    std::vector<char*> argv;
    for (const std::string& a : call.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child's ends are copies made by the spawn, which keep them open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (call.withInput) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!call.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, call.workDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (call.ownGroup) {
        // Whatever this process ignores or blocks, the child gets the default
        // dispositions and an empty mask; in a group of its own, an interrupt
        // typed at the terminal reaches only this process, which ends its
        // children itself.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    const posix_spawnattr_t* attrs = call.ownGroup ? &attr : nullptr;
    const int rc = call.searchPath ? ::posix_spawnp(&pid_, call.program.c_str(), &actions, attrs, argv.data(), environ)
                                   : ::posix_spawn(&pid_, call.program.c_str(), &actions, attrs, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(in[0]);
    closeFd(out[1]);
    if (rc != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        pid_ = -1;
        throw ChildStartError(false, rc);
    }
    input_ = in[1];
    output_ = out[0];
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (!reaped()) terminate(std::chrono::milliseconds(500));
    closeOutput();
}

void ChildProcess::closeInput() { closeFd(input_); }
void ChildProcess::closeOutput() { closeFd(output_); }

bool ChildProcess::reaped(bool block) {
    if (exited_ || pid_ < 0) return true;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            exited_ = true;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

bool ChildProcess::waitUntil(ChildClock::time_point deadline) {
    while (!reaped()) {
        if (ChildClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (reaped()) return;
    ::kill(pid_, SIGTERM);
    if (waitUntil(ChildClock::now() + grace)) return;
    ::kill(pid_, SIGKILL);
    reaped(true);
}

}  // namespace zandrel
