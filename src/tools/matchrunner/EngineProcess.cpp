#include "tools/matchrunner/EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zandrel::match {

namespace {

// Lines longer than this are cut: an engine cannot make the runner hold
// unbounded output.
constexpr size_t maxLineLength = 1 << 20;

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string errnoText(int err) { return std::strerror(err); }

}  // namespace

StopSwitch::StopSwitch() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe: " + errnoText(errno));
}

StopSwitch::~StopSwitch() {
    closeFd(pipe_[0]);
    closeFd(pipe_[1]);
}

void StopSwitch::trigger() {
    flag_.store(true, std::memory_order_relaxed);
    // One byte is enough: it is never read, so the pipe stays readable.
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &b, 1);
}

EngineProcess::EngineProcess(const LaunchSpec& launch) {
    // Said here: a directory the child cannot enter would be reported as a
    // missing program.
    if (!launch.workDir.empty()) {
        struct stat st {};
        if (::stat(launch.workDir.c_str(), &st) != 0) {
            throw std::runtime_error("working directory " + launch.workDir + ": " + errnoText(errno));
        }
        if (!S_ISDIR(st.st_mode)) throw std::runtime_error("working directory " + launch.workDir + ": not a directory");
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + errnoText(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe: " + errnoText(err));
    }

    // A relative path names a file below the runner's directory, not below
    // the engine's working directory.
    std::string program = launch.command;
    if (program.find('/') != std::string::npos && program[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.command.c_str()));
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (!launch.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.workDir.c_str());
    // The engine gets the default signal dispositions and an empty mask,
    // whatever the runner ignores or blocks.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A group of its own: an interrupt typed at the terminal reaches the
    // runner, which ends its engines itself.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const bool searchPath = launch.command.find('/') == std::string::npos;
    const int rc = searchPath ? ::posix_spawnp(&pid_, program.c_str(), &actions, &attr, argv.data(), environ)
                              : ::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error(launch.command + ": " + errnoText(rc));
    }
    toEngine_ = in[1];
    fromEngine_ = out[0];
    ::fcntl(toEngine_, F_SETFL, ::fcntl(toEngine_, F_GETFL) | O_NONBLOCK);
    ::fcntl(fromEngine_, F_SETFL, ::fcntl(fromEngine_, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() { finish(Clock::now()); }

namespace {

// Holds SIGPIPE back from this thread while it writes to an engine, so that
// an engine that went away shows as a failed write whatever the process does
// with the signal; a SIGPIPE the write raised is taken before the mask goes.
class NoPipeSignal {
public:
    NoPipeSignal() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
    }
    ~NoPipeSignal() {
        if (!wasPending_) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoPipeSignal(const NoPipeSignal&) = delete;
    NoPipeSignal& operator=(const NoPipeSignal&) = delete;

private:
    sigset_t pipeOnly_, old_;
    bool wasPending_ = false;
};

}  // namespace

bool EngineProcess::send(std::string_view line, Clock::time_point deadline) {
    if (toEngine_ < 0) return false;
    std::string text(line);
    text += '\n';
    const NoPipeSignal noSignal;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(toEngine_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd p{toEngine_, POLLOUT, 0};
        const int left = msUntil(deadline);
        if (left == 0) return false;
        if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
    }
    return true;
}

EngineProcess::Read EngineProcess::readLine(std::string& line, Clock::time_point deadline, StopSwitch& stop) {
    for (;;) {
        const size_t nl = buffer_.find('\n');
        if (nl != std::string::npos || buffer_.size() >= maxLineLength) {
            const size_t len = std::min(nl, buffer_.size());
            line.assign(buffer_, 0, len);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer_.erase(0, nl == std::string::npos ? len : len + 1);
            return Read::Line;
        }
        if (stop.triggered()) return Read::Stopped;
        if (fromEngine_ < 0) return Read::Closed;

        char chunk[65536];
        const ssize_t n = ::read(fromEngine_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closeFd(fromEngine_);
            return Read::Closed;
        }
        const int left = msUntil(deadline);
        if (left == 0) return Read::Timeout;
        pollfd p[3] = {{fromEngine_, POLLIN, 0}, {stop.fd(), POLLIN, 0}, {stop.watched(), 0, 0}};
        const int count = stop.watched() >= 0 ? 3 : 2;
        if (::poll(p, count, left) < 0 && errno != EINTR) return Read::Closed;
        if (count == 3 && (p[2].revents & (POLLERR | POLLHUP))) stop.trigger();
    }
}

bool EngineProcess::reaped(bool block) {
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

void EngineProcess::closeInput() { closeFd(toEngine_); }

void EngineProcess::requestQuit() {
    if (toEngine_ >= 0 && !reaped(false)) send("quit", Clock::now() + std::chrono::milliseconds(100));
    closeInput();
}

void EngineProcess::finish(Clock::time_point deadline) {
    closeInput();
    while (!reaped(false) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!reaped(false)) {
        ::kill(pid_, SIGTERM);
        const auto hard = Clock::now() + std::chrono::milliseconds(500);
        while (!reaped(false) && Clock::now() < hard) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!reaped(false)) ::kill(pid_, SIGKILL);
        reaped(true);
    }
    closeFd(fromEngine_);
}

void EngineProcess::shutdown(std::chrono::milliseconds grace) {
    requestQuit();
    finish(Clock::now() + grace);
}

EngineReaper::EngineReaper() : thread_([this] { run(); }) {}

EngineReaper::~EngineReaper() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EngineReaper::retire(std::unique_ptr<EngineProcess> engine, Clock::time_point deadline) {
    {
        std::lock_guard guard(lock_);
        queue_.emplace_back(std::move(engine), deadline);
    }
    changed_.notify_all();
}

void EngineReaper::drain() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return queue_.empty() && busy_ == 0; });
}

void EngineReaper::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto [engine, deadline] = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        guard.unlock();
        engine->finish(deadline);
        engine.reset();
        guard.lock();
        --busy_;
        changed_.notify_all();
    }
}

}  // namespace zandrel::match
